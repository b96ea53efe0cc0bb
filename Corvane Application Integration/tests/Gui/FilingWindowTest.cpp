/*
 * Drives the filing window against a test server and judges it by what it leaves behind. A test
 * first sets the launch arguments and scripts the dialog's answer with reply() or a fault, then
 * calls open(), since the page starts to load there. It then waits for a request to end the
 * application, an alert or an opened browser address. After that it compares the server's record
 * of requests, where a POST means a filing, with the copies beside the user's document and the
 * document itself. The parameterized suites repeat one flow over origins, frame steps, answer
 * moments and sign-in results.
 */
#include "FilingWindowFixture.h"

#include "Application/ViewController.h"
#include "Launch/LaunchContext.h"
#include "Platform/UserDefaults.h"
#include "Support/RecordingBrowser.h"
#include "Support/Wait.h"

#include <QLabel>
#include <QWebEngineView>

namespace {

using namespace FilingWindowFixture;
using namespace std::chrono_literals;

// The filing window of an upload of the user's document, in this process.
class FilingWindow : public OpenedFilingWindowTest {
protected:
    void SetUp() override
    {
        OpenedFilingWindowTest::SetUp();
        document = userDocument("Report.docx");
        // Stands before any open(), so a test has only to script the server before it opens the
        // window.
        LaunchContext::setLaunchArguments({{kProgram, "UploadDocument", document}, QString()});
    }

    QString document;
};

TEST_F(FilingWindow, APageThatCannotBeLoadedIsReportedAndEndsTheApplicationLeavingNoCopy)
{
    // The server takes the request and goes before it answers.
    ASSERT_TRUE(server.addFault({{"path", "/dialogs/"}, {"delay_ms", 30000}}));
    open();
    ASSERT_EQ(copiesBeside(document).size(), 1);
    // The request must have arrived before the server stops; otherwise the test would cover a
    // refused connection instead of a lost answer. The delay of 30 s outlasts this wait of 20 s,
    // so no page can have come by then.
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !dialogRequests().isEmpty(); }, 20s));
    const int requestsBefore = terminator->requests;
    server.stop();

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !alerts->shown().isEmpty(); }, 20s));
    const AlertDescription alert = alerts->shown().first();
    EXPECT_EQ(alert.style, AlertStyle::Critical);
    EXPECT_EQ(alert.messageText, "Corvane Vell");
    // Only the ending is fixed here; the text before it is left open and printed when the check
    // fails.
    EXPECT_TRUE(alert.informativeText.endsWith("\r\n\r\nPlease check your server settings and try again"))
        << alert.informativeText.toStdString();
    EXPECT_EQ(alert.buttons, QStringList{"OK"});
    EXPECT_EQ(terminator->requests, requestsBefore + 1);

    // The copy has to be gone only once the window is destroyed, so the window goes before the
    // folder is looked at.
    window.reset();
    EXPECT_EQ(copiesBeside(document), QStringList());
    EXPECT_EQ(CorvaneTest::readBytes(document), "the user's edit");
}

TEST_F(FilingWindow, ClosingTheWindowEndsTheApplicationWithoutItsCopiesOrItsServiceMenuAction)
{
    // Set beforehand so that its absence at the end shows that closing removed it, not that it
    // never existed.
    ASSERT_TRUE(NotificationController::setExplicitServiceMenuAction("1"));
    open();
    ASSERT_NE(window->webView(), nullptr);
    EXPECT_TRUE(window->isObserving());
    EXPECT_EQ(window->windowTitle(), "Upload file: Report.docx [" + server.serverName() + "]");
    ASSERT_EQ(copiesBeside(document).size(), 1);
    const int requestsBefore = terminator->requests;

    window->close();

    // There is no wait after close(): the request to end, the removal of the copy and the clearing
    // of the action must all be done when it returns.
    EXPECT_EQ(terminator->requests, requestsBefore + 1);
    EXPECT_EQ(copiesBeside(document), QStringList());
    EXPECT_FALSE(UserDefaults(NotificationController::serviceMenuActionSuiteName)
                     .dictionaryRepresentation()
                     .contains("ExplicitServiceMenuAction"));
}

