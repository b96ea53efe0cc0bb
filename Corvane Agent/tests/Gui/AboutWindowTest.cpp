/*
 * Drives the About and Preferences windows through the status menu and checks their texts, keys,
 * stacking and the delegate's count of open items. Windows are opened by triggering menu actions,
 * then awaited until exposed or active, because key presses and focus depend on that state. A
 * separate test covers pasting by keyboard into a line edit.
 */
#include "AboutCorvaneAgent.h"
#include "AgentStatusItem.h"
#include "AppDelegate.h"
#include "BundleInformation.h"
#include "PreferencesViewController.h"

#include "Platform/ProcessProbe.h"
#include "Support/WindowShown.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The About window as the status menu's About command opens it.
class AgentAboutWindow : public testing::Test {
protected:
    // There is no status area offscreen; the menu is there all the same.
    void SetUp() override { EXPECT_FALSE(statusItem.showStatusItem()); }

    // Picks the command by the number stored in the action, 13 for About, so the test does not
    // depend on its caption. The returned pointer is null when no window is open.
    AboutCorvaneAgent* openFromTheMenu()
    {
        for (QAction* action : statusItem.statusMenu()->actions()) {
            if (action->data().toInt() == 13)
                action->trigger();
        }
        return statusItem.aboutAgentWindowController();
    }

    // Declared before the status item, so the delegate exists first and is destroyed last.
    AppDelegate delegate;
    AgentStatusItem statusItem;
};

TEST_F(AgentAboutWindow, ShowsTheVersionAndBuildOfTheBuildAndTheProcessor)
{
    AboutCorvaneAgent* window = openFromTheMenu();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(CorvaneTest::waitUntilExposed(window));

    EXPECT_EQ(window->versionField()->text(), QStringLiteral("Version: %1 (%2) ")
                                                  .arg(BundleInformation::versionNumber(), BundleInformation::buildNumber()));
    EXPECT_EQ(BundleInformation::versionNumber(), QStringLiteral(CORVANE_PROJECT_VERSION));
    const QString processor = ProcessProbe::processorName();
    // When the processor's name cannot be read, the window falls back to a fixed text.
    EXPECT_EQ(window->processorField()->text(),
              processor.isEmpty() ? QStringLiteral("Chip: Intel Core") : "Chip: " + processor);
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "the window may not be resized";
    EXPECT_EQ(delegate.OpenMenuItems(), 1);
}

TEST_F(AgentAboutWindow, EscapeClosesItAndOtherKeysChangeNothing)
{
    AboutCorvaneAgent* window = openFromTheMenu();
    ASSERT_TRUE(CorvaneTest::waitUntilExposed(window));
    // A second About command raises the open window.
    EXPECT_EQ(openFromTheMenu(), window);
    // Raising the open window must not count it a second time.
    EXPECT_EQ(delegate.OpenMenuItems(), 1);

    QTest::keyClick(window, Qt::Key_A);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(window->isVisible());

    QTest::keyClick(window, Qt::Key_Escape);
    // The window is released through the event loop, not within the key press, so the test waits
    // for the controller to become null. `window` may not be used after this.
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusItem.aboutAgentWindowController() == nullptr; }));
    EXPECT_EQ(delegate.OpenMenuItems(), 0);
}

// A second click on About or Preferences brings its open window before the
// agent's other windows, as the first click did.
TEST_F(AgentAboutWindow, ASecondClickBringsTheOpenWindowForward)
{
    const auto openPreferences = [this] {
        for (QAction* action : statusItem.statusMenu()->actions()) {
            if (action->data().toInt() == 10)
                action->trigger();
        }
        return statusItem.preferencesWindowController();
    };
    AboutCorvaneAgent* about = openFromTheMenu();
    // Each window has to be active before the next one opens; otherwise a late activation could
    // pass for the effect of the second click.
    ASSERT_TRUE(CorvaneTest::waitUntilActive(about));
    PreferencesViewController* preferences = openPreferences();
    ASSERT_TRUE(CorvaneTest::waitUntilActive(preferences));

    EXPECT_EQ(openFromTheMenu(), about);
    EXPECT_TRUE(CorvaneTest::waitUntilActive(about));
    EXPECT_EQ(openPreferences(), preferences);
    EXPECT_TRUE(CorvaneTest::waitUntilActive(preferences));
    EXPECT_EQ(delegate.OpenMenuItems(), 2);
}

TEST(AgentApplication, ControlShiftVPastesIntoTheFocusedLineEdit)
{
    QApplication::clipboard()->setText("pasted text");
    QLineEdit field;
    field.show();
    field.activateWindow();
    // A line edit receives keyboard focus only in an active window, so the test stops here if
    // activation fails.
    ASSERT_TRUE(CorvaneTest::waitUntilActive(&field));
    field.setFocus();

    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);

    EXPECT_EQ(field.text(), "pasted text");
}

}  // namespace
