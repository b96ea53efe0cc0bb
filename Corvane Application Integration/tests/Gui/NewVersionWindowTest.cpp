#include "FilingWindowFixture.h"

#include "Application/NewVersionViewController.h"
#include "Engine/CheckInAndCheckOutManager.h"
#include "Engine/PersistentController.h"
#include "Launch/LaunchContext.h"
#include "Support/RecordingBrowser.h"
#include "Support/Wait.h"

#include <QWebEngineView>

namespace {

using namespace FilingWindowFixture;
using namespace std::chrono_literals;

// A save of the user's Word document as a new version of a document the user
// chooses, in this process: the file-picker dialog names the document, the
// new-version window's dialog confirms the version's profile.
class NewVersionWindow : public OpenedFilingWindowTest {
protected:
    void SetUp() override
    {
        OpenedFilingWindowTest::SetUp();
        document = userDocument("Report.docx");
        LaunchContext::setLaunchArguments({{kProgram, "SaveNewDocument", document, "Word"}, QString()});
        reply({{"dialog", "file-picker"},
               {"via", "message"},
               {"body", QJsonObject{{"type", "select"}, {"data", QJsonObject{{"selected", "LIB!4711.1"}}}}}});
    }

    QString document;
};

TEST_F(NewVersionWindow, TheConfirmedProfileGoesWithTheVersionOnceWhateverThePagePosts)
{
    const QJsonArray users{QJsonObject{{"id", "U1"}, {"rights", "read"}}};
    const QJsonObject confirmed{
        {"type", "new_version"},
        {"data", QJsonObject{{"id", "LIB!4711.1"},
                             {"doc_profile", QJsonObject{{"name", "Report"}, {"comment", "confirmed in the dialog"}}},
                             {"user_trustees", users},
                             {"group_trustees", QJsonArray()}}}};
    // Posted twice at once, as a double click would.
    reply({{"dialog", "document-properties"}, {"via", "message"}, {"body", confirmed}, {"times", 2}});

    open();

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return terminator->requests > 0; }, 30s));
    ASSERT_NE(window->newVersionWindow(), nullptr);
    EXPECT_EQ(window->newVersionWindow()->ParentView(), window.get());
    EXPECT_FALSE(window->isVisible());
    const QList<QJsonObject> profiles = uploadedProfiles("/versions");
    ASSERT_EQ(profiles.size(), 1);
    EXPECT_EQ(profiles[0].value("doc_profile").toObject().value("comment").toString(), "confirmed in the dialog");
    EXPECT_EQ(profiles[0].value("user_trustees"), users);
    EXPECT_FALSE(profiles[0].contains("group_trustees"));
    EXPECT_EQ(serverState("LIB!4711").value("versions").toArray().size(), 2);
    EXPECT_EQ(serverContent("LIB!4711", 2), "the user's edit");
    EXPECT_EQ(terminator->requests, 1);

    window.reset();
    EXPECT_EQ(CorvaneTest::readBytes(document), "the user's edit");
    EXPECT_EQ(copiesBeside(document), QStringList());
}

class NewVersionForeignPage : public NewVersionWindow, public testing::WithParamInterface<ForeignOrigin> {};

// The confirmation's result address saves the user's document as a version:
// a page of another origin never gets to send the window there.
TEST_P(NewVersionForeignPage, OpensInTheBrowserAndNoVersionIsSaved)
{
    const CorvaneTest::RecordingBrowser browser;
    const QString result = server.baseUrl() + "/dialogs/document-properties/index.html?action=newVersion&id=LIB!4711.1";
    const QString foreign = CorvaneTest::TestServerFixture::foreignPage((server.*GetParam().origin)(), result);
    reply({{"dialog", "document-properties"}, {"via", "navigate"}, {"to", foreign}});

    open();

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !browser.addresses().isEmpty(); }, 30s));
    EXPECT_EQ(browser.addresses(), QStringList{browser.asGiven(foreign)});
    CorvaneTest::waitUntil([] { return false; }, 1s);
    ASSERT_NE(window->newVersionWindow(), nullptr);
    EXPECT_TRUE(window->newVersionWindow()->webView()->url().path().endsWith("/document-properties/index.html"));
    EXPECT_EQ(terminator->requests, 0);
    EXPECT_EQ(serverState("LIB!4711").value("versions").toArray().size(), 1);
    EXPECT_EQ(CorvaneTest::readBytes(document), "the user's edit");
}

