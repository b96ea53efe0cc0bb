/*
 * Follows links of the web client to files and checks where each ends up and what the user is
 * told. A link takes one of three ways: a file such as a PDF is fetched a second time by the shell
 * and goes to the path from the save panel, a CSV file is saved by the web view into the downloads
 * folder, and an export address is turned into REST requests. The tests wait on recorded alerts,
 * panels and server requests, which pile up during a test, so loops compare with a count taken
 * before each case.
 */
#include "WebShellFixture.h"

#include "RecordingFilePanels.h"

#include "AppDelegate.h"
#include "Platform/NotificationCenter.h"

#include "Platform/AtomicFile.h"
#include "Platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

namespace {

using namespace WebShellFixture;

// A file that cannot be opened reads as empty, so comparing with a text that is not empty also
// proves the file is there.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Adds the recorded save panel to the base fixture. A test sets saveAs before it follows a link;
// left empty, the panel acts as cancelled.
class WebShellDownloads : public WebShellTest {
protected:
    void SetUp() override
    {
        WebShellTest::SetUp();
        panels->folder = CorvaneTest::currentHome().home() + "/Saved";
        ASSERT_TRUE(QDir().mkpath(panels->folder));
        FilePanels::install(panels);
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse: the panels go before the base destroys the window.
        FilePanels::install(nullptr);
        WebShellTest::TearDown();
    }

    // The user follows a link of the web client to `target`.
    void follow(const QString& target) const
    {
        // The braces give each call its own scope; without them a second call on the same page
        // would fail on declaring the constant a again.
        const QString script = "{ const a = document.createElement('a'); a.href = " + scriptText(target) +
                               "; document.body.appendChild(a); a.click(); }";
        view()->webView()->page()->runJavaScript(script);
    }

    static QString fileLink(int status, const QString& disposition, const QString& body,
                            const QString& type = "application/pdf")
    {
        QUrlQuery query;
        query.addQueryItem("status", QString::number(status));
        query.addQueryItem("type", type);
        // Encoded beforehand because QUrlQuery reads %C3 as an escape: "R%C3%A9" travels as
        // "R%25C3%25A9", and the server gets the header text with its own escapes intact.
        query.addQueryItem("disposition", QString(QUrl::toPercentEncoding(disposition)));
        query.addQueryItem("body", body);
        return "/web-client/file?" + query.toString(QUrl::FullyEncoded);
    }

    // Both the web view's request for a link and the shell's own fetch of the same address show up
    // here, in the order of the server's log.
    QList<QJsonObject> fileRequests() const
    {
        QList<QJsonObject> found;
        for (const QJsonObject& entry : requests())
            if (entry.value("path").toString() == "/web-client/file")
                found << entry;
        return found;
    }

    std::shared_ptr<RecordingFilePanels> panels = std::make_shared<RecordingFilePanels>();
};

const QString kResume = QString::fromUtf8("Résumé.pdf");
const QString kDisposition = "attachment; filename*=utf-8''R%C3%A9sum%C3%A9.pdf";

// The chosen path is already taken, as when the user agrees in the panel to replace a file. The
// link is requested by the web view first and then by the shell, whose reply is what gets saved.
TEST_F(WebShellDownloads, AFileIsOfferedUnderItsOwnNameAndReplacesTheChosenOneWithTheServersBytes)
{
    const QString chosen = panels->folder + "/" + kResume;
    ASSERT_EQ(AtomicFile::write(chosen, "the older file", 0644), QString());
    panels->saveAs = kResume;
    open();
    ASSERT_TRUE(waitForClientLoads(1));

    follow(fileLink(200, kDisposition, "%PDF-1.4 the server's bytes"));

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !alerts->shown().isEmpty(); }, 20s)) << log().toStdString();
    EXPECT_EQ(panels->offered, QStringList{kResume});
    EXPECT_EQ(contentOf(chosen), "%PDF-1.4 the server's bytes");
    EXPECT_EQ(QDir(panels->folder).entryList(QDir::Files | QDir::Hidden), QStringList{kResume})
        << "nothing but the file is left in the folder";
    EXPECT_EQ(alerts->shown().first().messageText, "Corvane Vell");
    EXPECT_EQ(alerts->shown().first().informativeText, kResume + " downloaded successfully !!!");
    // The second fetch carried the web client's session.
    const QList<QJsonObject> fetched = fileRequests();
    ASSERT_FALSE(fetched.isEmpty());
    EXPECT_TRUE(header(fetched.last(), "Cookie").contains("cvToken=" + token));
}

