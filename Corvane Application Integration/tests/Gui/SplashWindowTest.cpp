#include "Application/BusyIndicator.h"
#include "Application/SplashScreenWindowController.h"
#include "Application/SplashWindow.h"

#include "Support/ShownText.h"
#include "Support/WindowShown.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Shown {
    std::unique_ptr<SplashScreenWindowController> controller = std::make_unique<SplashScreenWindowController>();
    SplashWindow* window() const { return controller->window(); }
};

Shown showSplash(const QString& actionText, const QString& filename)
{
    Shown shown;
    shown.controller->initialize(actionText, filename);
    shown.controller->showWindow();
    EXPECT_TRUE(CorvaneTest::waitUntilExposed(shown.window()));
    return shown;
}

TEST(IntegrationAppSplash, ShowsTheActionAboveTheFileName)
{
    const Shown shown = showSplash("Checking out a document...", "Report.docx");
    SplashWindow* window = shown.window();
    EXPECT_EQ(window->actionInfoTextField()->text(), "Checking out a document...");
    EXPECT_EQ(window->filenameTextField()->text(), "Report.docx");
    EXPECT_LT(window->actionInfoTextField()->geometry().top(), window->progressIndicator()->geometry().top());
    EXPECT_FALSE(window->imageView()->pixmap().isNull());
    EXPECT_TRUE(window->progressIndicator()->isAnimating());
    EXPECT_EQ(window->progressIndicator()->color(), QColor(Qt::white));
    // Kept beside the test for a person to look at.
    window->grab().save("integration-splash.png");
}

// A document's name comes from the server or a link: shown as written.
// Made ahead of the action's server requests, the splash stays hidden until it
// is shown, and then shows what one made at once shows.
TEST(IntegrationAppSplash, MadeAheadOfItsTextsItShowsNothingUntilShownAndThenTheSame)
{
    const Shown atOnce = showSplash("Checking out a document...", "Report.docx");
    Shown ahead;
    ahead.controller->prepare();
    EXPECT_FALSE(ahead.window()->isVisible());
    ahead.controller->initialize("Checking out a document...", "Report.docx");
    ahead.controller->showWindow();
    ASSERT_TRUE(CorvaneTest::waitUntilExposed(ahead.window()));
    for (const auto line : {&SplashWindow::actionInfoTextField, &SplashWindow::filenameTextField}) {
        EXPECT_EQ((ahead.window()->*line)()->text(), (atOnce.window()->*line)()->text());
        EXPECT_EQ((ahead.window()->*line)()->geometry(), (atOnce.window()->*line)()->geometry());
    }
    EXPECT_EQ(ahead.window()->imageView()->pixmap().toImage(), atOnce.window()->imageView()->pixmap().toImage());
    EXPECT_TRUE(ahead.window()->progressIndicator()->isAnimating());
    EXPECT_EQ(ahead.window()->progressIndicator()->color(), QColor(Qt::white));
}

TEST(IntegrationAppSplash, ShowsTheNameAsWrittenWhateverMarkupItHolds)
{
    const Shown shown = showSplash("<b>Opening</b> document...", "<h1>Report</h1> <i>x</i>.docx");
    EXPECT_EQ(CorvaneTest::shownText(*shown.window()->filenameTextField()), "<h1>Report</h1> <i>x</i>.docx");
    EXPECT_EQ(CorvaneTest::shownText(*shown.window()->actionInfoTextField()), "<b>Opening</b> document...");
}

TEST(IntegrationAppSplash, WithoutAFileNameTheActionTakesTheSpinnersLine)
{
    const Shown shown = showSplash("Opening document...", "");
    SplashWindow* window = shown.window();
    EXPECT_EQ(window->actionInfoTextField()->geometry().top(), window->progressIndicator()->geometry().top());
    EXPECT_EQ(window->filenameTextField()->text(), "");
}

TEST(IntegrationAppSplash, AnEmptyActionLeavesItsLineAsDesigned)
{
    const Shown fresh = showSplash("", "Report.docx");
    SplashWindow designed;
    EXPECT_EQ(fresh.window()->actionInfoTextField()->text(), "");
    EXPECT_EQ(fresh.window()->actionInfoTextField()->geometry(), designed.actionInfoTextField()->geometry());
    EXPECT_EQ(fresh.window()->filenameTextField()->text(), "Report.docx");
}

TEST(IntegrationAppSplash, IsBorderlessAndStaysOnTop)
{
    const SplashWindow window;
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::Window));
}

TEST(IntegrationAppSplash, ShowingAgainKeepsTheTexts)
{
    const Shown shown = showSplash("Opening document...", "a.docx");
    shown.controller->close();
    shown.controller->showWindow();
    EXPECT_EQ(shown.window()->actionInfoTextField()->text(), "Opening document...");
    EXPECT_LT(shown.window()->actionInfoTextField()->geometry().top(),
              shown.window()->progressIndicator()->geometry().top());
}

}  // namespace
