#include "../Commands/LinkCommandsFixture.h"
#include "../Commands/MailHandOver.h"

#include "Automation/AutomationFilingSupport.h"
#include "Filing/FilingWindowModel.h"
#include "Foundation/Printers.h"
#include "Platform/Folders.h"
#include "Session/RecordingProgram.h"
#include "Support/RecordingMailScript.h"
#include "Support/TestFiles.h"

#include <QDir>

namespace {

using namespace MailHandOver;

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

// ---- The mail client's e-mails and attachments ----

// What a mail client handed over for filing into LIB!77, as the filing window
// of its launch finds it.
class MailFiling : public FilingActions {
protected:
    void SetUp() override
    {
        FilingActions::SetUp();
        ASSERT_TRUE(QDir().mkpath(Folders::scriptFolder()));
        ASSERT_TRUE(QDir().mkpath(Folders::userApplicationSupport() + "/Corvane"));
    }

    QStringList warnings() const
    {
        QStringList texts;
        for (const AlertDescription& alert : alerts->shown())
            texts << alert.informativeText;
        return texts;
    }

    // The subjects of the e-mails whose exports are still in the folder, in the hand-over's order.
    static QStringList exportedMails()
    {
        QStringList subjects;
        for (const QString subject : {"Budget", "Minutes", "Agenda"})
            if (QFileInfo::exists(exports() + "/" + subject + ".eml"))
                subjects << subject;
        return subjects;
    }

