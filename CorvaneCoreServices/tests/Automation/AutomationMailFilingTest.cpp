/*
 * Files e-mails named by a metadata file into a folder of the test server and checks what is left
 * afterwards. The helpers write the exported messages and a metadata text that points at them; the
 * driver then runs either directly through executeSaveEML or through the dispatcher with an input
 * property list. Each outcome is read from several places: the uploads seen by the server, the
 * result property list, the notices, the success list, the runs of the mail client's script, and
 * whether the metadata and its side file still exist. One failed e-mail makes the run count as
 * failed, which leaves the success list and the script untouched.
 */
#include "AutomationFilingFixture.h"

#include "Automation/AutomationFilingSupport.h"
#include "Support/TestFiles.h"

using namespace AutomationFilingFixture;

namespace {

// The e-mail driver against the test server, with the mode's mail-client stand-in recording.
class AutomationMailFiling : public AutomationFilingTest {
protected:
    // One e-mail record of the metadata file, without its closing ";}".
    static QString record(const QString& subject, const QString& messageID, const QString& emlPath)
    {
        // Fields are parted by ";" while the header lines inside mailHeaders are parted by a
        // carriage return. The message ID stands in angle brackets here, and the success list is
        // expected to hold it without them.
        return "{subject=" + subject + ";from=Richard Roe;to=Jane Doe;hasattachment=N" +
               ";receivedDate=2024-02-01T08:11:00Z;sentDate=2024-02-01T08:10:00Z" + ";mailHeaders=\rMessage-ID: <" +
               messageID + ">\rContent-Type: text/plain\r;emailfilePath=" + emlPath;
    }

    // Three e-mails, the first and the third with one subject; the text ends with ";}".
    QString threeMails(const QString& missing = QString())
    {
        QStringList records;
        const QString names[] = {"one", "two", "three"};
        const QString subjects[] = {"Budget", "Minutes", "Budget"};
        for (int i = 0; i < 3; ++i) {
            // The e-mail called `missing` still gets a record with a path, but no file is created
            // at that path.
            const QString eml = names[i] == missing ? home() + "/handed-over/exports/" + names[i] + ".eml"
                                                    : exported(names[i] + ".eml", "Subject: " + names[i].toUtf8() + "\r\n");
            records << record(subjects[i], names[i] + "@example.invalid", eml);
        }
        // The closing ";}" after the last record makes a reader that splits on it see a fourth,
        // empty record.
        return metadataFile(records.join(";}") + ";}");
    }

    void file(Mode mode, const QString& metadata)
    {
        call([&] {
            automation.executeSaveEML(mode, kFolder, kFolder, metadata, {});
            return true;
        });
    }

    // The list sits in the user's application support folder and not in the automation data
    // folder, so SetUp creates its directory separately.
    static QString successList() { return Folders::userApplicationSupport() + "/Corvane/.emailFilingSuccessList.plist"; }

