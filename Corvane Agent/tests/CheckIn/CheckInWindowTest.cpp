/*
 * Drives the check-in window through its widgets and checks the outcome in the table, the record
 * store, the local folder, the trash and the requests that reached the test server. The first
 * group covers which records are listed, how their texts are made and how the window opens, closes
 * and reads its list again. The next two press Retry and Resolve, with faults added to the server
 * and answers prepared for the dialogs. The last covers the row list that this window shares with
 * the checked-out documents window, where rows must be matched by document and not by position.
 */
#include "CheckInWindowFixture.h"

#include "Support/PressKey.h"
#include "Support/ShownText.h"
#include "Support/TestFiles.h"
#include "Support/WebViewTrust.h"
#include "Support/WindowShown.h"
#include "UI/QtAlertPresenter.h"

#include <QKeyEvent>
#include <QMessageBox>

#include <gmock/gmock.h>
#include <QTest>

using namespace CheckInWindowFixture;

namespace {

// The modified date given to every seeded row. The rows show it day first, as 05/03/24.
const QDateTime kFifthOfMarch(QDate(2024, 3, 5), QTime(12, 0));

// Tests of the list itself, with records written straight into the store instead of coming from a
// real check-out.
class CheckInWindowRows : public CheckInWindowTest {
protected:
    // Stores one record and returns the path of its local file. The number and version fields are
    // taken from the document id, so LIB!13.2 gives number 13 and version 2, which the row shows
    // as "v2 | #13".
    QString seedRow(const QString& documentID, const QString& server, const QString& user, Persistentresult status,
                    const QString& fileName, const QByteArray& content, const QString& message = QString())
    {
        const QString path = Folders::documents() + "/Corvane/" + fileName;
        // A null QByteArray() leaves the file out while the record is still saved; an empty but
        // non-null one would create an empty file.
        if (!content.isNull())
            CorvaneTest::writeBytes(path, content);
        QString database, number, version;
        Global::getDocumentInfo(documentID, database, number, version);
        // An EXPECT and not an ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(PersistentController::Save({{"documentid", documentID},
                                                {"fullfilepath", path},
                                                {"server", server},
                                                {"userid", user},
                                                {"currentstatus", rawValue(status)},
                                                {"docid", number},
                                                {"version", version},
                                                {"lastModifiedDate", kFifthOfMarch},
                                                {"failedmessage", message}}));
        return path;
    }
};

