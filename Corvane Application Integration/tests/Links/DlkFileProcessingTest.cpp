/*
 * Puts small .dlk files on disk, hands their paths to processFile() and checks what came of it:
 * the result, the alerts, the notices, the requests the test server recorded and the start of the
 * browser. The helpers build the text in steps, the moniker line first and then a whole file
 * around it, so that a test varies one part. startOver() has to come before each pass of a loop,
 * since requests and notices are counted from there.
 */
#include "LinkDispatchFixture.h"

#include "Foundation/Constants.h"
#include "Session/ConfigurationFixtures.h"

#include <sys/stat.h>

using namespace LinkDispatchFixture;
using ConfigurationFixtures::writeBytes;

namespace {

std::string lines(const QStringList& list)
{
    return list.join('\n').toStdString();
}

const QString kNotFound = QStringLiteral("The document could not be found.");

class DlkFileOpen : public LinkDispatchTest {
protected:
    // An empty document leaves the whole !document: piece out, which a file needs for its web
    // address to count; shortcutFile() relies on this. An empty library still leaves
    // "!database::".
    QString moniker(const QString& library, const QString& document = QStringLiteral("1234,2")) const
    {
        QString line = "!kztdms:0:!session:" + server.serverName() + ":!database:" + library + ':';
        if (!document.isEmpty())
            line += "!document:" + document + ':';
        return line;
    }

    // The file as the system writes it, lines ending in CR LF.
    QByteArray systemFile(const QString& library, const QString& document = QStringLiteral("1234,2")) const
    {
        return (server.serverName() + "\r\n" + moniker(library, document) + "\r\n[Version]\r\nLatest=Y\r\n").toUtf8();
    }

    QByteArray shortcutFile(const QString& address) const
    {
        // The section name has to be the third line and URL= the fourth, after the server and the
        // moniker.
        return (server.serverName() + "\n" + moniker("LIB", {}) + "\n[InternetShortcut]\nURL=" + address + "\n")
            .toUtf8();
    }

    QString write(const QByteArray& content, const QString& name = QStringLiteral("Report.dlk")) const
    {
        const QString path = home() + '/' + name;
        writeBytes(path, content);
        return path;
    }

    // The document ids the engine asked the server about.
    QStringList askedIds() const
    {
        QStringList ids;
        for (const QString& target : requestTargets(QStringLiteral("GET"))) {
            const QString path = QUrl::fromPercentEncoding(target.toUtf8());
            // Decoding comes first, as an id may arrive percent-encoded. 11 is the length of
            // "/documents/", so ".../documents/lib!1234.2/checkout" gives "lib!1234.2"; targets
            // without that part are passed over.
            const qsizetype at = path.indexOf(QStringLiteral("/documents/"));
            if (at >= 0)
                ids << path.mid(at + 11).section('/', 0, 0);
        }
        // Keeps the first of equal ids, so first() is still the id asked about first.
        ids.removeDuplicates();
        return ids;
    }
};

}  // namespace

TEST_F(DlkFileOpen, TheDocumentOfTheFileIsCheckedOutWhicheverWayThePathIsGiven)
{
    const QString path = write(systemFile("LIB"));
    for (const QString& argument : {path, "file://" + path}) {
        SCOPED_TRACE(argument.toStdString());
        startOver();

        const Common::CVLResult result = processFile(argument);

        EXPECT_TRUE(result.status) << result.message.toStdString();
        EXPECT_TRUE(result.verb.isEmpty());
        EXPECT_EQ(lines(checkedOutIds()), lines({"LIB!1234.2"}));
        EXPECT_TRUE(alerts->shown().isEmpty());
    }
}

TEST_F(DlkFileOpen, TheLibraryMatchesInAnyLetterCaseAndTheIdKeepsTheFilesSpelling)
{
    processFile(write(systemFile("lib")));

    EXPECT_TRUE(alerts->shown().isEmpty());
    ASSERT_FALSE(askedIds().isEmpty());
    EXPECT_EQ(askedIds().first(), "lib!1234.2");
}

