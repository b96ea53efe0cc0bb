/*
 * Runs the upload window and the folder chooser against the test server and checks what reached
 * the server, the user's files and the notifications. A test scripts the picker page's answer with
 * reply(), opens the window, waits for it to close or for the result address to load, and then
 * reads the request log. The script and the open panel's answer have to be in place before
 * opening, since the window acts on them by itself. The chooser blocks until it has a result, so
 * anything done to its window is queued beforehand.
 */
#include "PickerFixture.h"

#include "Multipart.h"
#include "TemporaryCopy.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileDialog>
#include <QTimer>
#include <QWebEngineView>

namespace {

using namespace PickerFixture;

// The upload window as the status menu opens it, with a file of the user's
// chosen in its open panel.
class UploadWindow : public PickerWindowsTest {
protected:
    void SetUp() override
    {
        PickerWindowsTest::SetUp();
        original = userFile("My Report.docx", "the user's own words");
        chooseInOpenPanel(original);
    }

    void open() { delegate->showUploadDocumentWindow(&menu); }

    // Null once the delegate has let the window go, so dereference it only while the window is
    // known to be open.
    UploadViewController* window() const
    {
        return dynamic_cast<UploadViewController*>(delegate->uploadDocumentWindowController());
    }

    bool closed() const { return delegate->uploadDocumentWindowController() == nullptr; }

    void expectOriginalUntouched() const
    {
        EXPECT_EQ(contentOf(original), QByteArray("the user's own words"));
        // The mask leaves out the flags for the current user, which Qt reports beside the owner's
        // on Unix; with them the comparison with plain owner read and write would fail.
        EXPECT_EQ(QFileInfo(original).permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ReadGroup | QFile::ReadOther),
                  QFile::ReadOwner | QFile::WriteOwner);
    }

    // The uploaded file parts of the uploads into the folder, oldest first.
    QList<QByteArray> uploadsTo(const QString& folder) const
    {
        QList<QByteArray> contents;
        for (const QJsonObject& entry : requests()) {
            // Decoded first, so that a folder such as LIB!77 matches whether or not its
            // exclamation mark was sent as %21.
            const QString target = QUrl::fromPercentEncoding(entry.value("target").toString().toUtf8());
            if (entry.value("method").toString() != "POST" || !target.endsWith("folders/" + folder + "/documents"))
                continue;
            // The log keeps bodies in base64, and the boundary needed to split them stands in the
            // Content-Type header. Parts without a file name are plain form fields and are
            // skipped; a file part gives, for example, "My Report.docx: the user's own words".
            for (const TestServer::MultipartPart& part : TestServer::parseMultipart(
                     header(entry, "Content-Type").value_or(QString()).toUtf8(),
                     QByteArray::fromBase64(entry.value("body_base64").toString().toLatin1())))
                if (!part.fileName.isEmpty())
                    contents << part.fileName.toUtf8() + ": " + part.content;
        }
        return contents;
    }

    static QStringList filesUnder(const QString& folder)
    {
        QStringList files;
        // Hidden files are asked for because a copy's name can start with the dot of ".corvCopy_",
        // and a plain listing would pass over it on Unix.
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

    QString original;
};

TEST_F(UploadWindow, LoadsThePickerWithItsQueryAndTheCookieThatNoFrameOfAnotherOriginGets)
{
    reply({{"via", "navigate"}, {"frame", true}, {"query", "action=0&selected=LIB!77"}});
    open();
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(delegate->OpenMenuItems(), 1);

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !pickerRequests().isEmpty(); }, 20s));
    // The result address has the same path and is logged as a picker request too, so only the
    // oldest entry is sure to be the window's own first load.
    const QJsonObject request = pickerRequests().first();
    EXPECT_EQ(request.value("target").toString(), "/dialogs/file-picker/index.html?" + kUploadQuery);
    EXPECT_TRUE(header(request, "Cookie").value_or(QString()).contains("X-Auth-Token=" + token))
        << header(request, "Cookie").value_or(QString()).toStdString();

    // The window loads no frame of another origin: nothing reaches that origin at all.
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return closed(); }, 30s));
    // Looked at only after the window has closed, when the page has had its whole life in which to
    // load the frame.
    EXPECT_TRUE(requestsTo(server.frameOrigin()).isEmpty());
    EXPECT_EQ(delegate->OpenMenuItems(), 0);
    expectOriginalUntouched();
}

TEST_F(UploadWindow, TheChosenFolderGetsACopyOfTheFileAndTheOriginalStays)
{
    reply({{"via", "navigate"}, {"query", "action=0&selected=LIB!77"}});
    open();

    const QString windowsNotice = "My Report.docx | Successfully uploaded document";
    // Waits for both the close and the notice, so the test does not depend on which comes first.
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return closed() && notices().contains(windowsNotice); }, 60s))
        << notices().join('\n').toStdString();
    const QList<QByteArray> uploads = uploadsTo("LIB!77");
    ASSERT_EQ(uploads.size(), 1) << libraryCalls().join('\n').toStdString();
    EXPECT_EQ(uploads.first(), QByteArray("My Report.docx: the user's own words"));
    expectOriginalUntouched();
    EXPECT_EQ(filesUnder(TemporaryCopy::copiesFolder()), QStringList());
}