TEST_F(CheckInWindowRows, ListsTheFailedCheckInsOfTheSignedInServerAndUserInStoreOrder)
{
    const QString server = Global::ServerURL();
    const QString user = Global::UserID();
    const QString message = QStringLiteral("The server said no!!");  // 20 characters
    // One character longer than the 20 that the row shows: the details text is cut before the "?"
    // and ends in "...", while the tooltip keeps the whole message. The 1536 bytes come out as 1.5
    // KB.
    const QString budget = seedRow("LIB!10.1", server, user, Persistentresult::temporaryfailed, "Budget (10.v1).xlsx",
                                   QByteArray(1536, 'b'), message + "?");
    // This row and the three others that are not expected each miss the list for one reason: a
    // queued status, another server, another user, and a success. Each has its file on disk, so a
    // missing file can't be what keeps it out.
    seedRow("LIB!11.1", server, user, Persistentresult::Queued, "Queued (11.v1).docx", "q");
    seedRow("LIB!12.1", "other.example", user, Persistentresult::permanentfailed, "Other (12.v1).docx", "o");
    seedRow("LIB!15.1", server, "RROE", Persistentresult::temporaryfailed, "Theirs (15.v1).docx", "t");
    // Has no file and no message. It is listed all the same, with a size of 0.0 bytes and with no
    // separator after the status text.
    const QString plan = seedRow("LIB!13.2", server, user, Persistentresult::permanentfailed, "Plan (13.v2).pdf",
                                 QByteArray());
    seedRow("LIB!14.1", server, user, Persistentresult::success, "Done (14.v1).docx", "d");

    CheckInDocumentsViewController* window = openWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(CorvaneTest::waitUntilExposed(window));

    EXPECT_EQ(window->windowTitle(), "Check In Documents - [" + server + "]");
    ASSERT_EQ(window->tableView()->rowCount(), 2);
    // The temporary failure gets Retry and the permanent one Resolve. The version mark in brackets
    // is dropped from the shown name, so "Budget (10.v1).xlsx" reads Budget.xlsx, while the path
    // keeps the real file name.
    const CheckInRowTexts expected[] = {
        {"Retry", budget, "Budget.xlsx", "v1 | #10 | " + user + " | 05/03/24 |  1.5 KB",
         "Checkin failed temporarily | " + message + "...", "Checkin failed temporarily | " + message + "?"},
        {"Resolve", plan, "Plan.pdf", "v2 | #13 | " + user + " | 05/03/24 |  0.0 bytes", "Checkin failed",
         "Checkin failed"},
    };
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const CorvaneTableCellView* cell = window->cellAt(row);
        ASSERT_NE(cell, nullptr);
        // The same texts are checked twice, first as the window computes them and then as the
        // cell's widgets show them, so a fault in passing them on to the cell is caught too.
        EXPECT_EQ(window->getCheckOut(row), expected[row]);
        EXPECT_EQ(cell->summaryTextField()->text(), expected[row].summaryText);
        EXPECT_EQ(cell->descriptionTextField()->text(), expected[row].descriptionText);
        EXPECT_EQ(cell->detailsTextField()->text(), expected[row].detailsText);
        EXPECT_EQ(cell->detailsTextField()->toolTip(), expected[row].detailsToolTip);
        EXPECT_EQ(cell->actionButton()->text(), expected[row].actionButtonTitle);
        // The tag ties a cell to its table row and has to match the row's position.
        EXPECT_EQ(cell->tag(), row);
    }
    EXPECT_EQ(window->getCheckOutfile().docID, "LIB!10.1") << "the first row is selected";
    EXPECT_TRUE(window->resolveAllButton()->isEnabled());
    // The other list window reads the same rows.
    ASSERT_EQ(delegate.checkOutfilesTableData().size(), 2);
    // The second shared row is Plan, so the records that were filtered out are missing here too
    // and the order is the same.
    EXPECT_EQ(delegate.checkOutfilesTableData().at(1).value("documentid"), "LIB!13.2");
}

// A failure message is the server's text and a name the file's: markup in
// either shows as the characters it is written with, in the row and its tooltips.
TEST_F(CheckInWindowRows, ShowTheServersMessageAndTheFileNameAsWritten)
{
    const QString message = QStringLiteral("<h1>Refused</h1>");
    seedRow("LIB!10.1", Global::ServerURL(), Global::UserID(), Persistentresult::temporaryfailed,
            "<i>Budget (10.v1).xlsx", "b", message);

    CheckInDocumentsViewController* window = openWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(CorvaneTest::waitUntilExposed(window));
    ASSERT_EQ(window->tableView()->rowCount(), 1);
    const CorvaneTableCellView* cell = window->cellAt(0);
    ASSERT_NE(cell, nullptr);

    // These helpers read what is displayed and not the string that was set, which would be the
    // same even if the markup were rendered. The message has 16 characters, below the limit of 20,
    // so text and tooltip both show it whole.
    EXPECT_EQ(CorvaneTest::shownText(*cell->summaryTextField()), "<i>Budget.xlsx");
    EXPECT_EQ(CorvaneTest::shownToolTip(cell->summaryTextField()->toolTip()), "<i>Budget.xlsx");
    EXPECT_EQ(CorvaneTest::shownText(*cell->detailsTextField()), "Checkin failed temporarily | " + message);
    EXPECT_EQ(CorvaneTest::shownToolTip(cell->detailsTextField()->toolTip()), "Checkin failed temporarily | " + message);
}

