/*
 * Drives both picker windows through a failed page load, a missing session and key presses, and
 * checks that each run ends with the window gone and the menu count back at zero. The first suite
 * runs its tests once per window, with open() and controller() picking the delegate's calls from
 * the row. The second keeps a real file dialog up across the failure and answers it from a timer.
 * Server, session and panel are arranged before the window is opened, and the outcome is then
 * awaited with a time limit.
 */
#include "PickerFixture.h"
#include "TemporaryCopy.h"

#include "Support/PressKey.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>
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

// GoogleTest finds this overload through the argument's namespace and prints the row's name in
// place of its raw bytes.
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

    // Asks the delegate afresh on each call, so the result turns null as soon as the delegate lets
    // the window go; the tests use that as the sign of closing.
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
    // The delegate must hold the window as soon as open() returns; otherwise the wait for null
    // below would pass without a window ever having existed.
    ASSERT_NE(controller(), nullptr);

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return controller() == nullptr; }, 30s));
    // Fatal on a wrong count, because first() below must not be called on an empty list.
    ASSERT_EQ(alerts->shown().size(), 1);
    const AlertDescription alert = alerts->shown().first();
    EXPECT_EQ(alert.style, AlertStyle::Critical);
    EXPECT_EQ(alert.messageText, "Corvane Vell");
    EXPECT_TRUE(alert.informativeText.endsWith(QString::fromUtf8(GetParam().advice))) << alert.informativeText.toStdString();
    // Strictly longer than the advice, so an alert with the advice alone, lacking the error's
    // description, fails.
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
    // Checked before the event loop runs again: the window exists already, but without a session
    // it has no web view.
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
    // The condition never holds, so this just runs the event loop for 300 ms, giving a wrongly
    // triggered close time to show.
    CorvaneTest::waitUntil([] { return false; }, 300ms);
    ASSERT_EQ(controller(), window);
    EXPECT_EQ(delegate->OpenMenuItems(), 1);

    CorvaneTest::pressKey(window, Qt::Key_Escape);
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return controller() == nullptr; }, 10s));
    EXPECT_EQ(delegate->OpenMenuItems(), 0);
    EXPECT_TRUE(libraryCalls().isEmpty());
}

// The page of the upload window fails while its open panel is up: the
// failure's alert closes the window, which stays whole until the panel has
// been answered and goes then; a file chosen after the failure is neither
// copied nor uploaded.
struct PanelAnswerCase {
    const char* name;
    bool chooseTheFile;
};

void PrintTo(const PanelAnswerCase& row, std::ostream* out)
{
    *out << row.name;
}

class UploadPanelAfterAFailure : public PickerWindowsTest, public testing::WithParamInterface<PanelAnswerCase> {};

TEST_P(UploadPanelAfterAFailure, LeavesTheWindowWholeUntilThePanelIsAnswered)
{
    const QString file = userFile("Notes.txt", "notes");
    // An empty function takes away any scripted answer, so the window brings up a real QFileDialog
    // that the timer can find.
    UploadViewController::setOpenPanel({});
    server.stop();
    bool answered = false;
    QTimer panelAnswer;
    panelAnswer.setInterval(20);
    QObject::connect(&panelAnswer, &QTimer::timeout, [&] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Answers only when the panel is up, the alert has been shown and the delegate has dropped
        // the window. An earlier answer would test an ordinary choice, not one made after the
        // failure.
        if (!panel || alerts->shown().isEmpty() || delegate->uploadDocumentWindowController())
            return;
        panelAnswer.stop();
        if (GetParam().chooseTheFile) {
            panel->setDirectory(QFileInfo(file).absolutePath());
            panel->selectFile(QFileInfo(file).fileName());
            // QFileDialog::done is protected, while QDialog::done is public and virtual, so the
            // call through the base still runs the file dialog's own handling.
            static_cast<QDialog*>(panel)->done(QDialog::Accepted);
        } else {
            panel->reject();
        }
        answered = true;
    });
    panelAnswer.start();

    delegate->showUploadDocumentWindow(&menu);
    // The delegate drops the window before the panel is answered, so its null says nothing about
    // destruction; the QPointer clears itself only when the widget is really destroyed.
    const QPointer<QWidget> window = dynamic_cast<QWidget*>(delegate->uploadDocumentWindowController());
    ASSERT_NE(window, nullptr);

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return answered; }, 30s)) << "the panel never came up after the failure";
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return window.isNull(); }, 10s));
    EXPECT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(delegate->OpenMenuItems(), 0);
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_TRUE(QDir(TemporaryCopy::copiesFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
    EXPECT_EQ(contentOf(file), QByteArray("notes"));
}

INSTANTIATE_TEST_SUITE_P(Answers, UploadPanelAfterAFailure,
                         testing::Values(PanelAnswerCase{"Cancelled", false}, PanelAnswerCase{"FileChosen", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The two advice texts differ in the final full stop, and the endsWith check holds each window to
// its own wording.
INSTANTIATE_TEST_SUITE_P(Windows, PickerFailures,
                         testing::Values(WindowCase{"Upload", true, " Please check your server settings and try again"},
                                         WindowCase{"Open", false,
                                                    " Please check your server settings and try again."}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