    void SetUp() override
    {
        AutomationFilingTest::SetUp();
        QDir().mkpath(Folders::userApplicationSupport() + "/Corvane");
    }
};

// Pairs a mode with the script it must run and the one it must leave alone; both are replaced by
// recorders, so a mix-up of the two clients would be seen.
struct MailClientCase {
    const char* name;
    Mode mode;
    const char* script;
    const char* otherScript;
};
const MailClientCase kMailClients[] = {
    {"Outlook", Mode::SaveOutlookMail, "CorvaneEmailFiling.scpt", "CorvaneAppleEmailFiling.scpt"},
    {"AppleMail", Mode::SaveAppleMail, "CorvaneAppleEmailFiling.scpt", "CorvaneEmailFiling.scpt"},
};

TEST_F(AutomationMailFiling, ThreeEmailsAreFiledListedAndMarkedByTheModesClient)
{
    for (const MailClientCase& c : kMailClients) {
        SCOPED_TRACE(c.name);
        startOver();
        // Notices pile up over the rounds of the loop; mid(shown) later leaves just those of this
        // round.
        const qsizetype shown = notifications->delivered().size();
        // Removed so that the list read below can only come from this round.
        QFile::remove(successList());
        const RecordingScript client(c.script);
        const RecordingScript other(c.otherScript);
        const QString metadata = threeMails();

        file(c.mode, metadata);

        const QList<QJsonObject> uploads = uploadsInto(kFolder);
        ASSERT_EQ(uploads.size(), 3) << "the trailing empty record uploads nothing";
        const QStringList ids = texts(results().value("SuccessfullyUplodedDocuments"));
        ASSERT_EQ(ids.size(), 3);
        // The id is cut at its first dot, so LIB!5.1 would be looked up as LIB!5. A single version
        // shows that each e-mail became a document of its own, even the two that share a subject.
        for (const QString& id : ids)
            EXPECT_EQ(onServer(id.section('.', 0, 0)).value("versions").toArray().size(), 1) << id.toStdString();
        EXPECT_EQ(texts(results().value("failedDocuments")), QStringList());
        // The engine notifies once, the driver twice.
        EXPECT_EQ(notices().mid(shown).filter("Successfully saved 3 email(s)|").size(), 3) << notices().mid(shown).join("\n").toStdString();

        const PropertyList::ReadResult list = PropertyList::readFile(successList());
        ASSERT_TRUE(list.value) << list.error.toStdString();
        // "bplist00" is the header of a binary property list, so the list must not be written as
        // XML.
        EXPECT_TRUE(AutomationFiles::readBytes(successList()).startsWith("bplist00"));
        // The list is keyed by subject, so three e-mails give two entries: the third, also called
        // Budget, replaces the message ID of the first.
        EXPECT_EQ(list.value->toMap(), (QVariantMap{{"Budget", "three@example.invalid"},
                                                    {"Minutes", "two@example.invalid"}}));
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(successList()).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);

        // The script runs once for the whole batch, with the folder as its first argument, and not
        // once per e-mail.
        EXPECT_EQ(client.runs(), QStringList{kFolder});
        EXPECT_EQ(other.runs(), QStringList());
        EXPECT_FALSE(QFileInfo::exists(metadata));
        EXPECT_FALSE(QFileInfo::exists(sideFile()));
    }
}

TEST_F(AutomationMailFiling, EachMailModeOfTheDispatcherFilesIntoTheInputsFolder)
{
    for (const MailClientCase& c : kMailClients) {
        SCOPED_TRACE(c.name);
        startOver();
        const RecordingScript client(c.script);
        const RecordingScript other(c.otherScript);
        const QString metadata = threeMails();

        // Here the folder is given only in the input's FolderID, so uploads found in kFolder show
        // that the dispatcher read it from there.
        dispatch(c.mode, metadata, {{"FolderID", kFolder}});

        EXPECT_EQ(uploadsInto(kFolder).size(), 3);
        EXPECT_EQ(texts(results().value("SuccessfullyUplodedDocuments")).size(), 3);
        EXPECT_EQ(client.runs(), QStringList{kFolder});
        EXPECT_EQ(other.runs(), QStringList());
        EXPECT_FALSE(QFileInfo::exists(metadata));
    }
}