TEST_F(CheckInWindowRows, AnEmptyListSelectsNothingAndEscapeClosesTheWindow)
{
    CheckInDocumentsViewController* window = openWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(CorvaneTest::waitUntilExposed(window));
    EXPECT_EQ(window->tableView()->rowCount(), 0);
    EXPECT_FALSE(window->resolveAllButton()->isEnabled());
    // isHidden tells whether the notice itself was hidden, whatever the state of the window around
    // it.
    EXPECT_FALSE(window->emptyNotice()->isHidden()) << "the list says that nothing is waiting";
    EXPECT_EQ(window->emptyNotice()->text(), "Nothing is waiting to be checked in.");
    // The count of open menu windows goes up with the opening and must come down again with the
    // close, when the registry also lets go of its pointer to the window.
    EXPECT_EQ(delegate.OpenMenuItems(), 1);

    // An ordinary key goes first, to show that the close below is due to Escape and not to just
    // any key press.
    QTest::keyClick(window, Qt::Key_A);
    EXPECT_TRUE(window->isVisible()) << "only Escape closes";
    QTest::keyClick(window, Qt::Key_Escape);

    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(delegate.OpenMenuItems(), 0);
    EXPECT_EQ(delegate.checkInDocumentsWindowController(), nullptr);
}

// Shown again from the menu, the list is the store's of that moment: a
// check-in that ended meanwhile leaves it, a new failure joins it.
TEST_F(CheckInWindowRows, ShownAgainItListsWhatTheStoreHoldsThen)
{
    const QString server = Global::ServerURL();
    const QString user = Global::UserID();
    seedRow("LIB!10.1", server, user, Persistentresult::temporaryfailed, "Budget (10.v1).xlsx", "b");
    CheckInDocumentsViewController* window = openWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->tableView()->rowCount(), 1);
    EXPECT_TRUE(window->emptyNotice()->isHidden());
    // Meanwhile the watcher checked the document in, and another check-in failed.
    ASSERT_TRUE(PersistentController::deleteRecord("LIB!10.1"));
    seedRow("LIB!11.1", server, user, Persistentresult::permanentfailed, "Plan (11.v1).docx", "p");

    // The same pointer shows that the open window is used again and not replaced. Its list is
    // nevertheless a new one: Budget is gone, and Plan has joined and is selected.
    ASSERT_EQ(openWindow(), window);
    ASSERT_EQ(window->tableView()->rowCount(), 1);
    EXPECT_EQ(window->getCheckOut(0).summaryText, "Plan.docx");
    EXPECT_EQ(window->getCheckOutfile().docID, "LIB!11.1") << "the first row is selected";

    // With the last record gone, showing the window again must also switch to the empty state:
    // notice shown, button disabled.
    ASSERT_TRUE(PersistentController::deleteRecord("LIB!11.1"));
    ASSERT_EQ(openWindow(), window);
    EXPECT_EQ(window->tableView()->rowCount(), 0);
    EXPECT_FALSE(window->emptyNotice()->isHidden());
    EXPECT_FALSE(window->resolveAllButton()->isEnabled());
    // Three openings of one window still count as one.
    EXPECT_EQ(delegate.OpenMenuItems(), 1);
}

// After a row's action the list is the store's again, with what the watcher did meanwhile.
TEST_F(CheckInWindowRows, AfterARowsActionItListsWhatTheStoreHoldsThen)
{
    // The order of seeding matters: the real document is stored first and so gets row 0, which is
    // the row pressed below.
    failedCheckIn(Persistentresult::temporaryfailed);
    seedRow("LIB!10.1", Global::ServerURL(), Global::UserID(), Persistentresult::temporaryfailed,
            "Budget (10.v1).xlsx", "b");
    CheckInDocumentsViewController* window = openWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->tableView()->rowCount(), 2);
    ASSERT_EQ(window->getCheckOut(0).filePath, localCopy());
    // Deleted behind the window's back. The window still shows two rows at this point, and Budget
    // can leave the table only if the list is read again.
    ASSERT_TRUE(PersistentController::deleteRecord("LIB!10.1"));

    press(*window, 0);

    // One row left because its check-in went through, the other because its record was already
    // gone, so the table ends up empty after a single press.
    EXPECT_EQ(latestOnServer(), Edited);
    EXPECT_EQ(window->tableView()->rowCount(), 0);
    EXPECT_FALSE(window->emptyNotice()->isHidden());
}