using CorvaneTest::ForeignFrameStep;

// Takes its rows from the shared ForeignFrameStep: the address query the frame aims the window at,
// and the delay before it does so.
class UploadWindowForeignFrame : public UploadWindow, public testing::WithParamInterface<ForeignFrameStep> {};

// A frame of another origin in the picker that sends the whole window to a
// result address of its choosing, at once or later, gets no say: the file
// goes where the picker itself says, once.
TEST_P(UploadWindowForeignFrame, UploadsOnlyWhereThePickerItselfSays)
{
    // The picker's own answer names LIB!78 and the frame's upload rows name LIB!77, so the folder
    // that receives the file shows whose answer was followed.
    reply(CorvaneTest::TestServerFixture::afterAFrameSendingTheWindowTo(
        {{"via", "navigate"}, {"query", "action=0&selected=LIB!78"}}, GetParam().query, GetParam().delayMs));
    open();

    // The notice matters for the cancelling rows: a window that obeyed the frame would close too,
    // but without the upload's notice.
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return closed() && !notices().isEmpty(); }, 60s)) << notices().join('\n').toStdString();
    EXPECT_EQ(uploadsTo("LIB!78").size(), 1) << libraryCalls().join('\n').toStdString();
    EXPECT_TRUE(uploadsTo("LIB!77").isEmpty());
    EXPECT_TRUE(requestsTo(server.frameOrigin()).isEmpty());
    expectOriginalUntouched();
}

// Two addresses, an upload to LIB!77 and a cancel, each tried at once and after 400 ms, so that
// the frame acts both early and late against the picker's own answer.
INSTANTIATE_TEST_SUITE_P(
    Steps, UploadWindowForeignFrame,
    testing::Values(ForeignFrameStep{"UploadsAtLoad", "action=0&selected=LIB!77&filename=x.docx", 0},
                    ForeignFrameStep{"UploadsLater", "action=0&selected=LIB!77&filename=x.docx", 400},
                    ForeignFrameStep{"CancelsAtLoad", "action=Cancel", 0},
                    ForeignFrameStep{"CancelsLater", "action=Cancel", 400}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UploadWindow, CancellingInThePickerRemovesTheCopyAndNotTheOriginal)
{
    reply({{"via", "navigate"}, {"query", "action=Cancel"}});
    open();
    // The window may already be gone when the condition is checked, hence the null test before the
    // call.
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return window() && window()->holdsTemporaryCopy(); }, 10s));
    // The path is taken while the window is still there; after the close window() is null and the
    // copy could no longer be named.
    const QString copy = window()->uploadfilePath;
    EXPECT_NE(copy, original);
    EXPECT_EQ(contentOf(copy), QByteArray("the user's own words"));

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return closed(); }, 30s));
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(filesUnder(TemporaryCopy::copiesFolder()), QStringList());
    EXPECT_TRUE(uploadsTo("LIB!77").isEmpty());
    expectOriginalUntouched();
}

TEST_F(UploadWindow, AFileThatCannotBeCopiedIsNeverUploadedAndTheUserIsTold)
{
    // Replaces the choice made in SetUp with a path where no file was created, so the copy fails
    // although the panel gave an answer.
    chooseInOpenPanel(home() + "/Projects/Gone.docx");
    reply({{"via", "navigate"}, {"query", "action=0&selected=LIB!77"}});
    open();

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return closed(); }, 30s));
    // Compares the whole list, so a success notice beside the failure would fail the test as well.
    EXPECT_EQ(notices(), QStringList{"Gone.docx | Upload failed-The file could not be copied for the upload."});
    EXPECT_TRUE(uploadsTo("LIB!77").isEmpty());
    EXPECT_EQ(delegate->uploadfilePath(), QString());
}

TEST_F(UploadWindow, ASelectionWithoutAFolderLeavesThePickerOpen)
{
    reply({{"via", "navigate"}, {"query", "action=0&selected="}});
    open();

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return resultLoaded("action=0&selected="); }, 30s));
    // That nothing happens can only be seen by waiting: the result has loaded, and the event loop
    // runs another 500 ms in which a wrong close or upload notice could appear.
    CorvaneTest::waitUntil([] { return false; }, 500ms);
    EXPECT_FALSE(closed());
    EXPECT_TRUE(window()->isObserving());
    EXPECT_TRUE(notices().isEmpty());
}

TEST_F(UploadWindow, CancellingTheOpenPanelClosesTheWindowWithoutANotice)
{
    // A panel that returns no value stands for the user's cancel. That differs from an empty
    // function, which brings up the desktop's own dialog.
    UploadViewController::setOpenPanel([] { return std::optional<QUrl>(); });
    open();

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return closed(); }, 10s));
    EXPECT_EQ(delegate->OpenMenuItems(), 0);
    EXPECT_TRUE(notices().isEmpty());
}