    // The subjects that the metadata file names, in order; none without the file.
    static QStringList subjectsNamedBy(const QString& metadata)
    {
        QStringList subjects;
        if (!QFileInfo::exists(metadata))
            return subjects;
        for (const QString& record : AutomationFilingSupport::metadataRecords(metadata))
            if (record.startsWith("{subject="))
                subjects << record.section(';', 0, 0).mid(9);
        return subjects;
    }
};

struct EmailRunCase {
    const char* name;
    QList<int> refused;
    QVariantMap listed;
    QStringList warnings;
    bool markedAndRemoved;
    QStringList refusedSubjects;
};

void PrintTo(const EmailRunCase& row, std::ostream* out)
{
    *out << row.name;
}

class EmailFiling : public MailFiling, public testing::WithParamInterface<EmailRunCase> {};

TEST_P(EmailFiling, OnlyARunThatFiledEveryEmailMarksThemAndRemovesTheMetadata)
{
    const EmailRunCase& c = GetParam();
    // The mail client cannot mark messages here: it says so and exits with 2.
    const CorvaneTest::RecordingProgram outlook(Folders::scriptFolder() + "/CorvaneEmailFiling.scpt", 2);
    const CorvaneTest::RecordingProgram appleMail(Folders::scriptFolder() + "/CorvaneAppleEmailFiling.scpt");
    const QString metadata = threeMails();
    refuseUploads(server, c.refused);
    const auto model = launch({"SaveOutlookMail", metadata});

    model->executeAction(QString("0"), {{"action", "0"}, {"selected", "LIB!77"}});

    EXPECT_EQ(uploadsIntoTheFolder(requests()).size(), 3);
    EXPECT_EQ(listedAsFiled(), c.listed);
    EXPECT_EQ(warnings(), c.warnings);
    EXPECT_EQ(outlook.starts(), c.markedAndRemoved ? 1 : 0);
    if (c.markedAndRemoved) {
        EXPECT_EQ(outlook.arguments(), QStringList{"LIB!77"});
    }
    EXPECT_EQ(appleMail.starts(), 0);
    EXPECT_EQ(QFileInfo::exists(metadata), !c.markedAndRemoved);
    EXPECT_EQ(QFileInfo::exists(sideFile()), !c.markedAndRemoved);
    EXPECT_EQ(copiesIn(exports()), QStringList());
    EXPECT_EQ(terminator->requests, 1);
    // The refused e-mails' exports stay, and the metadata names them alone.
    EXPECT_EQ(exportedMails(), c.refusedSubjects);
    EXPECT_EQ(subjectsNamedBy(metadata), c.refusedSubjects);
    if (c.markedAndRemoved)
        return;

    // Once the server takes them, another run files the refused e-mails and no other.
    token = signIn();
    server.control("DELETE", "/_test/requests");
    launch({"SaveOutlookMail", metadata})->executeAction(QString("0"), {{"action", "0"}, {"selected", "LIB!77"}});

    EXPECT_EQ(uploadsIntoTheFolder(requests()).size(), c.refusedSubjects.size());
    QVariantMap filedAgain;
    for (const QString& subject : c.refusedSubjects)
        filedAgain.insert(subject, subject.toLower() + "@example.invalid");
    EXPECT_EQ(listedAsFiled(), filedAgain);
    EXPECT_EQ(outlook.starts(), 1);
    EXPECT_EQ(exportedMails(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(metadata));
    EXPECT_FALSE(QFileInfo::exists(sideFile()));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, EmailFiling,
    testing::Values(
        EmailRunCase{"EveryEmailFiled",
                     {},
                     {{"Budget", "budget@example.invalid"},
                      {"Minutes", "minutes@example.invalid"},
                      {"Agenda", "agenda@example.invalid"}},
                     {},
                     true,
                     {}},
        EmailRunCase{"SecondRefused",
                     {1},
                     {{"Budget", "budget@example.invalid"}, {"Agenda", "agenda@example.invalid"}},
                     {"Failed to save email message to Corvane Vell 'Minutes'."},
                     false,
                     {"Minutes"}},
        EmailRunCase{"FirstAndThirdRefused",
                     {0, 2},
                     {{"Minutes", "minutes@example.invalid"}},
                     {"Failed to save email message(s) to Corvane Vell - '[\"Budget\", \"Agenda\"]'."},
                     false,
                     {"Budget", "Agenda"}},
        EmailRunCase{"EveryEmailRefused",
                     {0, 1, 2},
                     {},
                     {"Failed to save email message(s) to Corvane Vell - '[\"Budget\", \"Minutes\", \"Agenda\"]'."},
                     false,
                     {"Budget", "Minutes", "Agenda"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MailFiling, AppleMailMarksTheEmailsOfItsOwnLaunch)
{
    const CorvaneTest::RecordingProgram outlook(Folders::scriptFolder() + "/CorvaneEmailFiling.scpt");
    const CorvaneTest::RecordingProgram appleMail(Folders::scriptFolder() + "/CorvaneAppleEmailFiling.scpt");
    const auto model = launch({"SaveAppleMail", threeMails()});

    model->executeAction(QString("0"), {{"action", "0"}, {"selected", "LIB!77"}});

    EXPECT_EQ(appleMail.arguments(), QStringList{"LIB!77"});
    EXPECT_EQ(outlook.starts(), 0);
    EXPECT_EQ(model->successDocuments, (QStringList{"Budget", "Minutes", "Agenda"}));
}

TEST_F(MailFiling, AttachmentsAreFiledAsNewDocumentsAndAFailureIsNamed)
{
    QStringList records;
    for (const QString name : {"Offer.pdf", "Plan.docx", "Notes.txt"})
        records << "{subject=With attachments;attachment=" + exported("a1_corv_" + name, name.toUtf8());
    const QString metadata = metadataFile(records);
    refuseUploads(server, {1});
    const auto model = launch({"SaveAttachments", metadata});

    model->executeAction(QString("0"), {{"action", "0"}, {"selected", "LIB!77"}});

    const QList<QJsonObject> uploads = uploadsIntoTheFolder(requests());
    ASSERT_EQ(uploads.size(), 3);
    // Named as the dialog and the title show it, not by the file the mail client saved.
    EXPECT_EQ(warnings(), QStringList{"Failed to upload document 'Plan.docx'"});
    EXPECT_EQ(model->failedDocuments, QStringList{"Plan.docx"});
    EXPECT_EQ(copiesIn(exports()), QStringList());
    EXPECT_EQ(terminator->requests, 1);
    // The refused attachment stays, named by the metadata alone; the filed ones went.
    const QString plan = exports() + "/a1_corv_Plan.docx";
    EXPECT_EQ(CorvaneTest::readBytes(plan), "Plan.docx");
    EXPECT_FALSE(QFileInfo::exists(exports() + "/a1_corv_Offer.pdf"));
    EXPECT_FALSE(QFileInfo::exists(exports() + "/a1_corv_Notes.txt"));
    EXPECT_EQ(AutomationFilingSupport::metadataRecords(metadata), (QStringList{records.at(1), ""}));
    EXPECT_TRUE(QFileInfo::exists(sideFile()));

    token = signIn();
    server.control("DELETE", "/_test/requests");
    launch({"SaveAttachments", metadata})->executeAction(QString("0"), {{"action", "0"}, {"selected", "LIB!77"}});

    const QList<QJsonObject> again = uploadsIntoTheFolder(requests());
    ASSERT_EQ(again.size(), 1);
    EXPECT_TRUE(again.first().value("body").toString().contains("Plan.docx"));
    EXPECT_EQ(warnings().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(plan));
    EXPECT_FALSE(QFileInfo::exists(metadata));
    EXPECT_FALSE(QFileInfo::exists(sideFile()));
}

}  // namespace