INSTANTIATE_TEST_SUITE_P(Origins, NewVersionForeignPage, foreignOrigins(),
                         [](const auto& info) { return std::string(info.param.name); });

// A frame of another origin in one of the two dialogs that sends the whole
// window to a result address of its choosing.
struct NewVersionFrameCase {
    const char* name;
    const char* dialog;
    ForeignFrameStep step;
};

void PrintTo(const NewVersionFrameCase& row, std::ostream* out)
{
    *out << row.name;
}

class NewVersionForeignFrame : public NewVersionWindow, public testing::WithParamInterface<NewVersionFrameCase> {};

// The version goes to the document the user chose, with the profile the user
// confirmed, once: a frame of another origin in either dialog neither picks
// another document, nor saves a version without the profile, nor ends the run.
TEST_P(NewVersionForeignFrame, SavesOnlyWhatTheDialogsThemselvesAnswer)
{
    const NewVersionFrameCase& c = GetParam();
    const QJsonObject chosen{{"dialog", "file-picker"},
                             {"via", "message"},
                             {"body", QJsonObject{{"type", "select"}, {"data", QJsonObject{{"selected", "LIB!4711.1"}}}}}};
    const QJsonObject confirmed{
        {"dialog", "document-properties"},
        {"via", "message"},
        {"body", QJsonObject{{"type", "new_version"},
                             {"data", QJsonObject{{"id", "LIB!4711.1"},
                                                  {"doc_profile", QJsonObject{{"comment", "confirmed in the dialog"}}}}}}}};
    for (const QJsonObject& own : {chosen, confirmed})
        reply(own.value("dialog").toString() == c.dialog
                  ? CorvaneTest::TestServerFixture::afterAFrameSendingTheWindowTo(own, c.step.query, c.step.delayMs)
                  : own);

    const auto versionsOf1234 = [&] { return serverState("LIB!1234").value("versions").toArray().size(); };
    const qsizetype before = versionsOf1234();

    open();

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return terminator->requests > 0; }, 30s));
    const QList<QJsonObject> profiles = uploadedProfiles("/versions");
    ASSERT_EQ(profiles.size(), 1);
    EXPECT_EQ(profiles[0].value("doc_profile").toObject().value("comment").toString(), "confirmed in the dialog");
    EXPECT_EQ(serverState("LIB!4711").value("versions").toArray().size(), 2);
    EXPECT_EQ(versionsOf1234(), before);
    for (const QJsonObject& entry : requests())
        EXPECT_FALSE(entry.value("path").toString().startsWith("/frame/"));
}

const QString kOtherDocument = QStringLiteral("action=1&selected=LIB!77&loc=LIB!77&selectedItem=LIB!1234.1");

INSTANTIATE_TEST_SUITE_P(
    Steps, NewVersionForeignFrame,
    testing::Values(
        NewVersionFrameCase{"PicksADocumentAtLoad", "file-picker", {"", kOtherDocument, 0}},
        NewVersionFrameCase{"PicksADocumentLater", "file-picker", {"", kOtherDocument, 400}},
        NewVersionFrameCase{"CancelsThePickerLater", "file-picker", {"", "action=cancel", 400}},
        NewVersionFrameCase{"SavesAtLoad", "document-properties", {"", "action=newVersion&id=LIB!4711.1", 0}},
        NewVersionFrameCase{"SavesLater", "document-properties", {"", "action=newVersion&id=LIB!4711.1", 400}},
        NewVersionFrameCase{"CancelsAtLoad", "document-properties", {"", "action=cancel", 0}},
        NewVersionFrameCase{"CancelsLater", "document-properties", {"", "action=cancel", 400}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NewVersionWindow, ACancelledDialogEndsTheApplicationWithoutAVersion)
{
    reply({{"dialog", "document-properties"}, {"via", "message"}, {"body", QJsonObject{{"type", "cancel"}}}});

    open();

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return terminator->requests > 0; }, 30s));
    ASSERT_NE(window->newVersionWindow(), nullptr);
    EXPECT_EQ(dialogRequests().size(), 2);
    EXPECT_EQ(serverState("LIB!4711").value("versions").toArray().size(), 1);
    EXPECT_EQ(copiesBeside(document), QStringList());
    EXPECT_EQ(CorvaneTest::readBytes(document), "the user's edit");
}

