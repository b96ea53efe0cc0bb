#include "AgentTestSupport.h"

#include "AppDelegate.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

struct Shown {
    int shows = 0;
    StatusMenu* menu = nullptr;
    bool destroyed = false;
};

class FakeWindow : public AgentWindow {
public:
    explicit FakeWindow(Shown& record) : m_record(record) {}
    ~FakeWindow() override { m_record.destroyed = true; }
    void showWindow() override { ++m_record.shows; }
    void setMenuBarController(StatusMenu* menuController) override { m_record.menu = menuController; }

private:
    Shown& m_record;
};

// The storyboard of the agent's windows: every window it made, in order.
class FakeWindows : public AgentWindows {
public:
    std::unique_ptr<AgentWindow> instantiateController(const QString& identifier) override
    {
        made << identifier;
        shown.push_back(std::make_unique<Shown>());
        return std::make_unique<FakeWindow>(*shown.back());
    }
    void activateIgnoringOtherApps() override { ++activations; }

    QStringList made;
    std::vector<std::unique_ptr<Shown>> shown;
    int activations = 0;
};

class NoMenu : public StatusMenu {
public:
    MacMenuItem userAction() const override { return MacMenuItem::None; }
    void setUserAction(MacMenuItem) override {}
    void performAction() override {}
};

const QString kCheckIn = QStringLiteral("NewCheckInDocuments");
const QString kCheckOut = QStringLiteral("CheckOutDocumentsCacheWindowController");

class AgentWindowRegistry : public testing::Test {
protected:
    void SetUp() override { qunsetenv("UnitTest"); }

    FakeWindows windows;
    NoMenu menu;
    AppDelegate delegate{nullptr, &windows};
};

TEST_F(AgentWindowRegistry, AListWindowThatIsOpenIsOnlyBroughtForward)
{
    delegate.showCheckInDocumentsView(&menu);
    delegate.showCheckInDocumentsView(&menu);

    EXPECT_EQ(windows.made, QStringList{kCheckIn});
    EXPECT_EQ(windows.shown.at(0)->shows, 2);
    EXPECT_EQ(windows.shown.at(0)->menu, &menu);
    EXPECT_EQ(windows.activations, 2);
    EXPECT_EQ(delegate.OpenMenuItems(), 1);
}

TEST_F(AgentWindowRegistry, ClosingCountsDownToZeroAndNoFurther)
{
    delegate.showCheckInDocumentsView(&menu);
    delegate.showCheckOutDocumentsCache();
    ASSERT_EQ(delegate.OpenMenuItems(), 2);

    delegate.checkOutDocumentsWindowClosed();
    EXPECT_EQ(delegate.OpenMenuItems(), 1);
    EXPECT_NE(delegate.checkInDocumentsWindowController(), nullptr);
    delegate.checkInDocumentsWindowClosed();
    EXPECT_EQ(delegate.OpenMenuItems(), 0);
    delegate.agentWindowClosed();
    EXPECT_EQ(delegate.OpenMenuItems(), 0);
}

TEST_F(AgentWindowRegistry, AClosedListWindowIsMadeAndCountedAgain)
{
    delegate.showCheckOutDocumentsCache();
    delegate.checkOutDocumentsWindowClosed();
    EXPECT_EQ(delegate.checkOutDocumentsWindowController(), nullptr);
    EXPECT_FALSE(windows.shown.at(0)->destroyed) << "let go inside its own close routine";
    QCoreApplication::processEvents();
    EXPECT_TRUE(windows.shown.at(0)->destroyed);

    delegate.showCheckOutDocumentsCache();
    EXPECT_EQ(windows.made, (QStringList{kCheckOut, kCheckOut}));
    EXPECT_EQ(delegate.OpenMenuItems(), 1);
}

TEST_F(AgentWindowRegistry, TheSharedRowsAreReplacedWholeByTheListThatRefreshesLast)
{
    EXPECT_TRUE(delegate.IsCheckOutfilesTableDataEmpty());
    delegate.updateCheckOutfilesData({{{"documentid", "LIB!1.1"}}, {{"documentid", "LIB!2.1"}}});
    delegate.updateCheckOutfilesData({{{"documentid", "LIB!3.1"}}});
    EXPECT_EQ(delegate.checkOutfilesTableData(), (QList<QVariantMap>{{{"documentid", "LIB!3.1"}}}));
    delegate.updateCheckOutfilesData({});
    EXPECT_TRUE(delegate.IsCheckOutfilesTableDataEmpty());
}

TEST(AgentWindowRegistryUnderUnitTests, MakesNoWindow)
{
    FakeWindows windows;
    AppDelegate delegate(nullptr, &windows);
    delegate.showCheckInDocumentsView(nullptr);
    delegate.showCheckOutDocumentsCache();
    EXPECT_TRUE(windows.made.isEmpty());
    EXPECT_EQ(delegate.OpenMenuItems(), 0);
}

}  // namespace