TEST_F(AutomationMailFiling, AFailedEmailIsRecordedAndNothingIsMarkedAsFiled)
{
    // The metadata stays while it names an export left to file: the refused one, not the missing one.
    const struct {
        const char* name;
        bool refuseFirstUpload;
        QString missing;
        bool metadataKept;
    } cases[] = {
        {"FirstRefusedByTheServer", true, QString(), true},
        {"MiddleWithoutItsFile", false, "two", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        const qsizetype shown = notifications->delivered().size();
        QFile::remove(successList());
        const RecordingScript client("CorvaneEmailFiling.scpt");
        const QString metadata = threeMails(c.missing);
        // With times set to 1 the server refuses just the first upload and takes the ones after
        // it.
        if (c.refuseFirstUpload) {
            ASSERT_TRUE(server.addFault(
                {{"path", "/folders/LIB!77/documents$"}, {"method", "POST"}, {"status", 403}, {"times", 1}}));
        }

        file(Mode::SaveOutlookMail, metadata);

        // The list holds "0" in both cases, although the first e-mail fails in one and the second
        // in the other, so the entry does not tell which e-mail failed.
        EXPECT_EQ(texts(results().value("failedDocuments")), QStringList{"0"});
        // The other e-mails do not appear as successes either: a single failure leaves this list
        // empty.
        EXPECT_EQ(texts(results().value("SuccessfullyUplodedDocuments")), QStringList());
        EXPECT_EQ(notices().mid(shown).filter("Failed to save email(s) |").size(), 1) << notices().mid(shown).join("\n").toStdString();
        EXPECT_FALSE(QFileInfo::exists(successList()));
        EXPECT_EQ(client.runs(), QStringList());
        // In the refused case one.eml is still waiting, so the metadata is needed for another try.
        // In the other case two.eml never existed and nothing is left to file, so the metadata
        // goes, together with its side file.
        EXPECT_EQ(QFileInfo::exists(metadata), c.metadataKept);
        EXPECT_EQ(QFileInfo::exists(sideFile()), c.metadataKept);
    }
}

TEST_F(AutomationMailFiling, ARefusedEmailStaysNamedByTheMetadataUntilASecondRunFilesIt)
{
    // Set up once before both runs, so the single entry expected at the end also proves that the
    // first run added none.
    const RecordingScript client("CorvaneEmailFiling.scpt");
    const QString metadata = threeMails();
    const QString refused = home() + "/handed-over/exports/two.eml";
    // skip lets the first upload through and times limits the refusal to one, so of the three
    // e-mails just the second, "two", is refused.
    ASSERT_TRUE(server.addFault(
        {{"path", "/folders/LIB!77/documents$"}, {"method", "POST"}, {"status", 403}, {"skip", 1}, {"times", 1}}));

    file(Mode::SaveOutlookMail, metadata);

    EXPECT_EQ(CorvaneTest::readBytes(refused), "Subject: two\r\n");
    EXPECT_FALSE(QFileInfo::exists(home() + "/handed-over/exports/one.eml"));
    EXPECT_FALSE(QFileInfo::exists(home() + "/handed-over/exports/three.eml"));
    // The metadata has been rewritten to the one record still to be filed. The empty second
    // element comes from the ";}" that ends the text, so the file keeps its form and can be read
    // again by the next run.
    EXPECT_EQ(AutomationFilingSupport::metadataRecords(metadata),
              (QStringList{record("Minutes", "two@example.invalid", refused), ""}));
    EXPECT_TRUE(QFileInfo::exists(sideFile()));
    EXPECT_EQ(client.runs(), QStringList());

    token = signIn();
    // Clears the requests the server has recorded, so that uploadsInto() counts the second run
    // alone.
    server.control("DELETE", "/_test/requests");
    file(Mode::SaveOutlookMail, metadata);

    const QList<QJsonObject> uploads = uploadsInto(kFolder);
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_TRUE(uploads.first().value("body").toString().contains("Subject: two")) << "the refused e-mail, once";
    EXPECT_EQ(texts(results().value("SuccessfullyUplodedDocuments")).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(refused));
    EXPECT_FALSE(QFileInfo::exists(metadata));
    EXPECT_FALSE(QFileInfo::exists(sideFile()));
    EXPECT_EQ(client.runs(), QStringList{kFolder});
}

TEST_F(AutomationMailFiling, WithoutMetadataNothingIsUploadedAndTheUserIsToldOfTheFailure)
{
    const RecordingScript client("CorvaneAppleEmailFiling.scpt");
    const qsizetype shown = notifications->delivered().size();

    file(Mode::SaveAppleMail, home() + "/handed-over/exports/none.txt");

    EXPECT_TRUE(uploadsInto(kFolder).isEmpty());
    // A missing key would read as an empty list too, but results() fails the test if no result
    // file was written, so the run must have left one.
    EXPECT_EQ(texts(results().value("failedDocuments")), QStringList());
    EXPECT_EQ(texts(results().value("SuccessfullyUplodedDocuments")), QStringList());
    EXPECT_EQ(notices().mid(shown).filter("Failed to save email(s) |").size(), 1) << notices().mid(shown).join("\n").toStdString();
    EXPECT_TRUE(notices().mid(shown).filter("Successfully saved").isEmpty()) << notices().mid(shown).join("\n").toStdString();
    EXPECT_EQ(client.runs(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(successList()));
}

TEST_F(AutomationMailFiling, FieldValuesKeepTheRecordOrderAndAnEmptyTextForAMissingKey)
{
    const QList<QMap<QString, QString>> records{{{"attachmentName", "a"}}, {{"DocumentID", "LIB!9.1"}}};
    // The result has one entry per record, so positions stay aligned: the first record has no
    // DocumentID and gives "", the second gives LIB!9.1.
    EXPECT_EQ(automation.getListOfAttachmentsName(records, "DocumentID"), (QStringList{"", "LIB!9.1"}));
    EXPECT_EQ(automation.getListOfAttachmentsName({}, "DocumentID"), QStringList());
}

}  // namespace