TEST_F(CheckInWindowRows, RunModallyItsCloseButtonEndsTheRunWithStop)
{
    CheckInDocumentsViewController* window = openWindow();
    ASSERT_NE(window, nullptr);
    window->setModalWindow(true);
    // The timer has to be started before exec, which blocks. It fires inside the modal loop and
    // clicks the button found by its text.
    QTimer::singleShot(50, window, [window] {
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            if (button->text() == "Close")
                button->click();
        }
    });
    EXPECT_EQ(window->exec(), CheckInDocumentsViewController::StopResponse);
    // The window was opened from the menu before it was run modally, so it stays counted and
    // registered after the run ends.
    EXPECT_EQ(delegate.OpenMenuItems(), 1) << "a modal run's end is no close of the window";
    EXPECT_NE(delegate.checkInDocumentsWindowController(), nullptr);
}

TEST_F(CheckInWindowRows, AWindowNotOpenedFromTheMenuLeavesTheRegistryAlone)
{
    // A count of 2 that no open window accounts for. Closing a window that the delegate did not
    // open must not lower it.
    delegate.setOpenMenuItems(2);
    CheckInDocumentsViewController window;
    window.show();
    ASSERT_TRUE(CorvaneTest::waitUntilExposed(&window));

    window.close();

    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(delegate.OpenMenuItems(), 2);
}

// Tests of the Retry button, which a row gets after a temporary failure.
class CheckInWindowRetry : public CheckInWindowTest {};

TEST_F(CheckInWindowRetry, ARetryThatGoesThroughRemovesTheRowAndTheRecordAndTrashesTheCopy)
{
    failedCheckIn(Persistentresult::temporaryfailed);
    CheckInDocumentsViewController* window = openWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->tableView()->rowCount(), 1);

    press(*window, 0);

    EXPECT_EQ(window->tableView()->rowCount(), 0);
    EXPECT_TRUE(delegate.checkOutfilesTableData().isEmpty());
    expectFinished();
    // The copy must be in the trash under its original path, so that it can be restored from
    // there.
    EXPECT_TRUE(trashInfoNames(localCopy()));
    EXPECT_EQ(latestOnServer(), Edited);
    EXPECT_FALSE(checkedOutOnServer());
}

TEST_F(CheckInWindowRetry, ARetryTheServerRefusesKeepsTheRowTheRecordAndTheFile)
{
    failedCheckIn(Persistentresult::temporaryfailed);
    // Only the upload of a new version is refused, with a 503; requests to other paths are
    // answered as usual.
    ASSERT_TRUE(server.addFault({{"method", "POST"}, {"path", "/versions$"}, {"status", 503}}));
    CheckInDocumentsViewController* window = openWindow();
    ASSERT_NE(window, nullptr);

    press(*window, 0);

    ASSERT_EQ(window->tableView()->rowCount(), 1);
    EXPECT_TRUE(rowExists());
    EXPECT_EQ(localContent(), Edited);
    EXPECT_FALSE(inTrash());
    // The document had two versions before the press, so a third would mean that the refused
    // upload was stored.
    EXPECT_EQ(versionsOnServer().size(), 2) << "nothing new on the server";
    // The expected text is made from the status now in the store, as the failed retry may have
    // changed it. The separator after it shows that a message was recorded as well.
    const QString failure = CheckInRowContent::getCustomFailureMessage(rowText(PersistentAttribute::currentstatus));
    EXPECT_TRUE(window->cellAt(0)->detailsTextField()->text().startsWith(failure + " | "))
        << window->cellAt(0)->detailsTextField()->text().toStdString();
}

