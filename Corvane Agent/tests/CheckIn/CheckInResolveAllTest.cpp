/*
 * Checks how the Resolve All button of the check-in window walks the failed rows, and what becomes
 * of rows whose local file is gone. The first test puts a recording seam in place of the row
 * actions, which succeeds or fails as each case says, so the walk is tested by itself. The second
 * runs the real actions, with the alert answers queued beforehand. Both seed the record store
 * before they build a window, since its rows come from there.
 */
#include "CheckInWindowFixture.h"

#include "Support/TestFiles.h"

using namespace CheckInWindowFixture;

namespace {

// Stands in for the rows' actions: records each row it is given by its file's
// name and answers as told, removing the row as a real action does on success.
class RecordingRowActions : public CheckInRowActionSeam {
public:
    RecordingRowActions(CheckInDocumentsViewController& window, QMap<QString, QList<bool>> answers, QStringList& ran)
        : m_window(window), m_answers(std::move(answers)), m_ran(ran)
    {
    }
    bool retryCheckIn(int row, const CheckInRowTexts& texts, bool resolveAll) override
    {
        return run(row, texts, "retry", resolveAll);
    }
    bool resolveConflict(int row, const CheckInRowTexts& texts, bool resolveAll) override
    {
        return run(row, texts, "resolve", resolveAll);
    }

private:
    // Both actions end here and differ only in the word they log. The answers of a file name are
    // used up from the front, and a name with no answers left fails: {"B", {true}} lets B succeed
    // once, while an unlisted C fails however often it is tried.
    bool run(int row, const CheckInRowTexts& texts, const QString& action, bool resolveAll)
    {
        const QString name = QFileInfo(texts.filePath).completeBaseName();
        m_ran << name + ' ' + action + (resolveAll ? " all" : "");
        QList<bool>& answers = m_answers[name];
        const bool succeeded = !answers.isEmpty() && answers.takeFirst();
        if (succeeded) {
            // The row is selected first because the two window calls below take no row number and
            // work on the selection. The id must be read before the row goes.
            m_window.selectRow(row);
            const CheckOutFile record = m_window.getCheckOutfile();
            PersistentController::deleteRecord(record.docID);
            m_window.removeDocumentFromTableView();
        }
        return succeeded;
    }

    CheckInDocumentsViewController& m_window;
    QMap<QString, QList<bool>> m_answers;
    // Refers to the test's own list, so the test can read it although the window owns this object.
    QStringList& m_ran;
};

class CheckInResolveAll : public CheckInWindowTest {
protected:
    // Makes one failed check-in: "A" becomes A.docx with the id LIB!A.1. The record carries the
    // signed-in server and user, without which the window would not list it.
    void seed(const QString& name, Persistentresult status)
    {
        const QString path = Folders::documents() + "/Corvane/" + name + ".docx";
        CorvaneTest::writeBytes(path, name.toUtf8());
        ASSERT_TRUE(PersistentController::Save({{"documentid", "LIB!" + name + ".1"},
                                                {"fullfilepath", path},
                                                {"server", Global::ServerURL()},
                                                {"userid", Global::UserID()},
                                                {"currentstatus", rawValue(status)}}));
    }
};

TEST_F(CheckInResolveAll, WalksFromTheLastRowAndStartsAgainAfterEachSuccess)
{
    struct Case {
        const char* name;
        QMap<QString, QList<bool>> answers;
        QStringList ran;
        int rowsLeft;
    };
    // The rows stand as A, B, C. In CFailsBSucceeds C fails, B succeeds and leaves, and the walk
    // starts again at the last row: C is tried a second time, then A, and two rows remain.
    const QList<Case> cases = {
        {"NoneSucceeds", {}, {"C resolve all", "B resolve all", "A resolve all"}, 3},
        {"TheLastSucceeds", {{"C", {true}}}, {"C resolve all", "B resolve all", "A resolve all"}, 2},
        {"CFailsBSucceeds", {{"B", {true}}}, {"C resolve all", "B resolve all", "C resolve all", "A resolve all"}, 2},
        {"AllSucceed", {{"A", {true}}, {"B", {true}}, {"C", {true}}}, {"C resolve all", "B resolve all", "A resolve all"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PersistentController::deleteAllRecords();
        for (const char* name : {"A", "B", "C"})
            seed(name, Persistentresult::permanentfailed);
        CheckInDocumentsViewController window;
        QStringList ran;
        window.setRowActionSeam(std::make_unique<RecordingRowActions>(window, c.answers, ran));

        window.resolveAllButtonHandler();

        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(window.tableView()->rowCount(), c.rowsLeft);
        EXPECT_EQ(window.resolveAllButton()->isEnabled(), c.rowsLeft > 0);
        if (c.rowsLeft > 0) {
            EXPECT_EQ(window.tableView()->selectionModel()->selectedRows().value(0).row(), 0);
        }
    }
}

TEST_F(CheckInResolveAll, RetryRowsAskAboutAMissingFileResolveRowsDropItSilently)
{
    seed("Kept", Persistentresult::temporaryfailed);
    seed("Gone", Persistentresult::permanentfailed);
    seed("Lost", Persistentresult::temporaryfailed);
    QFile::remove(Folders::documents() + "/Corvane/Gone.docx");
    QFile::remove(Folders::documents() + "/Corvane/Lost.docx");
    // The walk comes to "Lost" before and after dropping "Gone": both questions are answered No.
    // "Kept" is retried against the server, which does not know it.
    alerts->answerWith({AlertPresenter::SecondButtonResponse, std::nullopt});
    alerts->answerWith({AlertPresenter::SecondButtonResponse, std::nullopt});
    CheckInDocumentsViewController window;

    window.resolveAllButtonHandler();

    // Questions are picked out by their wording, so an alert raised for another reason, such as a
    // failed retry, does not upset the count.
    QList<AlertDescription> questions;
    for (const AlertDescription& alert : alerts->shown()) {
        if (alert.informativeText.contains("doesn't exists"))
            questions << alert;
    }
    ASSERT_EQ(questions.size(), 2);
    for (const AlertDescription& question : questions) {
        EXPECT_EQ(question.informativeText,
                  "'Lost.docx' doesn't exists in checkout location. Do you want to delete the entry from Check In "
                  "Documents list?");
        EXPECT_EQ(question.buttons, (QStringList{"Yes", "No"}));
    }
    // Gone is a Resolve row, so its record goes without a question. Lost stays because of the two
    // No answers, Kept because its retry fails.
    EXPECT_FALSE(PersistentController::isDocumentIDExistsInCache("LIB!Gone.1"));
    EXPECT_TRUE(PersistentController::isDocumentIDExistsInCache("LIB!Lost.1"));
    EXPECT_TRUE(PersistentController::isDocumentIDExistsInCache("LIB!Kept.1"));
    EXPECT_EQ(window.tableView()->rowCount(), 2);
}

}  // namespace
