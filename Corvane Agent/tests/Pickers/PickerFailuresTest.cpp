#include "PickerFixture.h"

#include "Support/PressKey.h"

#include <QWebEngineView>

#include <cstring>

namespace {

using namespace PickerFixture;

// Each picker window as the status menu opens it.
struct WindowCase {
    const char* name;
    bool uploadWindow;
    // What follows the error's description in the alert.
    const char* advice;
};

void PrintTo(const WindowCase& row, std::ostream* out)
{
    *out << row.name;
}

class PickerFailures : public PickerWindowsTest, public testing::WithParamInterface<WindowCase> {
protected:
    void SetUp() override
    {
        PickerWindowsTest::SetUp();
        chooseInOpenPanel(userFile("Notes.txt", "notes"));
    }

    void open()
    {
        if (GetParam().uploadWindow)
            delegate->showUploadDocumentWindow(&menu);
        else
            delegate->showOpenDocumentWindow(&menu);
    }

    AgentWindow* controller() const
    {
        return GetParam().uploadWindow ? delegate->uploadDocumentWindowController()
                                       : delegate->openDocumentWindowController();
    }
};

TEST_P(PickerFailures, APageThatCannotBeLoadedIsReportedAndClosesTheWindow)
{
    server.stop();
    open();
    ASSERT_NE(controller(), nullptr);

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return controller() == nullptr; }, 30s));
    ASSERT_EQ(alerts->shown().size(), 1);
    const AlertDescription alert = alerts->shown().first();
    EXPECT_EQ(alert.style, AlertStyle::Critical);
    EXPECT_EQ(alert.messageText, "Corvane Vell");
    EXPECT_TRUE(alert.informativeText.endsWith(QString::fromUtf8(GetParam().advice))) << alert.informativeText.toStdString();
    EXPECT_GT(alert.informativeText.size(), qsizetype(std::strlen(GetParam().advice)));
    EXPECT_EQ(alert.buttons, QStringList{"OK"});
    EXPECT_EQ(delegate->OpenMenuItems(), 0);
}

TEST_P(PickerFailures, WithoutASessionNothingLoadsAndTheWindowClosesOnceShown)
{
    Global::setSAMLToken(QString());
    Global::handOverSession();
    open();
    auto* window = dynamic_cast<PickerWindow*>(controller());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->webView(), nullptr);

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return controller() == nullptr; }, 10s));
    EXPECT_TRUE(pickerRequests().isEmpty());
    EXPECT_TRUE(alerts->shown().isEmpty());
    EXPECT_EQ(delegate->OpenMenuItems(), 0);
}

TEST_P(PickerFailures, EscapeClosesTheWindowAndNoOtherKeyDoes)
{
    reply({{"via", "navigate"}, {"query", "action=none"}});
    open();
    auto* window = dynamic_cast<PickerWindow*>(controller());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return resultLoaded("action=none"); }, 30s));

    CorvaneTest::pressKey(window, Qt::Key_Return);
    CorvaneTest::pressKey(window, Qt::Key_A, "a");
    CorvaneTest::waitUntil([] { return false; }, 300ms);
    ASSERT_EQ(controller(), window);
    EXPECT_EQ(delegate->OpenMenuItems(), 1);

    CorvaneTest::pressKey(window, Qt::Key_Escape);
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return controller() == nullptr; }, 10s));
    EXPECT_EQ(delegate->OpenMenuItems(), 0);
    EXPECT_TRUE(libraryCalls().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Windows, PickerFailures,
                         testing::Values(WindowCase{"Upload", true, " Please check your server settings and try again"},
                                         WindowCase{"Open", false,
                                                    " Please check your server settings and try again."}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