TEST_F(CheckInWindowRetry, AnEntryWhoseFileIsGoneGoesOnlyWhenTheUserSaysYes)
{
    struct Case {
        const char* name;
        long long answer;
        bool dropped;
    };
    // Yes is the first button and No the second, so the second response keeps the entry.
    for (const Case& c : {Case{"No", AlertPresenter::SecondButtonResponse, false},
                          Case{"Yes", AlertPresenter::FirstButtonResponse, true}}) {
        SCOPED_TRACE(c.name);
        // Each round needs a new check-out, since the round before has removed the local file and
        // perhaps the record.
        startOver();
        failedCheckIn(Persistentresult::temporaryfailed);
        QFile::remove(localCopy());
        // Forgets the requests made by the check-out, so that the empty list expected below speaks
        // for the press alone.
        clearRequests();
        CheckInDocumentsViewController* window = openWindow();
        ASSERT_NE(window, nullptr);
        window->refreshData();
        // Queued before the press, because the question is asked and answered inside it.
        alerts->answerWith({c.answer, std::nullopt});

        press(*window, 0);

        ASSERT_FALSE(alerts->shown().isEmpty());
        EXPECT_EQ(alerts->shown().last().informativeText,
                  "'" + StoredName +
                      "' doesn't exists in checkout location. Do you want to delete the entry from Check In "
                      "Documents list?");
        // Buttons count from 0, so 1 is No.
        EXPECT_EQ(alerts->shown().last().defaultButton, 1) << "Return keeps the entry";
        EXPECT_EQ(rowExists(), !c.dropped);
        EXPECT_EQ(window->tableView()->rowCount(), c.dropped ? 0 : 1);
        EXPECT_EQ(documentRequests(), "") << "nothing is sent for a missing file";
    }
}

// Tests of the Resolve button. Each starts with an edited copy whose check-in failed for good, and
// with the request list cleared after that preparation, so documentRequests shows what the test
// itself caused.
class CheckInWindowResolve : public CheckInWindowTest {
protected:
    void SetUp() override
    {
        CheckInWindowTest::SetUp();
        failedCheckIn(Persistentresult::permanentfailed, "Checked in elsewhere");
        clearRequests();
    }
};

TEST_F(CheckInWindowResolve, ANewVersionIsUploadedThenTheDocumentUnlocked)
{
    CheckInDocumentsViewController* window = openWindow();
    ASSERT_NE(window, nullptr);
    answerConflictDialog([](ConflictOptionsViewController& dialog) { return dialog.radioButtonNewVersion(); });

    press(*window, 0);

    EXPECT_EQ(dialogsAnswered, 1);
    const QString sent = QString::fromStdString(documentRequests());
    // The lock must not be released before the edits are on the server. The search for the unlock
    // starts at the upload; if none follows, it gives -1, which fails the comparison as well.
    const qsizetype upload = sent.indexOf(NewVersion);
    ASSERT_GE(upload, 0) << sent.toStdString();
    EXPECT_GT(sent.indexOf(Unlock, upload), upload) << sent.toStdString();
    EXPECT_EQ(latestOnServer(), Edited);
    EXPECT_EQ(window->tableView()->rowCount(), 0);
    expectFinished();
}

TEST_F(CheckInWindowResolve, ANewDocumentGoesIntoTheFolderTheUserChoseWhereTheLookupFailed)
{
    // The folder lookup fails with a 500, so the folder can't come from the server and the user
    // has to be asked.
    ASSERT_TRUE(server.addFault({{"method", "GET"}, {"path", "/path$"}, {"status", 500}}));
    QStringList asked;
    // Answers in place of the upload window and notes each file it is asked about. The list
    // compared below therefore also proves that the question came exactly once.
    CheckInRowDialogs::setParentFolderChoice([&asked](const QString& filePath) {
        asked << filePath;
        return QStringLiteral("LIB!77");
    });
    CheckInDocumentsViewController* window = openWindow();
    ASSERT_NE(window, nullptr);
    answerConflictDialog([](ConflictOptionsViewController& dialog) { return dialog.radioButtonNewDocument(); });

    press(*window, 0);

    EXPECT_EQ(asked, QStringList{localCopy()});
    EXPECT_THAT(documentRequests(), testing::HasSubstr(NewDocument.toStdString()));
    EXPECT_EQ(window->tableView()->rowCount(), 0);
    EXPECT_FALSE(rowExists());
}

