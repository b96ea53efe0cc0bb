#include "AgentWindowFactory.h"
#include "AppDelegate.h"
#include "CheckOutDocumentsViewController.h"
#include "StatusMenuController.h"

#include "EngineServerFixture.h"
#include "Login/LoginManager.h"
#include "Session/Global.h"
#include "Support/TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTest>

using namespace EngineServerFixture;
using Tag = StatusMenuController::StatusMenuIndex;

namespace {

// The checked-out documents window as the status menu opens it, signed in as
// JDOE against the test server, with the document checked out to JDOE and
// its working file in the checkout folder.
class CheckedOutDocumentsWindow : public EngineServerTest {
protected:
    void SetUp() override
    {
        EngineServerTest::SetUp();
        LoginManager::installSessionAccess();
        checkOutLocalCopy();
        menu.awakeFromNib();
    }

    CheckOutDocumentsViewController* openFromTheMenu()
    {
        menu.item(Tag::ShowCacheData)->trigger();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<CheckOutDocumentsViewController*>(widget))
                return window;
        }
        return nullptr;
    }

    // Another record of the store, with a file of its own unless `file` is empty.
    static void addRecord(const QString& documentID, const QString& file, const QString& user = "JDOE",
                          const QString& storeServer = QString())
    {
        if (!file.isEmpty())
            CorvaneTest::writeBytes(file, "other document\n");
        ASSERT_TRUE(PersistentController::Save({{"documentid", documentID},
                                                {"fullfilepath", file.isEmpty() ? QStringLiteral("/nowhere/x.docx") : file},
                                                {"server", storeServer.isEmpty() ? Global::ServerURL() : storeServer},
                                                {"userid", user},
                                                {"accesspermission", "read_only"}}));
    }

    static QStringList column(const CheckOutDocumentsViewController& window, const QString& identifier)
    {
        const int at = int(CheckOutDocumentsViewController::columnIdentifiers().indexOf(identifier));
        QStringList texts;
        const QAbstractItemModel* rows = window.tableView()->model();
        for (int row = 0; row < rows->rowCount(); ++row)
            texts << rows->index(row, at).data().toString();
        return texts;
    }

    static void choose(CheckOutDocumentsViewController& window, const QString& action)
    {
        for (QAction* menuAction : window.contextMenuActions()) {
            if (menuAction->text() == action)
                return menuAction->trigger();
        }
        ADD_FAILURE() << "no action " << action.toStdString();
    }

    QString checkoutFile(const QString& name) const { return QFileInfo(localCopy()).absolutePath() + '/' + name; }

    // A click on the row, as the user gives it, with the keys held.
    static void clickRow(CheckOutDocumentsViewController& window, int row, Qt::KeyboardModifiers keys = {})
    {
        QTableView* table = window.tableView();
        const QRect cell = table->visualRect(table->model()->index(row, 1));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, keys, cell.center());
    }

    AgentWindowFactory windows;
    AppDelegate delegate{nullptr, &windows};
    StatusMenuController menu{[] { return true; }};
};