// The name is taken before the download starts, so the reply has to be saved beside the older file
// without touching it.
TEST_F(WebShellDownloads, AFileOfAnotherTypeGoesToTheDownloadsFolderUnderAFreeName)
{
    const QString downloads = Folders::downloads();
    ASSERT_TRUE(QDir().mkpath(downloads));
    ASSERT_EQ(AtomicFile::write(downloads + "/figures.csv", "kept", 0644), QString());
    open();
    ASSERT_TRUE(waitForClientLoads(1));

    follow(fileLink(200, "attachment; filename=figures.csv", "a,b\n1,2\n", "text/csv"));

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !alerts->shown().isEmpty(); }, 20s)) << log().toStdString();
    EXPECT_TRUE(panels->offered.isEmpty()) << "the save panel is for the file types alone";
    EXPECT_EQ(contentOf(downloads + "/figures.csv"), "kept");
    const QStringList files = QDir(downloads).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    // Which free name was picked is left open: of exactly two files, the new one is the one not
    // called figures.csv.
    const QString saved = files.first() == "figures.csv" ? files.last() : files.first();
    EXPECT_EQ(contentOf(downloads + "/" + saved), "a,b\n1,2\n");
    EXPECT_EQ(alerts->shown().first().informativeText, saved + " downloaded successfully !!!");
}

// Where the desktop keeps the user's downloads: the folder the user's folders
// file names, "$HOME/<folder>" relative to the home; none names no folder.
void nameDownloadsFolder(const QString& folder)
{
    const QString names = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/user-dirs.dirs";
    // Removed on each call, so a folder named by an earlier case does not carry over to one that
    // names none.
    QFile::remove(names);
    if (!folder.isEmpty()) {
        ASSERT_EQ(AtomicFile::write(names, "XDG_DOWNLOAD_DIR=\"$HOME/" + folder.toUtf8() + "\"\n", 0644), QString());
    }
}