TEST_F(CheckInWindowResolve, ANewDocumentGoesIntoTheFolderPickedInTheUploadWindow)
{
    // No folder choice is set in this test, so the real upload window opens. Its web view has to
    // accept the test server's certificate before it can load the page.
    ASSERT_EQ(CorvaneTest::trustInWebViews(server.caFile()), QString());
    ASSERT_TRUE(server.addFault({{"method", "GET"}, {"path", "/path$"}, {"status", 500}}));
    // Tells the test server how the folder page is to answer: by navigating to an address that
    // carries LIB!77 as the selected folder.
    ASSERT_TRUE(server.control("POST", "/_test/dialog-reply", {{"via", "navigate"}, {"query", "action=0&selected=LIB!77"}})
                    .contains("data"));
    CheckInDocumentsViewController* window = openWindow();
    ASSERT_NE(window, nullptr);
    answerConflictDialog([](ConflictOptionsViewController& dialog) { return dialog.radioButtonNewDocument(); });

    press(*window, 0);

    EXPECT_THAT(documentRequests(), testing::HasSubstr(NewDocument.toStdString()));
    EXPECT_EQ(window->tableView()->rowCount(), 0);
    EXPECT_FALSE(rowExists());
    expectFinished();
    // The upload window was counted while it was open; the one left is the check-in window.
    EXPECT_EQ(delegate.OpenMenuItems(), 1) << "the upload window no longer counts";
}

TEST_F(CheckInWindowResolve, WithoutAChosenFolderNothingIsSent)
{
    ASSERT_TRUE(server.addFault({{"method", "GET"}, {"path", "/path$"}, {"status", 500}}));
    // An empty folder id means that the user chose none. The action must then stop before any POST
    // and leave the row, the record and the edits as they were.
    CheckInRowDialogs::setParentFolderChoice([](const QString&) { return QString(); });
    CheckInDocumentsViewController* window = openWindow();
    ASSERT_NE(window, nullptr);
    answerConflictDialog([](ConflictOptionsViewController& dialog) { return dialog.radioButtonNewDocument(); });

    press(*window, 0);

    EXPECT_THAT(documentRequests(), testing::Not(testing::HasSubstr("POST")));
    EXPECT_EQ(window->tableView()->rowCount(), 1);
    EXPECT_TRUE(rowExists());
    EXPECT_EQ(localContent(), Edited);
}