TEST_F(FilingWindow, AResultAddressThatCancelsEndsTheApplication)
{
    // The action decodes to a space, "cancel" and a line feed, so the word arrives with white
    // space around it, and a selected folder comes along with it.
    reply({{"via", "navigate"}, {"query", "action=%20cancel%0A&selected=LIB!77"}});
    open();

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return terminator->requests > 0; }, 20s));
    EXPECT_EQ(copiesBeside(document), QStringList());
}

class FilingWindowForeignPage : public FilingWindow, public testing::WithParamInterface<ForeignOrigin> {};

// A page of another origin in the window would send it to the server's
// result address of its choice, and the window would file the user's document
// there: the window shows no such page, the user's browser does.
TEST_P(FilingWindowForeignPage, OpensInTheBrowserAndTheWindowFilesNothing)
{
    const CorvaneTest::RecordingBrowser browser;
    const QString result = server.baseUrl() + "/dialogs/file-picker/index.html?action=0&selected=LIB!77";
    // The parameter holds a pointer to a member function, called on the server to get the foreign
    // origin. The page made from it carries the result address, which names folder LIB!77.
    const QString foreign = CorvaneTest::TestServerFixture::foreignPage((server.*GetParam().origin)(), result);
    reply({{"via", "navigate"}, {"to", foreign}});

    open();

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !browser.addresses().isEmpty(); }, 20s));
    EXPECT_EQ(browser.addresses(), QStringList{browser.asGiven(foreign)});
    // The condition never holds, so this spends the whole second, giving a late filing or page
    // request time to show up in the record checked below.
    CorvaneTest::waitUntil([] { return false; }, 1s);
    for (const QJsonObject& entry : requests()) {
        EXPECT_NE(entry.value("method").toString(), "POST") << entry.value("target").toString().toStdString();
        // The foreign page must not even be fetched, which is stricter than not being shown.
        EXPECT_NE(entry.value("path").toString(), "/foreign/page");
    }
    // Handing the address to the browser does not finish the upload: the application goes on, the
    // dialog stays in the window and the copy is kept for the user's answer.
    EXPECT_EQ(terminator->requests, 0);
    EXPECT_TRUE(window->isObserving());
    EXPECT_TRUE(window->webView()->url().path().endsWith("/file-picker/index.html"));
    EXPECT_EQ(copiesBeside(document).size(), 1);
    EXPECT_TRUE(alerts->shown().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Origins, FilingWindowForeignPage, foreignOrigins(),
                         [](const auto& info) { return std::string(info.param.name); });

class FilingWindowForeignFrame : public FilingWindow, public testing::WithParamInterface<ForeignFrameStep> {};

// The user's document goes where the server's dialog says, once: a frame of
// another origin in the dialog gets no say.
TEST_P(FilingWindowForeignFrame, FilesOnlyWhatTheDialogItselfAnswers)
{
    // The dialog chooses LIB!78 while the frames name LIB!77, so the folder in the POST tells
    // whose answer was followed.
    const QJsonObject chosen{{"selected", "LIB!78"},
                             {"filename", "Report.docx"},
                             {"output_data", QJsonObject{{"doc_profile", QJsonObject{{"name", "Report"}}}}}};
    reply(CorvaneTest::TestServerFixture::afterAFrameSendingTheWindowTo(
        {{"via", "message"}, {"body", QJsonObject{{"type", "select"}, {"data", chosen}}}}, GetParam().query,
        GetParam().delayMs));

    open();

    // A frame's cancel would end the application too, but it would leave no POST, and the count
    // below would fail.
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return terminator->requests > 0; }, 30s));
    QStringList posts;
    for (const QJsonObject& entry : requests()) {
        EXPECT_FALSE(entry.value("path").toString().startsWith("/frame/"));
        // Targets are decoded before they are compared, so an escaped "!" in a folder id does not
        // matter.
        if (entry.value("method").toString() == "POST")
            posts << QUrl::fromPercentEncoding(entry.value("target").toString().toUtf8());
    }
    ASSERT_EQ(posts.size(), 1) << posts.join('\n').toStdString();
    EXPECT_TRUE(posts.first().endsWith("/folders/LIB!78/documents")) << posts.first().toStdString();
    // The new-version steps name LIB!4711.1; a second version here would mean that the frame was
    // obeyed.
    EXPECT_EQ(serverState("LIB!4711").value("versions").toArray().size(), 1);
    EXPECT_EQ(CorvaneTest::readBytes(document), "the user's edit");
}