// A download the web view performs itself goes to the desktop's Downloads
// folder under a name that fits it; whatever does not end saved is told.
TEST_F(WebShellDownloads, AFileTheWebViewSavesGoesToTheDesktopsDownloadsFolderOrIsToldAsAFailure)
{
    // The 404 bytes of this name become 234 + 4 = 238, which leaves 17 of the 255 bytes a folder
    // entry may have.
    const QString longName = QString(400, 'r') + ".csv";
    const struct {
        const char* name;
        QString downloadsFolder;
        bool fileInItsPlace;
        QString fileName;
        // The loop adds a fault and does not take it away, and its pattern matches the link of
        // each case, so the case with a fault has to come last.
        std::optional<QJsonObject> fault;
        // The name it is saved under; none for a failure, whose text holds `told`.
        QString saved;
        QString told;
    } cases[] = {
        // Room is left for what the engine adds while it writes, and to a taken name.
        {"a name longer than a folder entry", QString(), false, longName, std::nullopt, QString(234, 'r') + ".csv", {}},
        {"a folder named in the user's language", QString::fromUtf8("Téléchargements"), false, "figures.csv",
         std::nullopt, "figures.csv", {}},
        {"a folder that cannot be made", "Blocked", true, "figures.csv", std::nullopt, {}, "Blocked"},
        // Every time: the engine asks again for a reply cut off once.
        {"a reply cut off", QString(), false, "cut.csv",
         QJsonObject{{"path", "^/web-client/file$"}, {"truncate_after_bytes", 4}}, {}, {}},
    };
    open();
    ASSERT_TRUE(waitForClientLoads(1));
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nameDownloadsFolder(c.downloadsFolder);
        // Asked after the user's folders file is written, so that it gives this case's folder.
        const QString folder = Folders::downloads();
        if (c.fileInItsPlace) {
            ASSERT_EQ(AtomicFile::write(folder, "a file where the folder would be", 0644), QString());
        }
        if (c.fault) {
            ASSERT_TRUE(server.addFault(*c.fault));
        }
        const qsizetype shownBefore = alerts->shown().size();

        // The running number tells this case's file from one of an earlier case. The 64 letters
        // bring the body to 72 bytes, well past the 4 after which the faulty reply is cut.
        follow(fileLink(200, "attachment; filename=\"" + c.fileName + "\"",
                        "a,b\n" + QString::number(++round) + ",2\n" + QString(64, 'x'), "text/csv"));

        ASSERT_TRUE(CorvaneTest::waitUntil([&] { return alerts->shown().size() > shownBefore; }, 20s))
            << log().toStdString();
        const AlertDescription told = alerts->shown().last();
        if (c.saved.isEmpty()) {
            EXPECT_EQ(told.messageText, "Corvane Vell - Download failed");
            // An empty told is contained in any text, so the cut-off reply is checked by the
            // alert's title and the absence of success.
            EXPECT_TRUE(told.informativeText.contains(c.told)) << told.informativeText.toStdString();
            EXPECT_FALSE(told.informativeText.contains("successfully"));
            continue;
        }
        EXPECT_EQ(folder, QDir::homePath() + "/" + (c.downloadsFolder.isEmpty() ? "Downloads" : c.downloadsFolder));
        EXPECT_EQ(told.informativeText, c.saved + " downloaded successfully !!!");
        EXPECT_TRUE(contentOf(folder + "/" + c.saved).startsWith("a,b\n" + QByteArray::number(round)));
    }
}