TEST_F(DlkFileOpen, AnUnknownLibraryShowsTheFileNameAsWritten)
{
    // The name loses its .dlk, keeps <b> as plain characters and is followed by number and version
    // in brackets. The result carries the short message, the alert the long one.
    const Common::CVLResult result = processFile(write(systemFile("NOPE"), "Plan <b>Q1.dlk"));

    EXPECT_EQ(result, (Common::CVLResult{false, {}, ResultType::Error, kNotFound}));
    ASSERT_EQ(alerts->shown().size(), 1);
    const AlertDescription& alert = alerts->shown()[0];
    EXPECT_EQ(alert.style, AlertStyle::Critical);
    EXPECT_EQ(alert.messageText, "Corvane Vell");
    EXPECT_EQ(alert.buttons, QStringList{"OK"});
    EXPECT_EQ(alert.informativeText, "The document 'Plan <b>Q1 (1234.2)' could not be found. It may not be "
                                     "available from this server, or you may not have access.");
    EXPECT_TRUE(checkedOutIds().isEmpty());
}

TEST_F(DlkFileOpen, OnlyWebAddressesReachTheBrowser)
{
    const QString notFound = Constants::DocumentNotFoundError();
    for (const QString address : {"https://dms.example.test/vell/x?a=1", "http://dms.example.test/"}) {
        SCOPED_TRACE(address.toStdString());
        startOver();

        // A web address counts as handled: the status is true although the message still says that
        // the document was not found.
        const Common::CVLResult result = processFile(write(shortcutFile(address)));

        EXPECT_EQ(result, (Common::CVLResult{true, {}, ResultType::None, notFound}));
        // The browser is a program of its own, so its start is waited for.
        ASSERT_TRUE(CorvaneTest::waitUntil([&] { return browser->wasStarted(); }, 10s));
        EXPECT_EQ(browser->arguments(), QStringList{address});
    }
    // The last address has the form of a document link; coming from a shortcut it must still lead
    // to no check-out.
    for (const QString address : {"file:///etc/passwd", "javascript:alert(1)", "cvl://lib=LIB&&num=1234&&ver=2"}) {
        SCOPED_TRACE(address.toStdString());
        startOver();

        const Common::CVLResult result = processFile(write(shortcutFile(address)));

        EXPECT_EQ(result, (Common::CVLResult{false, {}, ResultType::Error, notFound}));
        EXPECT_EQ(lines(newNotices()), lines({"Open document | " + notFound}));
        EXPECT_FALSE(browser->wasStarted());
        EXPECT_TRUE(checkedOutIds().isEmpty());
    }
}

// Without a library and a document id of the server's shape the server has
// nothing to look up: a damaged or foreign file gets one notice, no alert.
TEST_F(DlkFileOpen, ADamagedOrUnreadableFileIsNoLinkOfOurs)
{
    const QString fifo = home() + "/Pipe.dlk";
    // Opening a pipe that has no writer blocks, so this case would run into the time limit if the
    // file were opened like a regular one.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Begins with a text that would open LIB!1234.2, so its size alone, more than 64 KiB, is what
    // refuses it.
    QByteArray large = systemFile("LIB");
    large.append(QByteArray(65 * 1024, 'x'));
    QByteArray binary;
    for (int byte = 0; byte < 256; ++byte)
        binary.append(char(byte));
    const struct {
        const char* name;
        QString path;
    } files[] = {
        {"binary", write(binary + binary, "binary.dlk")},
        {"empty", write({}, "Empty.dlk")},
        {"no library", write(systemFile("").replace("!database::", ""), "NoLibrary.dlk")},
        {"a document of another shape", write(systemFile("LIB", "12a4,2"), "Shape.dlk")},
        {"a library of another shape", write(systemFile("../x"), "Library.dlk")},
        {"a fifo", fifo},
        {"too large", write(large, "Large.dlk")},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        startOver();

        const Common::CVLResult result = processFile(file.path);

        EXPECT_EQ(result, (Common::CVLResult{false, {}, ResultType::None, "The link is not a Corvane link."}));
        EXPECT_EQ(lines(newNotices()), lines({"Open document | The link is not a Corvane link."}));
        EXPECT_TRUE(alerts->shown().isEmpty());
        EXPECT_EQ(lines(linkRequests()), "");
    }
}
