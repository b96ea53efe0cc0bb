#include "../Commands/LinkCommandsFixture.h"

#include "Filing/FilingWindowModel.h"
#include "Platform/Folders.h"
#include "Support/RecordingMailScript.h"
#include "Support/TestFiles.h"

#include <QDir>

namespace {

using namespace LinkCommandsFixture;

const QString kProgram = QStringLiteral("/opt/corvane/bin/corvane-integration");

// A filing window's state, without a window, for a launch signed in as JDOE:
// what a result address or a selection files reaches the test server.
class FilingActions : public LinkCommandsTest {
protected:
    std::unique_ptr<FilingWindowModel> launch(const QStringList& arguments)
    {
        LaunchContext::setLaunchArguments({QStringList{kProgram} + arguments, QString()});
        auto model = std::make_unique<FilingWindowModel>();
        model->getUploadDocument();
        return model;
    }

    static QString userDocument(const QString& name, const QByteArray& bytes = "the user's edit")
    {
        const QString path = home() + "/Projects/" + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        CorvaneTest::writeBytes(path, bytes);
        return path;
    }

    static QStringList copiesIn(const QString& folder)
    {
        return QDir(folder).entryList({".corvCopy_*"}, QDir::Files | QDir::Hidden);
    }

    QStringList uploads() const { return requestTargets("POST").filter(QRegularExpression("/(documents|versions)$")); }
};

struct QuietCase {
    const char* name;
    QStringList arguments;
    QString action;
    QMap<QString, QString> params;
    int terminations;
};

void PrintTo(const QuietCase& row, std::ostream* out)
{
    *out << row.name;
}

class FilingActionsThatFileNothing : public FilingActions, public testing::WithParamInterface<QuietCase> {};

TEST_P(FilingActionsThatFileNothing, SendNothingAndEndTheApplicationOnlyWhenTheActionIsDone)
{
    const QuietCase& c = GetParam();
    QStringList arguments = c.arguments;
    arguments.replaceInStrings("<document>", userDocument("Report.docx"));
    const auto model = launch(arguments);

    model->executeAction(c.action, c.params);

    EXPECT_EQ(uploads(), QStringList());
    EXPECT_EQ(terminator->requests, c.terminations);
    EXPECT_EQ(CorvaneTest::readBytes(home() + "/Projects/Report.docx"), "the user's edit");
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, FilingActionsThatFileNothing,
    testing::Values(
        QuietCase{"FolderChosenWhileBrowsing", {"Browse", "<document>"}, "0", {{"selected", "LIB!77"}}, 1},
        QuietCase{"FolderChosenForALink", {"InsertLink", "Word"}, "0", {{"selected", "LIB!77"}}, 1},
        QuietCase{"NewVersionOfAnOpen", {"Open", "Word"}, "1",
                  {{"selected", "LIB!77"}, {"loc", "LIB!77"}, {"selectedItem", "LIB!4711.1"}}, 1},
        QuietCase{"SaveWithoutItsName", {"Save", "<document>", "Word", "<document>"}, "0", {{"selected", "LIB!77"}}, 1},
        QuietCase{"NewVersionNotConfirmed", {"Save", "<document>", "Word", "<document>"}, "newVersion",
                  {{"message", "cancel"}}, 0},
        QuietCase{"UnknownAction", {"Save", "<document>", "Word", "<document>"}, "2", {{"selected", "LIB!77"}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilingActions, AConfirmedNewVersionTakesEveryFileAndLeavesTheUsersFiles)
{
    const QString first = userDocument("One.docx", "first edit");
    const QString second = userDocument("Two.docx", "second edit");
    const auto model = launch({"UploadDocuments", first, second});
    model->DOCUMENTID = "LIB!4711.1";

    model->executeAction(QString("newVersion"), {{"action", "newVersion"}, {"message", "new_version"}});

    const QJsonArray versions = serverState("LIB!4711").value("versions").toArray();
    ASSERT_EQ(versions.size(), 3);
    EXPECT_EQ(serverContent("LIB!4711", 2), "first edit");
    EXPECT_EQ(serverContent("LIB!4711", 3), "second edit");
    EXPECT_EQ(terminator->requests, 1);
    EXPECT_EQ(CorvaneTest::readBytes(first), "first edit");
    EXPECT_EQ(CorvaneTest::readBytes(second), "second edit");
    EXPECT_EQ(copiesIn(home() + "/Projects"), QStringList());
}

TEST_F(FilingActions, SeveralUploadsEachTakeTheirOwnNameAndExtension)
{
    const QStringList files{userDocument("One.docx"), userDocument("Two.txt"), userDocument("Three.pdf")};
    const auto model = launch(QStringList{"UploadDocuments"} + files);
    const DocumentProfile profile{{"doc_profile", QJsonObject{{"name", "Given"}, {"comment", "filed"}}}};

    const SavedAsNewDocument last = model->executeUploadDocumentAction("LIB!77", "LIB!77", "Given", profile, "Given.docx");

    ASSERT_EQ(uploads().size(), 3);
    ASSERT_TRUE(last.status) << last.errorDescription.toStdString();
    const QJsonObject third = serverState(last.checkInDocID.section('.', 0, 0));
    EXPECT_EQ(third.value("folder").toString(), "LIB!77");
    const QJsonObject version = third.value("versions").toArray().first().toObject();
    EXPECT_EQ(version.value("name").toString(), "Three");
    EXPECT_EQ(version.value("extension").toString(), "pdf");
    EXPECT_EQ(version.value("profile").toObject().value("comment").toString(), "filed");
    EXPECT_EQ(copiesIn(home() + "/Projects"), QStringList());
    for (const QString& file : files)
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
}

TEST_F(FilingActions, InsertedAttachmentsGoIntoTheNamedMailUnlessItIsADraft)
{
    ASSERT_TRUE(QDir().mkpath(Folders::scriptFolder()));
    const CorvaneTest::MailScript mail(".Mail.scpt");

    // A draft window takes the documents from the export folder itself.
    launch({"InsertAttachment", "AppleMail", "Draft"})->executeInsertAttachment("LIB!1234.2", "3");
    EXPECT_FALSE(mail.ran());
    EXPECT_EQ(QDir(exportFolder()).entryList(QDir::Files).size(), 2);

    // Each sending signs out at its end.
    token = signIn();
    const auto model = launch({"InsertAttachment", "AppleMail"});
    model->executeInsertAttachment("LIB!1234.2,LIB!4711.1", "1");
    const QStringList arguments = mail.arguments();
    ASSERT_GE(arguments.size(), 5) << arguments.join(", ").toStdString();
    EXPECT_EQ(arguments.at(4), "2");
    EXPECT_EQ(model->DOCUMENTID, "LIB!1234.2,LIB!4711.1");

    // Any other code sends nothing.
    token = signIn();
    server.control("DELETE", "/_test/requests");
    launch({"InsertAttachment", "AppleMail"})->executeInsertAttachment("LIB!1234.2", "4");
    EXPECT_EQ(documentRequests(), QStringList());
}

}  // namespace