// The save panel offers a name the file system takes, its extension kept,
// for a file of the web client and for an export alike.
TEST_F(WebShellDownloads, TheSavePanelOffersANameThatFitsAFolderEntry)
{
    // The character takes two bytes: 125 of them and .pdf make 254 bytes, with .docx exactly 255;
    // one more would be too long for either.
    const QString stem(300, QChar(0xE9));
    const QString fitted = stem.left(125);
    const struct {
        const char* name;
        QString link;
        QString offered;
        // A web client's file is told under the name chosen in the panel, an export under the name
        // it was offered by, though the panel answers short.pdf to both.
        QString told;
    } cases[] = {
        {"a file of the web client",
         fileLink(200, "attachment; filename*=utf-8''" + QString::fromLatin1(QUrl::toPercentEncoding(stem)) + ".pdf",
                  "%PDF-1.4 long"),
         fitted + ".pdf", "short.pdf downloaded successfully !!!"},
        {"an export", server.baseUrl() + "/api/v1/documents/LIB!1234.1/download/" + stem + ".docx?a=export",
         fitted + ".docx", fitted + ".docx downloaded successfully !!!"},
    };
    panels->saveAs = "short.pdf";
    open();
    ASSERT_TRUE(waitForClientLoads(1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panels->offered.clear();
        const qsizetype shownBefore = alerts->shown().size();

        follow(c.link);

        ASSERT_TRUE(CorvaneTest::waitUntil([&] { return alerts->shown().size() > shownBefore; }, 20s))
            << log().toStdString();
        EXPECT_EQ(panels->offered, QStringList{c.offered});
        EXPECT_EQ(alerts->shown().last().informativeText, c.told);
    }
}

// A refused link is treated as a failed page load and not as a download: the error page names the
// address, and the save panel stays closed.
TEST_F(WebShellDownloads, AFileLinkTheServerRefusesSavesNothingAndShowsTheFailureUntilRefreshed)
{
    open();
    ASSERT_TRUE(waitForClientLoads(1));
    QWebEnginePage* page = view()->webView()->page();

    follow(fileLink(404, kDisposition, "not here"));

    ASSERT_TRUE(CorvaneTest::holds(page, "document.title === 'Corvane Vell currently unavailable'", 20s))
        << log().toStdString();
    EXPECT_TRUE(textOf(page).contains("/web-client/file")) << textOf(page).toStdString();
    EXPECT_TRUE(panels->offered.isEmpty());
    EXPECT_EQ(QDir(panels->folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    // Other alerts are allowed; only a report of success would be wrong.
    for (const AlertDescription& alert : alerts->shown())
        EXPECT_FALSE(alert.informativeText.contains("successfully"));

    // As the "View" menu's refresh entry asks: the web client, not the failed file, comes back.
    NotificationCenter::defaultCenter().post(AppDelegate::refreshPageNotification, {{"Action", 950}});
    ASSERT_TRUE(waitForClientLoads(2)) << log().toStdString();
}

TEST_F(WebShellDownloads, AFailedFetchOrACancelledPanelLeavesTheChosenFileAsItWas)
{
    // The engine's request finds the file; the shell's own, which is what would be saved, fails.
    struct Case {
        const char* name;
        // The status of each reply in turn, separated by commas: "200,404" lets the web view find
        // the file and refuses the shell's fetch.
        QString statuses;
        QString saveAs;
        bool failureShown;
    };
    const Case cases[] = {
        {"a second reply of status 404", "200,404", kResume, true},
        {"a second reply of status 500", "200,500", kResume, true},
        {"a cancelled save panel", "200", QString(), false},
    };
    const QString chosen = panels->folder + "/" + kResume;
    open();
    ASSERT_TRUE(waitForClientLoads(1));
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(AtomicFile::write(chosen, "the older file", 0644), QString());
        panels->saveAs = c.saveAs;
        panels->offered.clear();
        const qsizetype shownBefore = alerts->shown().size();
        const qsizetype fetchedBefore = fileRequests().size();

        QUrlQuery query;
        query.addQueryItem("status", c.statuses);
        query.addQueryItem("disposition", QString(QUrl::toPercentEncoding(kDisposition)));
        query.addQueryItem("body", "body " + QString::number(++round));
        follow("/web-client/file?" + query.toString(QUrl::FullyEncoded));

        // Two more requests mean that the shell's own fetch has reached the server, after the web
        // view's.
        ASSERT_TRUE(CorvaneTest::waitUntil([&] { return fileRequests().size() >= fetchedBefore + 2; }, 20s));
        if (c.failureShown) {
            ASSERT_TRUE(CorvaneTest::waitUntil([&] { return alerts->shown().size() > shownBefore; }, 20s));
            const AlertDescription failure = alerts->shown().last();
            EXPECT_EQ(failure.messageText, "Corvane Vell - Download failed");
            EXPECT_TRUE(failure.informativeText.contains(c.statuses.section(',', 1)))
                << failure.informativeText.toStdString();
            EXPECT_FALSE(failure.informativeText.contains("successfully"));
            EXPECT_TRUE(panels->offered.isEmpty()) << "a failed reply is never offered";
        } else {
            ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !panels->offered.isEmpty(); }, 20s));
            // That no alert comes cannot be waited for, so a wrong one is given a moment to
            // appear.
            QTest::qWait(300);
            EXPECT_EQ(alerts->shown().size(), shownBefore);
        }
        EXPECT_EQ(contentOf(chosen), "the older file");
    }
}

}  // namespace