// Three frame queries, each sent at once and after 400 ms, so both an early and a late attempt are
// covered.
INSTANTIATE_TEST_SUITE_P(
    Steps, FilingWindowForeignFrame,
    testing::Values(ForeignFrameStep{"FilesAtLoad", "action=0&selected=LIB!77&filename=x.docx", 0},
                    ForeignFrameStep{"FilesLater", "action=0&selected=LIB!77&filename=x.docx", 400},
                    ForeignFrameStep{"NewVersionAtLoad", "action=1&selected=LIB!77&loc=LIB!77&selectedItem=LIB!4711.1", 0},
                    ForeignFrameStep{"NewVersionLater", "action=1&selected=LIB!77&loc=LIB!77&selectedItem=LIB!4711.1", 400},
                    ForeignFrameStep{"CancelsAtLoad", "action=cancel", 0},
                    ForeignFrameStep{"CancelsLater", "action=cancel", 400}),
    [](const auto& info) { return std::string(info.param.name); });

// The dialog answers before its page has loaded: the window files the
// user's document where it says, once.
struct EarlyAnswerCase {
    const char* name;
    QJsonObject timing;
};

// GoogleTest finds this by its name and argument type and prints the row's name in messages
// instead of the bytes of the struct.
void PrintTo(const EarlyAnswerCase& row, std::ostream* out)
{
    *out << row.name;
}

class FilingWindowEarlyAnswer : public FilingWindow, public testing::WithParamInterface<EarlyAnswerCase> {};

TEST_P(FilingWindowEarlyAnswer, FilesWhereTheDialogSaid)
{
    QJsonObject answer{{"via", "navigate"}, {"query", "action=0&selected=LIB!78&filename=Report.docx"}};
    // Merges the row's timing into the answer; the first row, for instance, adds "at" with
    // "onload" beside "via" and "query".
    for (auto it = GetParam().timing.begin(); it != GetParam().timing.end(); ++it)
        answer.insert(it.key(), it.value());
    reply(answer);

    open();

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return terminator->requests > 0; }, 30s));
    QStringList posts;
    for (const QJsonObject& entry : requests())
        if (entry.value("method").toString() == "POST")
            posts << QUrl::fromPercentEncoding(entry.value("target").toString().toUtf8());
    ASSERT_EQ(posts.size(), 1) << posts.join('\n').toStdString();
    EXPECT_TRUE(posts.first().endsWith("/folders/LIB!78/documents")) << posts.first().toStdString();
    EXPECT_TRUE(alerts->shown().isEmpty());
}

