/*
 * Drives the dispatcher with argument lists as a calling program would pass them, and checks which
 * driver ran and what it recorded. Arguments go through redirect together with a mode: entry one
 * selects an action step, and the mode step follows it, so a run is judged by the result file, the
 * log, the server's requests and recording scripts that stand in for the real ones. Further values
 * come from the input file, which must be written before the run. Tests that loop over cases
 * remove old results and restore the starting state where the cases would otherwise affect each
 * other.
 */
#include "AutomationDriverFixture.h"

#include "Foundation/Constants.h"

#include <QJsonArray>

using namespace AutomationDriverFixture;

namespace {

// Differs from the server's stored versions, so finding it there proves that the handed-over file
// was uploaded.
const QByteArray kEdited = "Report with the user's edits\n";
// Fills entry zero, the program's own place, so that the action stands at entry one.
const QString kProgram = "corvane-integration";

class AutomationDispatcher : public AutomationDriverTest {
protected:
    void setRefreshFooter(bool on) { writeUserSettings({{"Refresh Footer", on}}); }
};

TEST_F(AutomationDispatcher, TheDocumentIdListLosesItsBracketsAndQuotesOnlyAtTheEnds)
{
    // The text is split at commas, and each id then loses blanks, brackets and quotes at its ends.
    // A quote inside an id stays, as in A!1"x.1. Empty parts are kept: ",," gives an empty id in
    // the middle, and "[]" gives one empty id rather than an empty list.
    const struct {
        QString text;
        QStringList ids;
    } cases[] = {
        {"[A!1.1, A!2.1]", {"A!1.1", "A!2.1"}},
        {"\"A!1.1\"", {"A!1.1"}},
        {"[\"A!1.1\"]", {"A!1.1"}},
        {"[\"A!1.1\", \"A!2.1\"]", {"A!1.1", "A!2.1"}},
        {"A!1\"x.1", {"A!1\"x.1"}},
        {"A!1.1,,A!2.1", {"A!1.1", "", "A!2.1"}},
        {" A!1.1 ,\nA!2.1\n", {"A!1.1", "A!2.1"}},
        {"[]", {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Automation::documentIDList(c.text), c.ids) << c.text.toStdString();
}

TEST_F(AutomationDispatcher, EachSaveModeRunsItsDriverAndRecordsTheServersAnswer)
{
    const struct {
        const char* name;
        Mode mode;
        // Entry three names the process that holds the document. The exact text "pdf" changes the
        // run: it selects the other document key and skips the close script, which "PDF" does not.
        QString entry3;
        QString closedAs;  // the process the close-document script gets; empty: not run
        // Expected to be version 3 of LIB!1234, which starts with two, except in the plain Save
        // mode, where the server picks a new id.
        QString newID;     // empty: a new document
    } cases[] = {
        {"new document", Mode::Save, "Word", "Word", ""},
        {"new version", Mode::SaveNewVersion, "PDF", "PDF", "LIB!1234.3"},
        {"new document mode saves a version", Mode::SaveNewDocument, "word", "word", "LIB!1234.3"},
        {"pdf version", Mode::SaveNewVersion, "pdf", "", "LIB!1234.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        QFile::remove(AutomationFiles::resultPath());
        // A pdf run takes its document from "PDFDocumentID"; the other key names one that is not there.
        const bool pdf = c.entry3 == "pdf";
        // LIB!9999.1 is put under the key that must not be read, so using the wrong one cannot end
        // in a new version of LIB!1234.
        writeInput({{"FolderID", "LIB!77"}, {"Filename", "Minutes"},
                    {"DocumentID", pdf ? "LIB!9999.1" : Source}, {"PDFDocumentID", pdf ? Source : "LIB!9999.1"}});
        // The recording script has to be in place before the run, since the dispatcher calls it
        // during the run.
        const CorvaneTest::MailScript closer = recordingScript(".closedocument.scpt");
        const QString file = handedOver(".corvCopy_" + SourceName, kEdited);
        const QString action = rawValue(c.mode);

        // The entries are program, action, file to upload, process and the user's local copy. The
        // action text and the mode passed beside it name the same step here.
        redirect({kProgram, action, file, c.entry3, localCopy}, c.mode, file);

        const QVariantMap written = result();
        EXPECT_EQ(written.value("Status"), "YES") << written.value("Message").toString().toStdString();
        EXPECT_EQ(written.value("FilePath"), file);
        EXPECT_EQ(written.value("FailedCheckinDocList"), QVariantList{QVariantMap()});
        const QString newID = written.value("NewDocumentID").toString();
        if (c.newID.isEmpty()) {
            // Has to stop the test on an unusable id, because the server is asked for that
            // document next.
            ASSERT_TRUE(newID.startsWith("LIB!")) << newID.toStdString();
            const QString document = newID.section('.', 0, 0);
            EXPECT_EQ(versionContent(document, 1), kEdited);
            const QJsonObject first = onServer(document).value("versions").toArray().at(0).toObject();
            // The new document is named after "Filename" of the input, not after the handed-over
            // file.
            EXPECT_EQ(first.value("name").toString(), "Minutes");
        } else {
            EXPECT_EQ(newID, c.newID);
            EXPECT_EQ(versionContent("LIB!1234", 3), kEdited);
        }
        EXPECT_EQ(closer.ran(), !c.closedAs.isEmpty());
        // The script gets the process name just as it was passed, "word" staying in lower case,
        // followed by the action.
        EXPECT_EQ(closer.arguments(), (c.closedAs.isEmpty() ? QStringList() : QStringList{c.closedAs, action}));
    }
}

TEST_F(AutomationDispatcher, TheFooterIsClearedOrRefreshedForWordOnlyWhileTheSettingIsOn)
{
    // A new document has its footer cleared and a new version has it inserted. The process is
    // matched without regard to case, so "WORD" counts, while Excel or a switched-off setting
    // leaves the script alone.
    const struct {
        bool refreshFooter;
        Mode mode;
        QString process;
        QStringList footer;  // empty: the script did not run
    } cases[] = {
        {true, Mode::Save, "word", {"Clear"}},
        {true, Mode::SaveNewVersion, "WORD", {"Insert"}},
        {true, Mode::SaveNewVersion, "Excel", {}},
        {false, Mode::Save, "Word", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.mode).toStdString() + " " + c.process.toStdString());
        startOver();
        // Set in each round after startOver, because the cases differ in it.
        setRefreshFooter(c.refreshFooter);
        writeInput({{"FolderID", "LIB!77"}, {"Filename", "Minutes"}, {"DocumentID", Source}});
        const CorvaneTest::MailScript footer = recordingScript("insert.scpt");
        const QString file = handedOver(".corvCopy_" + SourceName, kEdited);

        redirect({kProgram, rawValue(c.mode), file, c.process, localCopy}, c.mode, file);

        EXPECT_EQ(footer.ran(), !c.footer.isEmpty());
        EXPECT_EQ(footer.arguments(), c.footer);
    }
    // The setting is written to the user's settings, so it is switched off again at the end. The
    // checks in the loop do not leave the test early, so this line is reached.
    setRefreshFooter(false);
}

TEST_F(AutomationDispatcher, TwoUploadsGiveTwoRecordsInRunOrder)
{
    // The input stays the same for both runs; the second upload must append its record and not
    // replace the first.
    writeInput({{"FolderID", "LIB!77"}, {"doc_profile", QVariantMap{{"name", "Minutes"}, {"extension", "txt"}}}});
    const QString first = handedOver("First.txt", "first\n");
    const QString second = handedOver("Second.txt", "second\n");

    redirect({kProgram, "UploadDocuments", first, "Finder"}, Mode::UploadDocuments, first);
    redirect({kProgram, "UploadDocuments", second, "Finder"}, Mode::UploadDocuments, second);

    const QVariantList uploads = result().value("uploadDocuments").toList();
    ASSERT_EQ(uploads.size(), 2);
    // The position in the list is checked as well as the content: the record of the first run
    // comes first.
    EXPECT_EQ(uploads.at(0).toMap().value("FilePath"), first);
    EXPECT_EQ(uploads.at(1).toMap().value("FilePath"), second);
    for (const QVariant& upload : uploads) {
        EXPECT_EQ(upload.toMap().value("Status"), "YES");
        EXPECT_TRUE(upload.toMap().value("DocId").toString().startsWith("LIB!"));
    }
    // The action step has already done the upload when the mode step finds no driver for this mode
    // and says so in the log. A mode step that knew it would file the document twice.
    EXPECT_TRUE(CorvaneTest::loggedContent(logFolder()).contains("##AT: unknown mode UploadDocuments"));
}

TEST_F(AutomationDispatcher, AFailedUploadRecordsNoAndKeepsTheFile)
{
    writeInput({{"FolderID", "LIB!77"}});
    // The pattern matches an upload into any folder, so the refusal does not depend on the input's
    // folder.
    server.addFault({{"path", "/folders/.*/documents$"}, {"method", "POST"}, {"status", 500}});
    const QString file = handedOver("Notes.txt", "minutes\n");

    redirect({kProgram, "UploadDocuments", file, "Finder"}, Mode::UploadDocuments, file);

    const QVariantList uploads = result().value("uploadDocuments").toList();
    // A failed upload leaves a record too, so the caller can tell it from an upload that never
    // ran.
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads.at(0).toMap().value("Status"), "NO");
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(AutomationDispatcher, AFailedSaveRecordsTheEnginesMessageAndKeepsTheUploadFile)
{
    writeInput({{"FolderID", "LIB!77"}, {"Filename", "Minutes"}, {"DocumentID", Source}});
    // Only the upload of a version is refused; other requests still reach the server normally.
    server.addFault({{"path", "/versions$"}, {"method", "POST"}, {"status", 500}});
    const QString file = handedOver(".corvCopy_" + SourceName, kEdited);

    redirect({kProgram, "SaveNewVersion", file, "Word", localCopy}, Mode::SaveNewVersion, file);

    const QVariantMap written = result();
    EXPECT_EQ(written.value("Status"), "NO");
    EXPECT_FALSE(written.value("Message").toString().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(file));
    // The user's edits exist in this file alone after the refusal, so its content is checked and
    // not just its presence.
    EXPECT_EQ(contentOf(file), kEdited);
}

TEST_F(AutomationDispatcher, TheActionStepMatchesEntryOneExactlyAndTheModeStepAlwaysFollows)
{
    // Wrong case, a leading blank and a trailing blank: none may be taken for the download action,
    // so entry one is neither trimmed nor folded.
    for (const QString& action : QStringList{"download", " Download", "Download "}) {
        SCOPED_TRACE(action.toStdString());
        QFile::remove(AutomationFiles::resultPath());

        redirect({kProgram, action, Source}, Mode::Open);

        EXPECT_FALSE(QFileInfo::exists(AutomationFiles::resultPath()));
    }
    // The log is not cleared between the rounds, so the three runs add up to three lines, one from
    // the mode step of each.
    EXPECT_EQ(CorvaneTest::loggedContent(logFolder()).count("##AT: unknown mode Open"), 3);
    EXPECT_TRUE(requests().isEmpty());
}

TEST_F(AutomationDispatcher, EachSendHandsBothDocumentsToTheMailProgramAndRecordsItsOutcome)
{
    // The size describer and the default mail client apply to the whole process; both are set back
    // at the end of the test.
    FileSizeDescriber::install(std::make_shared<CorvaneTest::ByteSizes>());
    Global::setDefaultMailClient(MailClient::AppleMail);
    // Gives the mail text a minimal template that holds nothing but the document list.
    ASSERT_TRUE(writeFile(Folders::scriptFolder() + "/share_document_tmpl.html", "{{ document.list }}"));
    const struct {
        QString action;
        QString mailAction;
        // Two documents give two links or two files; sending both gives 2 + 2 = 4.
        int files;
    } cases[] = {
        {"sendLink", "Send Link", 2},
        {"sendDocument", "Send Document", 2},
        {"sendBoth", "Send Both", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action.toStdString());
        token = signIn();
        QFile::remove(AutomationFiles::resultPath());
        const CorvaneTest::MailScript mail = recordingScript(".Mail.scpt");

        // The ids are passed as one text with brackets and quotes, as a script would write a list.
        // The action step does the sending, and Mode::Open adds no driver of its own.
        redirect({kProgram, c.action, "[\"LIB!1234.2\", \"LIB!4711.1\"]"}, Mode::Open);

        const QVariantMap written = result();
        EXPECT_EQ(written.value("Status").toString(), "YES") << written.value("Message").toString().toStdString();
        const QStringList arguments = mail.arguments();
        // Stops the test when the script got too few arguments, since the entries at 3 and 4 are
        // read next.
        ASSERT_GE(arguments.size(), 5);
        EXPECT_EQ(arguments.at(3), c.mailAction);
        EXPECT_EQ(arguments.at(4), QString::number(c.files));
    }
    FileSizeDescriber::install(nullptr);
    Global::setDefaultMailClient(MailClient::DefaultMailClient);
}

TEST_F(AutomationDispatcher, SelectAndSaveChecksItsInputInOrderBeforeTheDriverRuns)
{
    // A filed file leaves its folder: each case hands both over again.
    const auto handOverFiles = [] {
        return QStringList{handedOver("exports/one.pdf", "one\n"), handedOver("exports/two.pdf", "two\n")};
    };
    // The paths are taken once and used by all the cases; later calls write the same names again,
    // so they stay valid.
    const QStringList handed = handOverFiles();
    const QString& one = handed.at(0);
    const QString& two = handed.at(1);
    const QVariantList bothFiles{one, two};
    const QVariantMap folders{{"a", "LIB!77"}};
    // The order of the checks is files, button, then document or folder depending on the button,
    // and last the destination. A case with two faults shows it: a file list holding a number
    // together with the button 1 reports the files. The destination is asked for only with more
    // than one file, and it has to be a real truth value, neither the integer 1 nor the text
    // "YES".
    const struct {
        const char* name;
        QVariantMap input;
        // Also tells the checks below what to expect: a text means refused with a record, an empty
        // one means that the driver was reached.
        QString logLine;  // empty: the driver runs
        QString message;
        // Can be 0 although the driver ran: a button that is neither of the two passes the checks
        // and files nothing.
        int uploads;
    } cases[] = {
        {"no files", {{"ButtonAction", "NewDocument"}, {"FolderID", folders}},
         "AT:Invalid SelectedFiles is passed in python plist", Constants::invalidSelectedFiles(), 0},
        {"one file as a text", {{"SelectedFiles", one}, {"ButtonAction", "NewDocument"}, {"FolderID", folders}},
         "AT:Invalid SelectedFiles is passed in python plist", Constants::invalidSelectedFiles(), 0},
        {"a file list with a number", {{"SelectedFiles", QVariantList{one, 7}}, {"ButtonAction", 1}},
         "AT:Invalid SelectedFiles is passed in python plist", Constants::invalidSelectedFiles(), 0},
        {"no button", {{"SelectedFiles", QVariantList{one}}},
         "AT:Invalid ButtonAction is passed in python plist", Constants::invalidButtonAction(), 0},
        {"a number as the button", {{"SelectedFiles", QVariantList{one}}, {"ButtonAction", 1}},
         "AT:Invalid ButtonAction is passed in python plist", Constants::invalidButtonAction(), 0},
        {"new version without a document", {{"SelectedFiles", QVariantList{one}}, {"ButtonAction", "NewVersion"}, {"FolderID", folders}},
         "AT:Invalid DocumentID is passed in python plist", Constants::invalidDocumentID(), 0},
        {"new version with a numeric document", {{"SelectedFiles", QVariantList{one}}, {"ButtonAction", "NewVersion"}, {"DocumentID", 1234}},
         "AT:Invalid DocumentID is passed in python plist", Constants::invalidDocumentID(), 0},
        {"new document with a folder text", {{"SelectedFiles", QVariantList{one}}, {"ButtonAction", "NewDocument"}, {"FolderID", "LIB!77"}, {"DocumentID", Source}},
         "AT:Invalid folderID is passed in python plist", Constants::invalidFolderID(), 0},
        {"new document with a numeric folder", {{"SelectedFiles", QVariantList{one}}, {"ButtonAction", "NewDocument"}, {"FolderID", QVariantMap{{"a", 77}}}},
         "AT:Invalid folderID is passed in python plist", Constants::invalidFolderID(), 0},
        {"two files without a destination choice", {{"SelectedFiles", bothFiles}, {"ButtonAction", "NewDocument"}, {"FolderID", folders}},
         "AT:Invalid SameDestination is passed in python plist failed", Constants::invalidSameDestination(), 0},
        {"two files with the integer 1", {{"SelectedFiles", bothFiles}, {"ButtonAction", "NewDocument"}, {"FolderID", folders}, {"SameDestination", 1}},
         "AT:Invalid SameDestination is passed in python plist failed", Constants::invalidSameDestination(), 0},
        {"neither button reads no document or folder", {{"SelectedFiles", bothFiles}, {"ButtonAction", "newversion"}, {"SameDestination", "YES"}},
         "AT:Invalid SameDestination is passed in python plist failed", Constants::invalidSameDestination(), 0},
        {"one file needs no destination choice", {{"SelectedFiles", QVariantList{one}}, {"ButtonAction", "NewDocument"}, {"FolderID", folders}},
         "", "", 1},
        {"two files to one destination", {{"SelectedFiles", bothFiles}, {"ButtonAction", "NewDocument"}, {"FolderID", folders}, {"SameDestination", true}},
         "", "", 2},
        {"neither button", {{"SelectedFiles", bothFiles}, {"ButtonAction", "newdocument"}, {"SameDestination", false}},
         "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        QFile::remove(AutomationFiles::resultPath());
        writeInput(c.input);
        handOverFiles();
        // Written anew for each case, because a run that reaches the driver removes it.
        const QString metadata = handedOver("exports/metadata.txt", "{attachment=x;}");

        redirect({kProgram, "SelectandSaveAttachments", metadata}, Mode::SelectandSaveAttachments, metadata);

        // Every folder map that is accepted points to LIB!77, so counting the uploads into this
        // folder is enough.
        EXPECT_EQ(uploadsInto("LIB!77").size(), c.uploads);
        // The driver removes the metadata before anything else.
        EXPECT_EQ(QFileInfo::exists(metadata), !c.logLine.isEmpty());
        if (!c.logLine.isEmpty()) {
            const QVariantMap written = result();
            EXPECT_EQ(written.value("Status"), "NO");
            EXPECT_EQ(written.value("Message"), c.message);
            // A refusal over the input concerns no particular file, so the record must carry no
            // path.
            EXPECT_FALSE(written.contains("FilePath"));
            EXPECT_TRUE(CorvaneTest::loggedContent(logFolder()).contains(c.logLine.toUtf8()));
        }
    }
}

TEST_F(AutomationDispatcher, AFilingModeWithoutAReadableInputEndsWithoutARecord)
{
    const Mode modes[] = {Mode::SaveOutlookMail, Mode::SaveAppleMail, Mode::SaveAttachments,
                          Mode::SelectandSaveAttachments};
    const struct {
        const char* name;
        // The array is a readable plist and even holds the switch's texts, but it is not a
        // dictionary, so it must count as no input.
        std::optional<QVariant> root;  // none: no input plist
    } inputs[] = {{"missing", std::nullopt}, {"an array", QVariantList{"isAutomation", "YES"}}};
    for (const Mode mode : modes) {
        for (const auto& input : inputs) {
            SCOPED_TRACE(rawValue(mode).toStdString() + " " + input.name);
            // Removed for both kinds, so the missing case does not find the input of an earlier
            // round or of the set-up.
            QFile::remove(AutomationFiles::inputPath());
            if (input.root)
                AutomationFiles::writeXml(AutomationFiles::inputPath(), *input.root);
            const QString metadata = handedOver("exports/metadata.txt", "{attachment=x;}");

            redirect({kProgram, rawValue(mode), metadata}, mode, metadata);

            EXPECT_FALSE(QFileInfo::exists(AutomationFiles::resultPath()));
            // The metadata has to survive, since it is the only list of what is still to be filed.
            EXPECT_TRUE(QFileInfo::exists(metadata));
        }
    }
    // Covers all eight runs, four modes with two inputs each, because the log is not cleared in
    // between.
    EXPECT_TRUE(requests().isEmpty());
}

TEST_F(AutomationDispatcher, NoRunPutsTheSessionsSecretsIntoTheResultOrTheLog)
{
    writeInput({{"FolderID", "LIB!77"}, {"Filename", "Minutes"}, {"DocumentID", Source}});
    const QString file = handedOver(".corvCopy_" + SourceName, kEdited);

    // Two different save modes are run, so that the output searched below comes from more than one
    // driver.
    redirect({kProgram, "SaveNewVersion", file, "Word", localCopy}, Mode::SaveNewVersion, file);
    redirect({kProgram, "Save", file, "Word"}, Mode::Save, file);

    // An empty token would be found in any text, so the search below says something only with a
    // real one.
    ASSERT_FALSE(token.isEmpty());
    // Proves that the dispatcher's arguments did reach the log; otherwise the token could be
    // absent merely because nothing was logged.
    ASSERT_TRUE(CorvaneTest::loggedContent(logFolder()).contains("##AT: redirectHooks: arg:"));
    EXPECT_FALSE(writtenOutput().contains(token.toUtf8()));
}

}  // namespace