TEST_F(CheckedOutDocumentsWindow, ListsTheUsersDocumentsOfTheServerWhoseFilesAreThereByAscendingDocumentID)
{
    addRecord("LIB!9.1", checkoutFile("Nine (9.v1).docx"));
    addRecord("LIB!1000.1", checkoutFile("Thousand (1000.v1).docx"));
    addRecord("LIB!5.1", QString());
    addRecord("LIB!6.1", checkoutFile("Other (6.v1).docx"), "ASMITH");
    addRecord("LIB!7.1", checkoutFile("Elsewhere (7.v1).docx"), "JDOE", "other.example");

    CheckOutDocumentsViewController* window = openFromTheMenu();
    ASSERT_NE(window, nullptr);

    EXPECT_EQ(column(*window, "documentid"), (QStringList{"LIB!1000.1", "LIB!1234.2", "LIB!9.1"}));
    EXPECT_EQ(column(*window, "#"), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(column(*window, "fullfilepath").at(1), localCopy());
    EXPECT_EQ(window->windowTitle(), "Checkout Documents Cache Data [" + server.serverName() + "]");
    EXPECT_EQ(delegate.OpenMenuItems(), 1);
    // The record whose file is gone has left the store; those of others stay.
    EXPECT_FALSE(PersistentController::isDocumentIDExistsInCache("LIB!5.1"));
    EXPECT_TRUE(PersistentController::isDocumentIDExistsInCache("LIB!6.1"));
    EXPECT_TRUE(PersistentController::isDocumentIDExistsInCache("LIB!7.1"));
    EXPECT_EQ(delegate.checkOutfilesTableData().size(), 3);

    window->close();
    EXPECT_EQ(delegate.OpenMenuItems(), 0);
    EXPECT_EQ(delegate.checkOutDocumentsWindowController(), nullptr);
}

TEST_F(CheckedOutDocumentsWindow, DeleteRemovesTheRecordsOfTheSelectedRowsAndOfNoOther)
{
    addRecord("LIB!8.1", checkoutFile("Eight (8.v1).docx"));
    addRecord("LIB!9.1", checkoutFile("Nine (9.v1).docx"));
    CheckOutDocumentsViewController* window = openFromTheMenu();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(column(*window, "documentid"), (QStringList{"LIB!1234.2", "LIB!8.1", "LIB!9.1"}));
    clearRequests();

    clickRow(*window, 0);
    clickRow(*window, 2, Qt::ControlModifier);
    choose(*window, "Delete");

    EXPECT_FALSE(rowExists());
    EXPECT_FALSE(PersistentController::isDocumentIDExistsInCache("LIB!9.1"));
    EXPECT_TRUE(PersistentController::isDocumentIDExistsInCache("LIB!8.1"));
    EXPECT_EQ(column(*window, "documentid"), QStringList{"LIB!8.1"});
    EXPECT_EQ(localContent(), Original);
    EXPECT_TRUE(QFile::exists(checkoutFile("Nine (9.v1).docx")));
    EXPECT_TRUE(checkedOutOnServer());
    // Nothing but the session's check reached the server.
    EXPECT_FALSE(QString::fromStdString(documentRequests()).contains("documents/")) << documentRequests();
}

// A row the user took out of the selection again is not acted on, though it
// was clicked last.
TEST_F(CheckedOutDocumentsWindow, AnActionTakesTheSelectedRowsNotTheRowClickedLast)
{
    saveLocalCopy(Edited);
    addRecord("LIB!8.1", checkoutFile("Eight (8.v1).docx"));
    CheckOutDocumentsViewController* window = openFromTheMenu();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(column(*window, "documentid"), (QStringList{"LIB!1234.2", "LIB!8.1"}));

    clickRow(*window, 0);
    clickRow(*window, 1, Qt::ControlModifier);
    clickRow(*window, 1, Qt::ControlModifier);
    ASSERT_EQ(window->tableView()->selectionModel()->selectedRows().size(), 1);
    choose(*window, "Check In");

    EXPECT_EQ(latestOnServer(), Edited);
    EXPECT_FALSE(rowExists());
    EXPECT_TRUE(PersistentController::isDocumentIDExistsInCache("LIB!8.1"));
    EXPECT_EQ(column(*window, "documentid"), QStringList{"LIB!8.1"});
}

// The working file is still open in its editor: the sync sends its bytes
// and leaves it, its record and its lock in place.
TEST_F(CheckedOutDocumentsWindow, SaveAndSyncUploadsTheWorkingFilesBytesAndKeepsTheWorkingFile)
{
    saveLocalCopy(Edited);
    CheckOutDocumentsViewController* window = openFromTheMenu();
    ASSERT_NE(window, nullptr);

    window->tableView()->selectRow(0);
    choose(*window, "Save and Sync");

    EXPECT_EQ(latestOnServer(), Edited);
    // The sync takes the lock again at once.
    EXPECT_EQ(serverState().value("locked_by").toString(), "JDOE");
    EXPECT_EQ(localContent(), Edited);
    EXPECT_TRUE(rowExists());
    EXPECT_EQ(column(*window, "documentid"), QStringList{DocumentID});
}

// Without a session (no token, the sign-in window cancelled) no action reaches the server or the store.
TEST_F(CheckedOutDocumentsWindow, WithoutASessionTheActionsOnlyRefresh)
{
    saveLocalCopy(Edited);
    CheckOutDocumentsViewController* window = openFromTheMenu();
    ASSERT_NE(window, nullptr);
    Global::setSAMLToken(QString());
    Global::handOverSession();
    clearRequests();

    for (const char* action : {"Save and Sync", "Save as New Document", "Save as New Version", "Check In", "Delete"}) {
        window->tableView()->selectRow(0);
        choose(*window, action);
        EXPECT_TRUE(rowExists()) << action;
        EXPECT_EQ(column(*window, "documentid"), QStringList{DocumentID}) << action;
    }
    EXPECT_EQ(localContent(), Edited);
    EXPECT_FALSE(QString::fromStdString(documentRequests()).contains("documents/")) << documentRequests();
}

}  // namespace