TEST_F(CheckInWindowResolve, DiscardAsksFirstThenTrashesTheCopyAndReleasesTheLock)
{
    struct Case {
        const char* name;
        long long answer;
        bool discarded;
    };
    // Cancel comes first because it changes nothing, so the second round can use the same row
    // without a new check-out. The other way round there would be no row left to press.
    for (const Case& c : {Case{"Cancel", AlertPresenter::SecondButtonResponse, false},
                          Case{"Discard Changes", AlertPresenter::FirstButtonResponse, true}}) {
        SCOPED_TRACE(c.name);
        CheckInDocumentsViewController* window = openWindow();
        ASSERT_NE(window, nullptr);
        window->refreshData();
        clearRequests();
        // The recorded alerts add up over both rounds, so the count before the press is kept to
        // show that exactly one question was added.
        const qsizetype alertsBefore = alerts->shown().size();
        // Two dialogs follow one another in the press: the conflict options, answered by the timer
        // below, and then this confirmation, answered from the queue.
        alerts->answerWith({c.answer, std::nullopt});
        answerConflictDialog(
            [](ConflictOptionsViewController& dialog) { return dialog.radioButtonDiscardChanges(); });

        press(*window, 0);

        ASSERT_EQ(alerts->shown().size(), alertsBefore + 1);
        const AlertDescription question = alerts->shown().last();
        EXPECT_EQ(question.messageText, "Confirm Discard Changes");
        EXPECT_EQ(question.informativeText, "Are you sure you want to discard all changes in the file 'Report.docx' "
                                            "?\n\nChanges can be restored by retrieving them from Trash on a Mac.");
        EXPECT_EQ(question.buttons, (QStringList{"Discard Changes", "Cancel"}));
        EXPECT_EQ(rowExists(), !c.discarded);
        EXPECT_EQ(QFileInfo::exists(localCopy()), !c.discarded);
        EXPECT_EQ(inTrash(), c.discarded);
        EXPECT_EQ(window->tableView()->rowCount(), c.discarded ? 0 : 1);
        // The unlock request and the server's own state are both checked: after Cancel no request
        // may be sent and the document stays checked out.
        EXPECT_EQ(QString::fromStdString(documentRequests()).contains(Unlock), c.discarded) << documentRequests();
        EXPECT_EQ(checkedOutOnServer(), !c.discarded);
        if (c.discarded) {
            EXPECT_TRUE(trashInfoNames(localCopy()));
            EXPECT_EQ(CorvaneTest::readBytes(Folders::trashFiles() + '/' + StoredName), Edited)
                << "the discarded edits can be restored";
        }
    }
}

// The question asked before the changes are dropped, answered on the real
// alert from the keyboard: neither Return nor Escape drops them.
TEST_F(CheckInWindowResolve, NeitherReturnNorEscapeOnTheRealQuestionDiscardsTheChanges)
{
    // Replaces the recording presenter, so the question appears as a real message box and queued
    // answers play no part. The next test's fixture installs a recording one again.
    AlertPresenter::install(std::make_shared<QtAlertPresenter>());
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Escape");
        CheckInDocumentsViewController* window = openWindow();
        ASSERT_NE(window, nullptr);
        window->refreshData();
        clearRequests();
        answerConflictDialog(
            [](ConflictOptionsViewController& dialog) { return dialog.radioButtonDiscardChanges(); });
        QString asked;
        QTimer keys;
        keys.setInterval(20);
        // Two timers work side by side during the press. The fixture's one answers the conflict
        // dialog and this one waits for the message box; each passes over the other's widget
        // because the cast gives null. Capturing local variables by reference works here because
        // the press returns only after the question has ended.
        QObject::connect(&keys, &QTimer::timeout, [&] {
            auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!question || !question->isVisible())
                return;
            // Stopped before the key is sent, so that a later tick does not press it a second
            // time.
            keys.stop();
            asked = question->text();
            CorvaneTest::pressKey(question, key);
            // A key that leaves the question open fails the case; Cancel then ends it.
            QTimer::singleShot(300, question, [question] {
                if (!question->isVisible())
                    return;
                ADD_FAILURE() << "the key left the question open";
                for (QAbstractButton* button : question->buttons())
                    if (button->text() == "Cancel")
                        button->click();
            });
        });
        keys.start();

        press(*window, 0);

        // Proves that the question was really shown. Without this the checks below would also pass
        // if the press had done nothing at all.
        EXPECT_EQ(asked, "Confirm Discard Changes");
        EXPECT_TRUE(rowExists());
        EXPECT_EQ(localContent(), Edited);
        EXPECT_FALSE(inTrash());
        EXPECT_EQ(window->tableView()->rowCount(), 1);
        EXPECT_FALSE(QString::fromStdString(documentRequests()).contains(Unlock)) << documentRequests();
        EXPECT_TRUE(checkedOutOnServer());
    }
}