namespace {

// Decoded so that LIB%211234.1 and LIB!1234.1 compare equal, whichever form the sender used.
QStringList decodedPaths(const QList<QJsonObject>& entries)
{
    QStringList paths;
    for (const QJsonObject& entry : entries)
        paths << QUrl::fromPercentEncoding(entry.value("path").toString().toUtf8());
    return paths;
}

// The link's address serves the shell as a sign: it takes the document's number from it and
// fetches profile and content itself. A frame of another origin is tried first and must not start
// a download.
TEST_F(WebShellDownloads, AnExportOfTheServerIsDownloadedThroughItsRestInterfaceToTheChosenPath)
{
    panels->saveAs = "report.docx";
    // The user confirmed replacing the file there.
    ASSERT_EQ(AtomicFile::write(panels->folder + "/report.docx", "the older file", 0644), QString());
    open();
    ASSERT_TRUE(waitForClientLoads(1));
    const QString exportPath = "/api/v1/documents/LIB!1234.1/download/report.docx?a=export";

    // A frame of another origin that goes to the same address asks for nothing.
    const QString frame = "const f = document.createElement('iframe'); f.src = " +
                          scriptText(server.frameOrigin() + exportPath) + "; document.body.appendChild(f);";
    view()->webView()->page()->runJavaScript(frame);
    // Once the server has logged the frame's request, the address was really tried; the pause
    // after it gives a wrong panel or alert time to show.
    ASSERT_TRUE(CorvaneTest::waitUntil(
        [&] {
            for (const QJsonObject& entry : requests())
                if (entry.value("path").toString().contains("report.docx"))
                    return true;
            return false;
        },
        20s));
    QTest::qWait(500);
    EXPECT_TRUE(panels->offered.isEmpty());
    EXPECT_TRUE(alerts->shown().isEmpty());
    // The frame's request for report.docx is in the log and would break the check below that the
    // page did not load the export.
    server.control("DELETE", "/_test/requests");

    follow(server.baseUrl() + exportPath);

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !alerts->shown().isEmpty(); }, 20s)) << log().toStdString();
    EXPECT_EQ(panels->offered, QStringList{"report.docx"});
    const AlertDescription told = alerts->shown().first();
    EXPECT_EQ(told.informativeText, "report.docx downloaded successfully !!!");
    EXPECT_EQ(told.style, AlertStyle::Informational);
    EXPECT_EQ(contentOf(panels->folder + "/report.docx"), "Report version 1\n");
    EXPECT_EQ(QDir(panels->folder).entryList(QDir::Files | QDir::Hidden), QStringList{"report.docx"});
    const QStringList paths = decodedPaths(requests());
    // Compares endings: a request that ends in /download does not count as the profile's, so each
    // of the two must have been made.
    const auto asked = [&](const QString& ending) {
        return std::any_of(paths.begin(), paths.end(), [&](const QString& path) { return path.endsWith(ending); });
    };
    // The profile, then the file, through the server's REST interface.
    EXPECT_TRUE(asked("/documents/LIB!1234.1")) << paths.join(' ').toStdString();
    EXPECT_TRUE(asked("/documents/LIB!1234.1/download")) << paths.join(' ').toStdString();
    EXPECT_FALSE(paths.contains("/api/v1/documents/LIB!1234.1/download/report.docx"))
        << "the export itself is never loaded by the page";
}

// An empty saveAs cancels the panel, and an empty title means that no alert may come. An empty
// told leaves the wording of a failure open, but the alert must say something.
struct ExportCase {
    const char* name;
    QString path;
    QString saveAs;
    // What the panel offers, the alert's title and text, and the file saved (none for none).
    QString offered;
    QString title;
    QString told;
    std::optional<QByteArray> saved;
};

