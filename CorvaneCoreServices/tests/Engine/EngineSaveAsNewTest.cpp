/*
 * Tests the ways in which a checked-out document or a handed-over file is sent to the server as
 * something new: as a new version, as a new document in another folder or library, as a PDF of
 * either kind, or as a plain upload. Each test calls the engine against a test server and then
 * compares the server's documents and check-outs with the local rows, files and notices. A plain
 * save releases the source and opens the new item in its place, while a PDF leaves the source
 * checked out. A failed upload must lose nothing: files, rows and check-outs stay for another
 * attempt.
 */
#include "EngineSaveFixture.h"

#include "AutomationSwitches/Automation.h"
#include "Platform/PropertyList.h"

#include <QJsonDocument>

using namespace EngineSaveFixture;

namespace {

const QByteArray kEdited = "Report with the user's edits\n";
const QByteArray kPdf = "%PDF-1.4 the report as PDF\n";

// Holds just the name and the extension. The tests pass other names beside it to see that the
// notices use this one.
DocumentProfile profileNamed(const QString& name, const QString& extension)
{
    return {{"doc_profile", QJsonObject{{"name", name}, {"extension", extension}}}};
}

// ---- A checked-out copy saved as a new version and checked out in its place ----

class EngineSaveNewVersion : public EngineSaveTest {
protected:
    CheckedOutNewVersion save()
    {
        // EXPECT and not ASSERT, since a method that returns a value cannot contain a fatal
        // assertion.
        EXPECT_TRUE(writeFile(localCopy, kEdited));
        return call([this] { return engine.saveNewversionDocument(Source, localCopy); });
    }
};

TEST_F(EngineSaveNewVersion, TheNewVersionIsCheckedOutInPlaceOfTheOld)
{
    // Taken before the save, while the copy it belongs to still exists.
    const QString oldSideFile = sideFileOf(localCopy);

    const CheckedOutNewVersion saved = save();

    ASSERT_TRUE(saved.status) << saved.errorDescription.toStdString();
    EXPECT_EQ(saved.newVersionDocID, "LIB!1234.3");
    // The file name carries the document number and version, so version 3 gets a path of its own
    // beside the version 2 copy until that one is removed.
    EXPECT_EQ(saved.filePath, checkoutFolder() + "Report (1234.v3).docx");
    EXPECT_EQ(contentOf(saved.filePath), kEdited);
    EXPECT_EQ(versionContent("LIB!1234", 3), kEdited);
    // Still checked out to the user although the old lock was deleted, because the new version was
    // locked afterwards.
    EXPECT_EQ(onServer("LIB!1234").value("checked_out_by").toString(), "JDOE");
    // One row and no more may point at the new file, otherwise a later look-up by path could find
    // the wrong document.
    EXPECT_EQ(rowsPointingAt(saved.filePath), QStringList{"LIB!1234.3"});
    EXPECT_EQ(row("LIB!1234.3", PersistentAttribute::lastaction).toString(), "CHECKOUT");
    // The old version's copy, side file and row are gone with its check-out.
    EXPECT_FALSE(tracked(Source));
    EXPECT_FALSE(QFileInfo::exists(localCopy));
    EXPECT_FALSE(QFileInfo::exists(oldSideFile));
    EXPECT_TRUE(documentCalls().contains("DELETE LIB!1234.2/lock"));
}

TEST_F(EngineSaveNewVersion, AFailedReleaseKeepsTheOldCopyAndItsFailure)
{
    // Only the DELETE of the lock is refused. The upload and the locking POST are not touched by
    // this fault.
    server.addFault({{"path", "/lock$"}, {"method", "DELETE"}, {"status", 500}});

    const CheckedOutNewVersion saved = save();

    EXPECT_FALSE(saved.status);
    // Without the release there is no new copy to work on, so the result names no path and the
    // user goes on with the old copy, whose row shows the failure.
    EXPECT_TRUE(saved.filePath.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(localCopy));
    EXPECT_TRUE(QFileInfo::exists(sideFileOf(localCopy)));
    EXPECT_TRUE(tracked(Source));
    EXPECT_EQ(row(Source, PersistentAttribute::currentstatus).toString(), "Temporary failure");
    EXPECT_FALSE(tracked("LIB!1234.3"));
}

// ---- A copy of a checked-out document saved as a new document into another library ----

// The default data set with an ARCHIVE document that has the source's number,
// checked out to the user as well, so a source named after the target library would hit it.
CorvaneTest::TestServerFixture::Options archiveDataSet()
{
    QFile defaults(CorvaneTest::TestServerFixture::defaultDataSet());
    EXPECT_TRUE(defaults.open(QIODevice::ReadOnly));
    QJsonObject data = QJsonDocument::fromJson(defaults.readAll()).object();
    QJsonArray documents = data.value("documents").toArray();
    const QJsonObject version{{"name", "Ledger"}, {"extension", "docx"}, {"edit_date", "2020-01-01T00:00:00Z"},
                              {"content", "Archived ledger\n"}, {"profile", QJsonObject{{"author", "JDOE"}}}};
    // The same version is listed twice, so that ARCHIVE!1234 has a version 2 like the source
    // LIB!1234.2. A wrongly built ARCHIVE!1234.2 would then be a real, checked-out document, and a
    // release sent to it would show. The next free number in this library is 1235, which the tests
    // expect for the new document.
    documents.append(QJsonObject{{"id", "ARCHIVE!1234"}, {"folder", "ARCHIVE!1"}, {"access", "full_access"},
                                 {"checked_out_by", "JDOE"}, {"versions", QJsonArray{version, version}}});
    data.insert("documents", documents);
    const QString path = home() + "/archive-data-set.json";
    EXPECT_TRUE(writeFile(path, QJsonDocument(data).toJson()));
    return {path, {}};
}

class EngineSaveAsNewDocument : public EngineSaveTest {
protected:
    // The argument is evaluated before the base class is constructed, so archiveDataSet must not
    // depend on a member of the fixture.
    EngineSaveAsNewDocument() : EngineSaveTest(archiveDataSet()) {}