TEST_F(CheckInWindowResolve, ACancelledDialogChangesNothing)
{
    CheckInDocumentsViewController* window = openWindow();
    ASSERT_NE(window, nullptr);
    // Uses the fixture's timer directly, because the helper would pick a choice and click OK,
    // whereas this dialog has to be left by Escape.
    dialogAnswer.setInterval(20);
    QObject::connect(&dialogAnswer, &QTimer::timeout, [this] {
        if (auto* dialog = qobject_cast<ConflictOptionsViewController*>(QApplication::activeModalWidget())) {
            dialogAnswer.stop();
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
    });
    dialogAnswer.start();

    press(*window, 0);

    // The timer is stopped only where the dialog is found, so this shows that the dialog did open
    // and got the key.
    EXPECT_FALSE(dialogAnswer.isActive());
    EXPECT_EQ(documentRequests(), "");
    EXPECT_EQ(window->tableView()->rowCount(), 1);
    EXPECT_TRUE(rowExists());
}

// The checked-out documents window writes its own rows into the list the two share.
class CheckInWindowSharedRows : public CheckInWindowTest {};

// The window's row 0 is the failed document, but position 0 of the shared list holds another one.
// An action that went by position would check in the wrong file.
TEST_F(CheckInWindowSharedRows, TheActionsActOnTheRowTheUserSelected)
{
    failedCheckIn(Persistentresult::temporaryfailed);
    CheckInDocumentsViewController* window = openWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->tableView()->rowCount(), 1);
    const QString elsewhere = Folders::documents() + "/Corvane/Memo (555.v1).docx";
    CorvaneTest::writeBytes(elsewhere, "another document's edits");
    // Puts the unrelated document ahead of the real one. It has a file with edits but no record in
    // the store.
    delegate.updateCheckOutfilesData({{{"documentid", "LIB!555.1"}, {"fullfilepath", elsewhere}},
                                      {{"documentid", DocumentID}, {"fullfilepath", localCopy()}}});

    press(*window, 0);

    EXPECT_EQ(latestOnServer(), Edited);
    EXPECT_TRUE(inTrash());
    EXPECT_FALSE(rowExists());
    // The other document's file must still hold its own edits, neither uploaded nor trashed.
    EXPECT_EQ(CorvaneTest::readBytes(elsewhere), "another document's edits");
    // The list read again after the action is the one the window shares.
    EXPECT_TRUE(delegate.checkOutfilesTableData().isEmpty());
}

// Removing the selected row takes the first shared row of its document, in
// any letter case, and leaves the other window's rows.
TEST_F(CheckInWindowSharedRows, RemovingTheSelectedRowTakesOnlyItsFirstSharedRow)
{
    failedCheckIn(Persistentresult::temporaryfailed);
    CheckInDocumentsViewController* window = openWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->tableView()->rowCount(), 1);
    const QString lowered = DocumentID.toLower();
    // Position 1 matches the selected document when letter case is ignored, and position 2 matches
    // it exactly. The first match has to go, so position 1 is removed even though a closer match
    // follows.
    delegate.updateCheckOutfilesData({{{"documentid", "LIB!555.1"}},
                                      {{"documentid", lowered}, {"fullfilepath", localCopy()}},
                                      {{"documentid", DocumentID}, {"fullfilepath", localCopy()}}});
    // The removal takes no argument and works on the selected row, so the selection has to be set
    // first.
    window->selectRow(0);

    window->removeDocumentFromTableView();

    EXPECT_EQ(window->tableView()->rowCount(), 0);
    // Three shared rows become two: the unrelated one and the exact match stay, in their old
    // order.
    ASSERT_EQ(delegate.checkOutfilesTableData().size(), 2);
    EXPECT_EQ(delegate.checkOutfilesTableData().at(0).value("documentid"), "LIB!555.1");
    EXPECT_EQ(delegate.checkOutfilesTableData().at(1).value("documentid"), DocumentID);
    EXPECT_TRUE(rowExists()) << "the store is the caller's to change";
}

}  // namespace
