/*
 * Opens the status menu's two document lists while the test server is stopped. The fixture checks
 * out and edits a document, marks its row as temporarily failed, wires the menu and then stops the
 * server. Each test triggers a menu item, finds the resulting window among the application's
 * top-level widgets, runs its server actions and compares the one recorded alert, the row and the
 * file content with what they should be.
 */
#include "AgentWindowFactory.h"
#include "AppDelegate.h"
#include "CheckInDocumentsViewController.h"
#include "CheckOutDocumentsViewController.h"
#include "CorvaneTableCellView.h"
#include "StatusMenuController.h"

#include "EngineServerFixture.h"
#include "Login/LoginManager.h"
#include "Session/Global.h"
#include "Support/RecordingAlertPresenter.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTableWidget>

using namespace EngineServerFixture;
using Tag = StatusMenuController::StatusMenuIndex;

namespace {

template <typename Window>
Window* shownWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // A hidden window is passed over, so null means that no window of this type is on screen,
        // not that none exists.
        if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

// The two lists of the status menu are the local store's. With the test
// server stopped, after a check-in of the edited document failed, they open
// all the same, and each action that needs the server says that it cannot
// be reached, in the failure's own words, and changes nothing.
class OfflineLists : public EngineServerTest {
protected:
    void SetUp() override
    {
        EngineServerTest::SetUp();
        LoginManager::installSessionAccess();
        checkOutLocalCopy();
        editLocalCopy();
        // A fatal failure here ends SetUp early, and the test body is then not run. The server is
        // stopped last, after the steps that prepare the local copy.
        ASSERT_TRUE(PersistentController::updatePersistent(
            DocumentID, {{rawValue(PersistentAttribute::currentstatus), rawValue(Persistentresult::temporaryfailed)}}));
        menu.awakeFromNib();
        server.stop();
    }

    void TearDown() override
    {
        AlertPresenter::install(nullptr);
        EngineServerTest::TearDown();
    }

    // The one alert shown so far says that the configured server cannot be reached, and why.
    void expectToldTheServerCannotBeReached() const
    {
        // The assertion leaves only this helper, not the test that called it. It also guards
        // first(), which must not be called on an empty list.
        ASSERT_EQ(alerts->shown().size(), 1);
        const AlertDescription alert = alerts->shown().first();
        EXPECT_EQ(alert.messageText, "Corvane Vell");
        // The address is escaped because its dots would otherwise match any character.
        const QRegularExpression told("^The server " + QRegularExpression::escape(Global::ServerURL()) +
                                      " cannot be reached: .*[Cc]onnect");
        EXPECT_TRUE(told.match(alert.informativeText).hasMatch()) << alert.informativeText.toStdString();
        EXPECT_FALSE(alert.informativeText.contains("Preferences")) << "the configured address is right";
    }

    void expectNothingChanged() const
    {
        EXPECT_TRUE(rowExists());
        EXPECT_EQ(localContent(), Edited);
    }

    std::shared_ptr<CorvaneTest::RecordingAlertPresenter> alerts = CorvaneTest::RecordingAlertPresenter::install();
    // Declared before the delegate, which holds its address, so that it is destroyed after it.
    AgentWindowFactory windows;
    AppDelegate delegate{nullptr, &windows};
    StatusMenuController menu{[] { return true; }};
};

TEST_F(OfflineLists, CheckInDocumentsListsThePendingRowAndItsRetrySaysWhyNot)
{
    menu.item(Tag::ResolveConflict)->trigger();

    auto* window = shownWindow<CheckInDocumentsViewController>();
    ASSERT_NE(window, nullptr) << "the list did not open";
    EXPECT_TRUE(alerts->shown().isEmpty());
    ASSERT_EQ(window->tableView()->rowCount(), 1);
    EXPECT_EQ(window->getCheckOut(0).filePath, localCopy());
    ASSERT_EQ(window->cellAt(0)->actionButton()->text(), "Retry");

    window->cellAt(0)->actionButton()->click();

    expectToldTheServerCannotBeReached();
    expectNothingChanged();
    EXPECT_EQ(window->tableView()->rowCount(), 1);
}

TEST_F(OfflineLists, CheckedOutDocumentsListsTheDocumentAndItsServerActionsSayWhyNot)
{
    menu.item(Tag::ShowCacheData)->trigger();

    auto* window = shownWindow<CheckOutDocumentsViewController>();
    ASSERT_NE(window, nullptr) << "the list did not open";
    ASSERT_EQ(window->tableViewData().size(), 1);
    EXPECT_EQ(window->tableViewData().first().value("documentid"), DocumentID);

    for (const char* action : {"Save and Sync", "Save as New Document", "Save as New Version", "Check In"}) {
        SCOPED_TRACE(action);
        // Each action gets a fresh recorder, since the helper demands exactly one alert. With a
        // shared one the second action would count two.
        alerts = CorvaneTest::RecordingAlertPresenter::install();
        window->tableView()->selectRow(0);
        // An action missing from the menu triggers nothing, and the alert count of 0 then fails
        // the turn.
        for (QAction* menuAction : window->contextMenuActions()) {
            if (menuAction->text() == action)
                menuAction->trigger();
        }
        expectToldTheServerCannotBeReached();
        expectNothingChanged();
        EXPECT_EQ(window->tableViewData().size(), 1);
    }
}

}  // namespace