    SavedAsNewDocument saveInto(const QString& folder, const QString& file, bool pdf)
    {
        // The order matters, as the engine gets these as launch arguments: program, action,
        // handed-over file, kind, and the path of the checked-out copy from which the source is
        // found.
        const QStringList arguments{"corvane-integration", "SaveAsNew", file, pdf ? "PDF" : "", localCopy};
        // suffix() takes what follows the last dot, so "Report (1234.v2).pdf" gives "pdf" in spite
        // of the dot inside the brackets.
        const QString extension = QFileInfo(file).suffix();
        return call([&] {
            return engine.saveAsNewDocOrPDFAction(arguments, file, QString(), folder, "Report copy", pdf,
                                                  profileNamed("Report copy", extension), "Report copy." + extension);
        });
    }

    bool anyRequestOnTheArchiveNamesake() const
    {
        // Matches the exclamation mark plain or encoded. The new document ARCHIVE!1235 and the
        // folder ARCHIVE!1 do not match, so their requests are not counted.
        const QRegularExpression namesake("ARCHIVE(!|%21)1234");
        return !pathsOfRequests().filter(namesake).isEmpty();
    }
};

TEST_F(EngineSaveAsNewDocument, TheSourceFoundByItsCopyIsReleasedAndTheNewDocumentOpened)
{
    const QString file = handedOver(SourceName, kEdited);
    const QString sideFile = sideFileOf(localCopy);

    const SavedAsNewDocument saved = saveInto("ARCHIVE!1", file, false);

    ASSERT_TRUE(saved.status) << saved.errorDescription.toStdString();
    EXPECT_EQ(saved.checkInDocID, "ARCHIVE!1235.1");
    EXPECT_EQ(versionContent("ARCHIVE!1235", 1), kEdited);
    // An empty name means that nobody has the source checked out any more.
    EXPECT_EQ(onServer("LIB!1234").value("checked_out_by").toString(), "");
    EXPECT_FALSE(anyRequestOnTheArchiveNamesake()) << pathsOfRequests().join("\n").toStdString();
    // The document with the same number in the target library keeps its check-out, so the source
    // was not looked for there.
    EXPECT_EQ(onServer("ARCHIVE!1234").value("checked_out_by").toString(), "JDOE");
    // Opened through the decision: checked out, recorded, handed to the watcher, no question asked.
    EXPECT_EQ(onServer("ARCHIVE!1235").value("checked_out_by").toString(), "JDOE");
    EXPECT_TRUE(tracked("ARCHIVE!1235.1"));
    EXPECT_TRUE(alerts->shown().isEmpty());
    // The notice about opening is expected in this set-up. The check-out and the row of the new
    // document stand all the same.
    EXPECT_EQ(notices().filter("Unable to open the document.|Report copy (1235.v1).docx").size(), 1)
        << notices().join("\n").toStdString();
    // The source's copy, side file and row went with its check-out; so did the handed-over file.
    EXPECT_FALSE(QFileInfo::exists(localCopy));
    EXPECT_FALSE(QFileInfo::exists(sideFile));
    EXPECT_FALSE(tracked(Source));
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(EngineSaveAsNewDocument, TheSourceComesFromTheRowElseTheSideFileElseNowhere)
{
    const struct {
        const char* name;
        bool keepRow;
        bool keepSideFile;
        // Without the row the side file is enough to find the source and release it. With neither,
        // the new document is still created, but the source stays checked out to JDOE and no
        // request may name LIB!1234.2.
        bool released;
    } cases[] = {{"Row", true, true, true}, {"SideFile", false, true, true}, {"Neither", false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case removes or releases something, so each begins again with a fresh check-out.
        startOver();
        const QString sideFile = sideFileOf(localCopy);
        if (!c.keepRow)
            PersistentController::deleteRecord(Source);
        if (!c.keepSideFile)
            QFile::remove(sideFile);

        ASSERT_TRUE(saveInto("ARCHIVE!1", handedOver(SourceName, kEdited), false).status);

        EXPECT_EQ(onServer("LIB!1234").value("checked_out_by").toString(), c.released ? "" : "JDOE");
        // Checked in both directions: a released source must have been addressed, and an unknown
        // one must not have been.
        EXPECT_EQ(documentCalls().filter("LIB!1234.2").isEmpty(), !c.released) << documentCalls().join("\n").toStdString();
        EXPECT_FALSE(anyRequestOnTheArchiveNamesake());
    }
}

TEST_F(EngineSaveAsNewDocument, ThePdfVariantLeavesTheSourceCheckedOut)
{
    const QString pdf = handedOver("Report (1234.v2).pdf", kPdf);

    const SavedAsNewDocument saved = saveInto("ARCHIVE!1", pdf, true);

    ASSERT_TRUE(saved.status) << saved.errorDescription.toStdString();
    EXPECT_EQ(versionContent("ARCHIVE!1235", 1), kPdf);
    EXPECT_EQ(onServer("LIB!1234").value("checked_out_by").toString(), "JDOE");
    // Not one request may concern the source, not even a query, because a PDF is only an export of
    // it and its edits still wait for their own check-in.
    EXPECT_TRUE(documentCalls().filter("LIB!1234.2").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_TRUE(QFileInfo::exists(localCopy));
    EXPECT_TRUE(QFileInfo::exists(sideFileOf(localCopy)));
    EXPECT_TRUE(tracked(Source));
    // The new PDF is not checked out for editing, so it gets no row. Only the handed-over PDF is
    // removed.
    EXPECT_FALSE(tracked("ARCHIVE!1235.1"));
    EXPECT_EQ(notices().filter("Report copy.pdf|Successfully created new PDF").size(), 1)
        << notices().join("\n").toStdString();
}

TEST_F(EngineSaveAsNewDocument, AFailedUploadKeepsEveryFile)
{
    // Matches the POST that creates a document in a folder, so the save fails before anything
    // could be released.
    server.addFault({{"path", "/folders/.*/documents$"}, {"method", "POST"}, {"status", 500}});
    const QString file = handedOver(SourceName, kEdited);

    EXPECT_FALSE(saveInto("ARCHIVE!1", file, false).status);

    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo::exists(localCopy));
    EXPECT_TRUE(tracked(Source));
    EXPECT_EQ(onServer("LIB!1234").value("checked_out_by").toString(), "JDOE");
}

TEST_F(EngineSaveAsNewDocument, TooFewLaunchArgumentsRemoveNoHandedOverFile)
{
    const QString file = handedOver("Notes.docx", kEdited);
    const QString other = handedOver("Other.docx", kEdited);

    // The list ends after the second argument, so it names neither a handed-over file nor a
    // checked-out copy. The file to upload is passed separately, and the save succeeds. The one
    // path in the list must not be taken for a file to clean up, and no source can be found to
    // release.
    const SavedAsNewDocument saved = call([&] {
        return engine.saveAsNewDocOrPDFAction({"corvane-integration", other}, file, QString(), "ARCHIVE!1", "Notes",
                                              true, profileNamed("Notes", "docx"), "Notes.docx");
    });

    ASSERT_TRUE(saved.status) << saved.errorDescription.toStdString();
    EXPECT_TRUE(QFileInfo::exists(other));
    EXPECT_TRUE(tracked(Source));
}

// ---- A file saved as a new version of the checked-out document ----

class EngineSaveAsNewVersion : public EngineSaveTest {
protected:
    // The file the application handed over, described by the name the user saved it under.
    SavedAsNewVersion saveVersion(const QString& file, const QString& description, bool pdf)
    {
        // The empty braces stand where the launch arguments would go. The source is named by its
        // id here, so it need not be found through them.
        return call([&] { return engine.saveNewVersionOrPDFVersion(Source, pdf, {}, description, localCopy, file); });
    }

    // An empty list means that the engine did not ask the server to revoke the sign-in, which
    // other programs may be using too.
    QStringList revocations() const { return pathsOfRequests().filter(QRegularExpression("revoke")); }

    // The file saved as a new document of LIB!77, named by the dialog "Report copy".
    SavedAsNewDocument saveAsNewDocument(const QString& file, bool pdf)
    {
        // The kind is written "pdf" or "Word" here and "PDF" or empty in the class above, so the
        // tests cover these different forms.
        const QStringList arguments{"corvane-integration", "SaveAsNew", file, pdf ? "pdf" : "Word", localCopy};
        const QString extension = QFileInfo(file).suffix();
        return call([&] {
            return engine.saveAsNewDocOrPDFAction(arguments, file, QString(), "LIB!77", "Report copy", pdf,
                                                  profileNamed("Report copy", extension), "Report copy." + extension);
        });
    }
};

TEST_F(EngineSaveAsNewVersion, APdfVersionLeavesTheCheckedOutOriginalForItsCheckIn)
{
    const QString pdf = handedOver("Report (copy).pdf", kPdf);

    const SavedAsNewVersion saved = saveVersion(pdf, "Report (copy).pdf", true);

    ASSERT_TRUE(saved.status) << saved.message.toStdString();
    EXPECT_EQ(saved.newVersionDocID, "LIB!1234.3");
    EXPECT_EQ(versionContent("LIB!1234", 3), kPdf);
    EXPECT_FALSE(QFileInfo::exists(pdf));
    // The checked-out copy still has the content of version 2: the PDF became version 3 without
    // touching it.
    EXPECT_EQ(contentOf(localCopy), "Report version 2\n");
    EXPECT_TRUE(QFileInfo::exists(sideFileOf(localCopy)));
    EXPECT_TRUE(tracked(Source));
    // The row records the action but still belongs to version 2, because the PDF does not take
    // over the check-out.
    EXPECT_EQ(row(Source, PersistentAttribute::lastaction).toString(), "saveasnewpdfversion");
    // The notice says "Report.pdf" although the file was handed over as "Report (copy).pdf".
    EXPECT_EQ(notices().filter("Successfully created new version PDF file|Report.pdf").size(), 1)
        << notices().join("\n").toStdString();
    EXPECT_TRUE(revocations().isEmpty());

    // The session goes on: the original's own check-in ends the check-out.
    const EngineStatus checkedIn = call([this] { return engine.checkInDocument(Source, localCopy); });

    // Proves that the PDF version left the row, the copy and the check-out in a state that a
    // normal check-in can still finish.
    EXPECT_TRUE(checkedIn.status) << checkedIn.message.toStdString();
    EXPECT_FALSE(tracked(Source));
    EXPECT_EQ(onServer("LIB!1234").value("checked_out_by").toString(), "");
}

TEST_F(EngineSaveAsNewVersion, APlainVersionReplacesTheCheckedOutCopy)
{
    const QString temporary = handedOver(".corvCopy_" + SourceName, kEdited);
    // Kept from before the save, because afterwards the copy it is derived from is gone.
    const QString sideFile = sideFileOf(localCopy);

    const SavedAsNewVersion saved = saveVersion(temporary, SourceName, false);

    ASSERT_TRUE(saved.status) << saved.message.toStdString();
    EXPECT_EQ(saved.newVersionDocID, "LIB!1234.3");
    EXPECT_EQ(versionContent("LIB!1234", 3), kEdited);
    EXPECT_FALSE(QFileInfo::exists(localCopy));
    EXPECT_FALSE(QFileInfo::exists(sideFile));
    EXPECT_FALSE(QFileInfo::exists(temporary));
    EXPECT_FALSE(tracked(Source));
    // Released, then opened: the new version is checked out and recorded.
    EXPECT_TRUE(documentCalls().contains("DELETE LIB!1234.2/lock"));
    // The server keeps one check-out for the whole document and not one for each version, so the
    // lock of version 2 has to go before version 3 can be checked out. The path is read from the
    // new row, which shows that the row and the file agree.
    const QString newCopy = row("LIB!1234.3", PersistentAttribute::fullfilepath).toString();
    EXPECT_EQ(newCopy.toStdString(), (checkoutFolder() + "Report (1234.v3).docx").toStdString());
    EXPECT_EQ(contentOf(newCopy), kEdited);
    EXPECT_EQ(onServer("LIB!1234").value("checked_out_by").toString(), "JDOE");
    EXPECT_TRUE(revocations().isEmpty());
}

// The integration application hands over the copy it made of the document, and
// the dialog's reply names no profile: the version is named after the file the
// copy was made of.
TEST_F(EngineSaveAsNewVersion, AVersionOfTheIntegrationApplicationsCopyIsNamedWithoutTheCopysPrefix)
{
    const QString copy = handedOver(".corvCopy__754885453_Meeting notes.docx", kEdited);

    // The null description leaves only the file name to go by. ".corvCopy__754885453_Meeting
    // notes.docx" must become "Meeting notes", without the prefix, the number and the extension.
    const SavedAsNewVersion saved = saveVersion(copy, QString(), false);

    ASSERT_TRUE(saved.status) << saved.message.toStdString();
    const QJsonArray versions = onServer("LIB!1234").value("versions").toArray();
    // Stops here if the version is missing, because the next line reads index 2, which is the
    // third version.
    ASSERT_EQ(versions.size(), 3);
    EXPECT_EQ(versions.at(2).toObject().value("name").toString().toStdString(), "Meeting notes");
    EXPECT_EQ(versionContent("LIB!1234", 3), kEdited);
}

TEST_F(EngineSaveAsNewVersion, AFailedUploadKeepsBothFilesAndTheSession)
{
    server.addFault({{"path", "/versions$"}, {"method", "POST"}, {"status", 500}});
    const QString temporary = handedOver(".corvCopy_" + SourceName, kEdited);

    const SavedAsNewVersion saved = saveVersion(temporary, SourceName, false);

    EXPECT_FALSE(saved.status);
    EXPECT_FALSE(saved.message.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(localCopy));
    EXPECT_TRUE(QFileInfo::exists(temporary));
    EXPECT_TRUE(tracked(Source));
    // The row keeps the state it was given before the upload began, although the upload failed.
    EXPECT_EQ(row(Source, PersistentAttribute::currentstate).toString(), "uploadingAsNewDocument");
    EXPECT_TRUE(revocations().isEmpty());
    // A request with the shared sign-in still succeeds, so the failed upload did not sign the user
    // out.
    EXPECT_EQ(statusOfAnotherProgramsRequest(), 200);
}

// Every road that sends a file as something new tells a refusal the same way:
// the name the user knows the file by, and the action that failed with the server's words.
TEST_F(EngineSaveAsNewVersion, ARefusalIsToldUnderTheFilesNameWithTheServersWords)
{
    // The save is a function and not a finished result, so it runs only after the case has started
    // over and set its fault. The handed-over file is created inside it and is therefore new for
    // each case.
    const struct {
        const char* name;
        QString refusedPath;
        std::function<bool()> save;
        QString notice;
    } cases[] = {
        {"NewDocument", "/folders/.*/documents$",
         [&] { return saveAsNewDocument(handedOver(SourceName, kEdited), false).status; },
         "Report copy.docx|Save as new document failed-HTTP 403 Forbidden"},
        {"NewPdfDocument", "/folders/.*/documents$",
         [&] { return saveAsNewDocument(handedOver("Report (1234.v2).pdf", kPdf), true).status; },
         "Report copy.pdf|Save as new document failed-HTTP 403 Forbidden"},
        {"NewVersion", "/versions$",
         [&] { return saveVersion(handedOver(".corvCopy_" + SourceName, kEdited), SourceName, false).status; },
         SourceName + "|Save as new version document failed-HTTP 403 Forbidden"},
        {"NewPdfVersion", "/versions$",
         [&] { return saveVersion(handedOver("Report (copy).pdf", kPdf), "Report (copy).pdf", true).status; },
         "Report.pdf|Save document as new pdf version failed-HTTP 403 Forbidden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        // If the server did not accept the fault, the upload would go through and the case would
        // prove nothing, so the test ends here.
        ASSERT_TRUE(server.addFault({{"path", c.refusedPath}, {"method", "POST"}, {"status", 403}}));
        const qsizetype before = notices().size();
        // Read after the fresh check-out and before the save, to be compared with the status after
        // the refusal.
        const QString status = row(Source, PersistentAttribute::currentstatus).toString();

        EXPECT_FALSE(c.save());

        // The notices are joined and compared as one text, so a second notice for the same refusal
        // would fail as well. The part before the bar is the file's name, the rest is the failed
        // action with the server's answer.
        EXPECT_EQ(notices().mid(before).join('\n').toStdString(), c.notice.toStdString());
        // The checked-out document keeps its status: its copy still waits for its own check-in.
        EXPECT_EQ(row(Source, PersistentAttribute::currentstatus).toString().toStdString(), status.toStdString());
        EXPECT_TRUE(QFileInfo::exists(localCopy));
        // The user stays signed in for the other programs of the suite.
        EXPECT_EQ(statusOfAnotherProgramsRequest(), 200);
    }
}

// ---- A plain upload as a new document ----

class EngineSaveUpload : public EngineSaveTest {
protected:
    SavedAsNewDocument upload(const QString& file)
    {
        return call([&] {
            // Three names compete here, and the notice "Minutes.txt" shows that the profile's name
            // and extension win over "Notes.txt" and "ignored.txt". The false at the end asks for
            // no notifications.
            return engine.uploadDocument(file, "LIB!77", "Notes.txt", "ignored.txt", profileNamed("Minutes", "txt"),
                                         false);
        });
    }

    void switchComponentTestingOn()
    {
        // Creates the folder first, since writing the property list needs it to exist.
        QDir().mkpath(Automation::automationDataFolder());
        ASSERT_EQ(PropertyList::writeXmlFile(Automation::automationDataFolder() + Automation::InputPlistName,
                                             QVariantMap{{"isComponentTesting", "YES"}}),
                  "");
    }
};

TEST_F(EngineSaveUpload, ASuccessIsNotifiedEvenWithoutNotificationsAndRemovesTheFile)
{
    const QString file = handedOver("Notes.txt", "minutes\n");

    const SavedAsNewDocument uploaded = upload(file);

    ASSERT_TRUE(uploaded.status) << uploaded.errorDescription.toStdString();
    // Only the library is checked, because the test does not fix the number the server gives out.
    EXPECT_TRUE(uploaded.checkInDocID.startsWith("LIB!"));
    EXPECT_EQ(notices(), QStringList{"Minutes.txt|Successfully uploaded document"});
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(EngineSaveUpload, TheFileStaysUnderComponentTestingAndAfterAFailure)
{
    const QString file = handedOver("Notes.txt", "minutes\n");
    switchComponentTestingOn();

    // Under component testing the file stays even after a success, so the same file can be
    // uploaded again below.
    ASSERT_TRUE(upload(file).status);
    EXPECT_TRUE(QFileInfo::exists(file));

    // Removes the switch before the second upload. Otherwise the file would stay because of
    // component testing, and the test could not tell that the failure kept it.
    QFile::remove(Automation::automationDataFolder() + Automation::InputPlistName);
    server.addFault({{"path", "/folders/.*/documents$"}, {"method", "POST"}, {"status", 500}});
    // Counted after the first upload, whose success added a notice of its own.
    const qsizetype noticesBefore = notices().size();

    EXPECT_FALSE(upload(file).status);
    EXPECT_TRUE(QFileInfo::exists(file));
    // Failures are notified only when asked for.
    EXPECT_EQ(notices().size(), noticesBefore);
}

}  // namespace