// The desktop's own open panel starts in the user's home, not in the folder
// the agent happened to be started from.
TEST_F(UploadWindow, TheDesktopsOpenPanelStartsInTheUsersHome)
{
    UploadViewController::setOpenPanel(nullptr);
    QString startFolder;
    QTimer lookForThePanel;
    // Polls the top-level widgets, because the dialog belongs to the window and the test has no
    // pointer to it. The folder is read before reject(), which dismisses the panel and so lets the
    // window close.
    QObject::connect(&lookForThePanel, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* panel = qobject_cast<QFileDialog*>(widget); panel && panel->isVisible()) {
                startFolder = panel->directory().absolutePath();
                panel->reject();
            }
        }
    });
    lookForThePanel.start(20);
    open();

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return closed(); }, 20s));
    EXPECT_EQ(startFolder, QDir::homePath());
    EXPECT_NE(QDir::currentPath(), QDir::homePath()) << "the case shows nothing where both are one";
}

TEST_F(UploadWindow, TitlesFollowTheFileAndTheServer)
{
    // This answer neither chooses nor cancels, so the window stays open and its title can be read.
    reply({{"via", "navigate"}, {"query", "action=none"}});
    open();
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return resultLoaded("action=none"); }, 30s));
    EXPECT_EQ(window()->windowTitle(), "Choose a Location to Upload [" + window()->serverName() + "]");
    // An empty server name would still satisfy the title check, with "[]" at the end, so it is
    // ruled out here.
    EXPECT_FALSE(window()->serverName().isEmpty());
}

TEST(UploadWindowDisplayName, DropsTheCopyPrefixUpToItsLastOccurrence)
{
    // In the second row the name starts with the prefix and is cut after its last occurrence,
    // leaving "b.txt". In the last row the prefix stands after an "x", not at the start, so the
    // name stays whole.
    const std::pair<QString, QString> cases[] = {{"/t/.corvCopy_budget.xlsx", "budget.xlsx"},
                                                 {"/t/.corvCopy_a.corvCopy_b.txt", "b.txt"},
                                                 {"/t/My Report.docx", "My Report.docx"},
                                                 {"/t/x.corvCopy_y.txt", "x.corvCopy_y.txt"}};
    for (const auto& [path, name] : cases)
        EXPECT_EQ(UploadViewController::displayName(path), name) << path.toStdString();
}

}  // namespace

namespace {

using namespace PickerFixture;

// The folder chooser of the check-in list: a modal run for a document.
struct ChooserCase {
    const char* name;
    const char* query;
    // The user closes the window once the page has answered.
    bool closeByHand;
    // The expected result of chooseFolder; no value means that the run ended without a folder.
    std::optional<QString> folder;
};

void PrintTo(const ChooserCase& row, std::ostream* out)
{
    *out << row.name;
}

class FolderChooser : public PickerWindowsTest, public testing::WithParamInterface<ChooserCase> {};

TEST_P(FolderChooser, GivesTheChosenFolderAndUploadsNothing)
{
    const ChooserCase& c = GetParam();
    const QString document = userFile("Pending.docx", "pending edits");
    reply({{"via", "navigate"}, {"query", c.query}});
    UploadViewController::setOpenPanel([] {
        // ADD_FAILURE records the failure and goes on, so the lambda can still return a value; the
        // fatal macros would need a function returning void.
        ADD_FAILURE() << "no file is asked for";
        return std::optional<QUrl>();
    });
    if (c.closeByHand) {
        // chooseFolder does not return until the window is done, so the closing is queued first
        // and runs inside its event loop. It waits for the page's answer, then closes the visible
        // upload window found among the top-level widgets.
        QTimer::singleShot(0, [&] {
            CorvaneTest::waitUntil([&] { return resultLoaded(c.query); }, 30s);
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (qobject_cast<UploadViewController*>(widget) && widget->isVisible())
                    widget->close();
        });
    }

    const std::optional<QString> folder = UploadViewController::chooseFolder(document);

    EXPECT_EQ(folder, c.folder);
    // The delegate holds the document's own path, not that of a copy.
    EXPECT_EQ(delegate->uploadfilePath(), document);
    EXPECT_TRUE(libraryCalls().isEmpty()) << libraryCalls().join('\n').toStdString();
    EXPECT_EQ(contentOf(document), QByteArray("pending edits"));
    EXPECT_TRUE(notices().isEmpty());
}

// The first two rows end through the page's answer, the third through the user: "action=none"
// leaves the window open until the queued close. Both ways of ending without a choice must give no
// value.
INSTANTIATE_TEST_SUITE_P(
    Replies, FolderChooser,
    testing::Values(ChooserCase{"Selection", "action=0&selected=LIB!78", false, QString("LIB!78")},
                    ChooserCase{"Cancel", "action=CANCEL", false, std::nullopt},
                    ChooserCase{"ClosedByTheUser", "action=none", true, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