TEST_F(WebShellDownloads, AnExportSaysWhatBecameOfIt)
{
    // The address ends in download and holds no file name, so scan.pdf has to come from the
    // server's list of attachments.
    const QString attachment = "/api/v2/customers/42/libraries/LIB/email/LIB!5001.1/attachments/1/download?a=export";
    const ExportCase cases[] = {
        {"an attachment under the name the server lists", attachment, "letter.pdf", "scan.pdf", "Corvane Vell",
         "scan.pdf downloaded successfully !!!", "%PDF-1.4 scanned letter\n"},
        {"a document the server does not know",
         "/api/v2/customers/42/libraries/LIB/documents/LIB!9999.1/download/x.docx?a=export",
         "x.docx", "x.docx", "Corvane Vell - Download failed", QString(), std::nullopt},
        {"an address that names no document",
         "/api/v2/customers/42/libraries/LIB/folders/LIB!77/download/y.docx?a=export",
         "y.docx", "y.docx", "Corvane Vell - Download failed",
         "The download was unable to complete. Please try again.", std::nullopt},
        {"a cancelled save panel", attachment, QString(), "scan.pdf", QString(), QString(), std::nullopt},
    };
    open();
    ASSERT_TRUE(waitForClientLoads(1));
    for (const ExportCase& c : cases) {
        SCOPED_TRACE(c.name);
        panels->saveAs = c.saveAs;
        panels->offered.clear();
        const qsizetype shownBefore = alerts->shown().size();

        follow(server.baseUrl() + c.path);

        // The panel comes whether or not the export succeeds: the two failing ones are offered
        // too, under the last part of their address.
        ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !panels->offered.isEmpty(); }, 20s)) << log().toStdString();
        EXPECT_EQ(panels->offered, QStringList{c.offered});
        if (c.title.isEmpty()) {
            QTest::qWait(300);
            EXPECT_EQ(alerts->shown().size(), shownBefore);
            continue;
        }
        ASSERT_TRUE(CorvaneTest::waitUntil([&] { return alerts->shown().size() > shownBefore; }, 20s));
        const AlertDescription told = alerts->shown().last();
        EXPECT_EQ(told.messageText, c.title);
        if (!c.told.isEmpty())
            EXPECT_EQ(told.informativeText, c.told);
        else
            EXPECT_FALSE(told.informativeText.isEmpty());
        // Each failing case has a file name of its own, so a file saved by another case cannot
        // blur the result.
        const QString path = panels->folder + "/" + c.saveAs;
        if (c.saved)
            EXPECT_EQ(contentOf(path), *c.saved);
        else
            EXPECT_FALSE(QFile::exists(path));
    }
    EXPECT_EQ(terminator->requests, 0) << "a failed export never ends the program";
}

// The token expires after the client has loaded, so the failure falls on the export and not on
// opening the window. Other failed exports are told in an alert; this one asks the program to end
// instead.
TEST_F(WebShellDownloads, AnExportWithoutASessionLeftEndsTheProgram)
{
    panels->saveAs = "report.docx";
    open();
    ASSERT_TRUE(waitForClientLoads(1));
    ASSERT_TRUE(server.control("POST", "/_test/tokens/expire", {{"access_token", token}}).contains("data"));
    // Leaves only what follows the link for the check of the paths at the end.
    server.control("DELETE", "/_test/requests");

    follow(server.baseUrl() + "/api/v1/documents/LIB!1234.1/download/report.docx?a=export");

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return terminator->requests > 0; }, 20s)) << log().toStdString();
    // Once the program was asked to end, nothing more is shown.
    EXPECT_TRUE(alerts->shown().isEmpty()) << alerts->shown().first().informativeText.toStdString();
    EXPECT_TRUE(log().contains("Token expired. Please check server settings in preferences"));
    EXPECT_TRUE(log().contains("Please login from Corvane Agent and try again downloadDocument action."));
    EXPECT_FALSE(QFile::exists(panels->folder + "/report.docx"));
    // The export's own address ends in report.docx and so does not match; a request for the
    // content would.
    for (const QString& path : decodedPaths(requests()))
        EXPECT_FALSE(path.endsWith("/download")) << path.toStdString();
}

}  // namespace