// The reader's Save as New Version of a checked-out document whose check-in
// waits: the version filed from the reader's copy ends no check-in, so the row
// stays listed and counted, and the document checked out for that check-in.
TEST_F(OpenedFilingWindowTest, ASaveAsNewVersionFromTheReaderKeepsAWaitingCheckInListed)
{
    const OpenDocumentResult checkedOut = CheckInAndCheckOutManager().checkOutDocument("LIB!4711.1");
    ASSERT_TRUE(checkedOut.status) << checkedOut.message.toStdString();
    CorvaneTest::writeBytes(checkedOut.filePath, "the edit the server lacks");
    ASSERT_TRUE(PersistentController::updatePersistent(
        "LIB!4711.1", {{"currentstatus", "Temporary failure"}, {"failedmessage", "HTTP 503 Service Unavailable"}}));
    ASSERT_EQ(PersistentController::fetchFailedFilesCount(), 1);
    // The reader's copy of the checked-out file, under its name: the side file of that name tells the document.
    const QString handedOver = userDocument(QFileInfo(checkedOut.filePath).fileName());
    LaunchContext::setLaunchArguments(
        {{kProgram, "SaveNewVersion", handedOver, "pdf", checkedOut.filePath}, QString()});
    confirmNewVersionOf4711("Budget");

    open();

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return terminator->requests > 0; }, 30s));
    EXPECT_EQ(serverState("LIB!4711").value("versions").toArray().size(), 2);
    const QVariant status = PersistentController::GetState("LIB!4711.1", PersistentAttribute::currentstatus);
    EXPECT_EQ(status.toString().toStdString(), "Temporary failure");
    EXPECT_EQ(PersistentController::fetchFailedFilesCount(), 1);
    EXPECT_EQ(serverState("LIB!4711").value("checked_out_by").toString(), "JDOE");
    EXPECT_EQ(CorvaneTest::readBytes(checkedOut.filePath), "the edit the server lacks");
}

// The server refuses the version the user confirmed: the user is told as a
// refused upload is told everywhere, and the document stays as it was.
struct RefusedVersionCase {
    const char* name;
    const char* kind;
    QString handedOver;
    QString notice;
};

void PrintTo(const RefusedVersionCase& row, std::ostream* out)
{
    *out << row.name;
}

class RefusedNewVersion : public OpenedFilingWindowTest, public testing::WithParamInterface<RefusedVersionCase> {};

TEST_P(RefusedNewVersion, IsToldWithTheServersWordsAndKeepsTheDocument)
{
    const QString document = userDocument("Report.docx");
    const QString handedOver = userDocument(GetParam().handedOver);
    LaunchContext::setLaunchArguments({{kProgram, "SaveNewVersion", handedOver, GetParam().kind, document}, QString()});
    confirmNewVersionOf4711("Report");
    ASSERT_TRUE(server.addFault({{"path", "/versions$"}, {"method", "POST"}, {"status", 403}}));

    open();

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return terminator->requests > 0; }, 30s));
    EXPECT_EQ(uploadedProfiles("/versions").size(), 1);
    QStringList told;
    for (const UserNotification& notification : notifications->delivered())
        told << notification.subtitle + " | " + notification.informativeText;
    EXPECT_EQ(told, QStringList{GetParam().notice});
    EXPECT_EQ(serverState("LIB!4711").value("versions").toArray().size(), 1);
    EXPECT_EQ(CorvaneTest::readBytes(document), "the user's edit");
    EXPECT_EQ(CorvaneTest::readBytes(handedOver), "the user's edit");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RefusedNewVersion,
    testing::Values(
        RefusedVersionCase{"Word", "Word", "Report.docx",
                           "Report.docx | Save as new version document failed-HTTP 403 Forbidden"},
        RefusedVersionCase{"Pdf", "pdf", "Report.pdf", "Report | Save document as new pdf version failed-HTTP 403 Forbidden"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