// The image takes 60 s, twice the 30 s the test waits, so that row passes only if the window acts
// on the answer without waiting for the page to finish loading.
INSTANTIATE_TEST_SUITE_P(
    Moments, FilingWindowEarlyAnswer,
    testing::Values(EarlyAnswerCase{"FromItsLoadEvent", {{"at", "onload"}}},
                    // The dialog's image would come long after the test.
                    EarlyAnswerCase{"WhileAnImageStillComes", {{"slowImageMs", 60000}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A dialog that leaves the server at every load: the window goes back to it a
// few times, then tells the user the page could not be shown and ends,
// filing nothing.
TEST_F(FilingWindow, ADialogThatKeepsLeavingIsReportedAndEndsTheApplication)
{
    reply({{"via", "navigate"}, {"to", "about:blank"}});

    open();

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !alerts->shown().isEmpty(); }, 60s));
    EXPECT_EQ(alerts->shown().first().informativeText,
              "The page of the server keeps leaving the window.\r\n\r\nPlease check your server settings and try again");
    EXPECT_GE(terminator->requests, 1);
    for (const QJsonObject& entry : requests())
        EXPECT_NE(entry.value("method").toString(), "POST") << entry.value("target").toString().toStdString();
}

// A reader's Save files whatever file its link names: the window says which,
// by its real folder and name, each whole on a line of its own, however long.
TEST_F(OpenedFilingWindowTest, ASaveNamesTheFileOfTheUserItFilesByItsRealPath)
{
    // Eight folders of 36 characters with their slashes make 288 characters without a space, so
    // the label has nowhere to wrap but at the slashes.
    const QString document = userDocument(QStringLiteral("Matters_of_the_firm_and_its_clients/").repeated(8) + "Plan.pdf");
    const QString copy = CorvaneTest::currentHome().root() + "/copies/Plan.pdf";
    QDir().mkpath(QFileInfo(copy).absolutePath());
    CorvaneTest::writeBytes(copy, "the user's edit");
    // The folder has to exist, because the file system resolves ".." only through real folders.
    QDir().mkpath(CorvaneTest::currentHome().home() + "/Documents/Corvane");
    // Names the same document by a detour: from Documents/Corvane the two ".." lead back to the
    // home, and the rest of the document's path follows. The label must show the direct path
    // instead.
    const QString named = CorvaneTest::currentHome().home() + "/Documents/Corvane/./../.." +
                          document.mid(CorvaneTest::currentHome().home().size());
    LaunchContext::setLaunchArguments({{kProgram, "Save", copy, "AdobeReader", named}, QString()});

    open();

    const auto* label = window->findChild<QLabel*>("savedFile");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    // Plain text keeps characters of a file name from being read as markup.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_LT(label->minimumSizeHint().width(), window->width()) << "the folder wraps within the window";
    // What the user reads: zero-width spaces only let a long folder wrap after its slashes.
    EXPECT_EQ(QString(label->text()).remove(QChar(0x200B)).split('\n'),
              (QStringList{"Saves this file of your computer:", QFileInfo(document).canonicalPath(), "Plan.pdf"}));
}

struct NoSessionCase {
    const char* name;
    Global::ModalResponse signInAnswer;
    // How many alerts the user must have seen by the end.
    qsizetype warnings;
};

void PrintTo(const NoSessionCase& row, std::ostream* out)
{
    *out << row.name;
}

class FilingWindowWithoutSession : public FilingWindow, public testing::WithParamInterface<NoSessionCase> {};

TEST_P(FilingWindowWithoutSession, ShowsNoPageAndEndsOnceShown)
{
    // Has to precede open(), which is when the sign-in is attempted.
    signInFailsWith(GetParam().signInAnswer);

    open();

    // Without a session no web view is made at all, so the server sees no request for the dialog
    // either.
    EXPECT_EQ(window->webView(), nullptr);
    EXPECT_TRUE(dialogRequests().isEmpty());
    EXPECT_GE(terminator->requests, 1);
    EXPECT_EQ(alerts->shown().size(), GetParam().warnings);
}

INSTANTIATE_TEST_SUITE_P(
    SignIn, FilingWindowWithoutSession,
    // A cancelled sign-in window says why nothing happens; none shown, nothing to say.
    testing::Values(NoSessionCase{"Cancelled", Global::ModalResponseCancel, 1},
                    NoSessionCase{"NoWindow", Global::ModalResponseStop, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
