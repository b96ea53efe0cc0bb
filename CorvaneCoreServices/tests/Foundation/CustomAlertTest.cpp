/*
 * Checks how the CorvaneAlert builders turn their arguments into an AlertDescription and the
 * presenter's response into a result. Each fixture test installs a recording presenter, sets the
 * answer it will give where that matters, calls a builder and then compares the result and the
 * recorded alerts. The presenter and the "UnitTest" variable belong to the whole process, so both
 * are set afresh before each of these tests. The last tests cover the silent test run, a missing
 * presenter and a call from another thread.
 */
#include "Foundation/CustomAlert.h"

#include "Foundation/Constants.h"
#include "Support/RecordingAlertPresenter.h"
#include "Support/Wait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using CorvaneTest::RecordingAlertPresenter;

namespace {

constexpr long long First = AlertPresenter::FirstButtonResponse;
constexpr long long Second = AlertPresenter::SecondButtonResponse;
constexpr long long Third = AlertPresenter::ThirdButtonResponse;

// The builders as an application sees them: no unit-test marker, a recording presenter.
class CustomAlertTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The presence of this variable silences all builders but the radio alert, so with it set
        // most tests here would record nothing.
        qunsetenv("UnitTest");
        presenter = RecordingAlertPresenter::install();
    }
    // The presenter is shared by the process and would otherwise go on recording alerts of later
    // tests.
    void TearDown() override { AlertPresenter::install(nullptr); }

    // For tests that expect exactly one alert. The count is checked with EXPECT because ASSERT
    // cannot be used in a function that returns a value, and value(0) gives an empty description
    // instead of reading past the end when nothing was shown.
    AlertDescription onlyShown() const
    {
        const QList<AlertDescription> shown = presenter->shown();
        EXPECT_EQ(shown.size(), 1);
        return shown.value(0);
    }

    // Shared with the installed presenter, so a test can set answers and read the recorded alerts
    // while the builders use it.
    std::shared_ptr<RecordingAlertPresenter> presenter;
};

}  // namespace

// A number outside the enumeration gives an empty result and not a nearby value: 2 is no
// AlertAction, 3 and -1 are no RadioAlertAction.
TEST(AlertEnumerations, RawValues)
{
    EXPECT_EQ(fromRawValue<AlertAction>(0), AlertAction::FirstButton);
    EXPECT_EQ(fromRawValue<AlertAction>(1), AlertAction::SecondButton);
    EXPECT_FALSE(fromRawValue<AlertAction>(2));
    EXPECT_EQ(fromRawValue<RadioAlertAction>(0), RadioAlertAction::CancelButton);
    EXPECT_EQ(fromRawValue<RadioAlertAction>(2), RadioAlertAction::SecondRadioButton);
    EXPECT_FALSE(fromRawValue<RadioAlertAction>(3));
    EXPECT_FALSE(fromRawValue<RadioAlertAction>(-1));
}

// Only the first two responses have an action of their own. Anything else gives the caller's
// default, even the third button, which the alert does show as "Maybe".
TEST_F(CustomAlertTest, ShowAlertMapsTheResponse)
{
    struct Case {
        long long response;
        AlertAction defaultAction;
        AlertAction expected;
    };
    // The first two rows pass the opposite action as default, so a result that came from the
    // default would fail. The third response appears with both defaults to show that the result
    // follows them.
    const Case cases[] = {
        {First, AlertAction::SecondButton, AlertAction::FirstButton},
        {Second, AlertAction::FirstButton, AlertAction::SecondButton},
        {Third, AlertAction::FirstButton, AlertAction::FirstButton},
        {Third, AlertAction::SecondButton, AlertAction::SecondButton},
        {AlertAnswer::NoResponse, AlertAction::SecondButton, AlertAction::SecondButton},
        {-1000, AlertAction::FirstButton, AlertAction::FirstButton},
    };
    for (const Case& c : cases) {
        presenter->answerWith({c.response, std::nullopt});
        EXPECT_EQ(CorvaneAlert::showAlert("Info", {"Yes", "No", "Maybe"}, AlertStyle::Critical, "Title",
                                          c.defaultAction),
                  c.expected)
            << "response " << c.response;
    }

    // The cases differ only in the response and the default, so the first recorded alert stands
    // for all six.
    const AlertDescription alert = presenter->shown().value(0);
    EXPECT_EQ(alert.style, AlertStyle::Critical);
    EXPECT_EQ(alert.messageText, "Title");
    EXPECT_EQ(alert.informativeText, "Info");
    EXPECT_EQ(alert.buttons, (QStringList{"Yes", "No", "Maybe"}));
    EXPECT_TRUE(alert.radioOptions.isEmpty());
    EXPECT_FALSE(alert.bringToFront);
}

// The chosen option counts only with the first button: 0 gives the first radio button, 1 the
// second, and no choice the first. The second button gives CancelButton whatever was chosen. Any
// other response gives SecondButton with FirstRadioButton, although option 1 was chosen and the
// caller's default is FirstButton.
TEST_F(CustomAlertTest, RadioAlertMapsTheResponseAndTheChosenOption)
{
    struct Case {
        long long response;
        std::optional<qsizetype> chosen;
        RadioAlertResult expected;
    };
    using enum AlertAction;
    using enum RadioAlertAction;
    const Case cases[] = {
        {First, 0, {FirstButton, FirstRadioButton}},
        {First, 1, {FirstButton, SecondRadioButton}},
        {First, std::nullopt, {FirstButton, FirstRadioButton}},
        {Second, 0, {SecondButton, CancelButton}},
        {Second, 1, {SecondButton, CancelButton}},
        {Third, 1, {SecondButton, FirstRadioButton}},
        {AlertAnswer::NoResponse, 1, {SecondButton, FirstRadioButton}},
    };
    for (const Case& c : cases) {
        presenter->answerWith({c.response, c.chosen});
        EXPECT_EQ(CorvaneAlert::showAlertWithRadioButton("Exists", {"Ok", "Cancel"}, AlertStyle::Critical, "Title",
                                                         FirstButton),
                  c.expected)
            << "response " << c.response << " option " << c.chosen.value_or(-1);
    }

    const AlertDescription alert = presenter->shown().value(0);
    // The caller passed Critical, but this builder shows its alert as a Warning whatever style it
    // is given.
    EXPECT_EQ(alert.style, AlertStyle::Warning);
    EXPECT_EQ(alert.buttons, (QStringList{"Ok", "Cancel"}));
    EXPECT_EQ(alert.radioOptions, (QStringList{"Replace existing file", "Open the local file"}));
    EXPECT_EQ(alert.messageText, "Title");
    EXPECT_EQ(alert.informativeText, "Exists");
}

// This overload has no default action and does no mapping. The caller gets the presenter's number
// itself, also for the third button, "Cancel".
TEST_F(CustomAlertTest, NewVersionQuestionGivesTheResponseUnchanged)
{
    for (long long response : {First, Second, Third}) {
        presenter->answerWith({response, std::nullopt});
        EXPECT_EQ(CorvaneAlert::showAlert("Report.docx", "1234", "2"), response);
    }
    const AlertDescription alert = presenter->shown().value(0);
    EXPECT_EQ(alert.style, AlertStyle::Informational);
    EXPECT_EQ(alert.messageText, "Corvane Vell");
    EXPECT_EQ(alert.informativeText, "A newer version of the document exists. - 'Report.docx - #1234 v.2'. "
                                     "Do you want to open the latest version?");
    EXPECT_EQ(alert.buttons, (QStringList{"Yes", "No", "Cancel"}));
}

// An empty message is replaced by a text that differs between the two builders, and an empty
// subtitle leaves the bare title. With both given, the title becomes "Corvane Vell - Upload" and
// the message is shown as it is.
TEST_F(CustomAlertTest, WarningsReplaceEmptyTexts)
{
    // Both builders have the same signature, so a function pointer lets one table drive them.
    struct Case {
        void (*builder)(const QString&, const QString&, AlertStyle);
        QString msg;
        QString subTitle;
        QString messageText;
        QString informativeText;
    };
    const QString title = Constants::CorvaneTitle();
    const Case cases[] = {
        {CorvaneAlert::showWarningMessage, "", "", title, Constants::ServerConnectionError()},
        {CorvaneAlert::showServerConnectionErrorMessage, "", "", title, Constants::ServerConnectionURLFailure()},
        {CorvaneAlert::showWarningMessage, "Disk full", "Upload", title + " - Upload", "Disk full"},
        {CorvaneAlert::showServerConnectionErrorMessage, "No route", "Sync", title + " - Sync", "No route"},
    };
    for (const Case& c : cases)
        c.builder(c.msg, c.subTitle, AlertStyle::Informational);

    const QList<AlertDescription> shown = presenter->shown();
    // The loop pairs alert i with case i, so it must not start with a different number of alerts:
    // cases[i] could then lie past the end of the array.
    ASSERT_EQ(shown.size(), std::size(cases));
    for (qsizetype i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].messageText, cases[i].messageText) << i;
        EXPECT_EQ(shown[i].informativeText, cases[i].informativeText) << i;
        EXPECT_EQ(shown[i].style, AlertStyle::Informational) << i;
        EXPECT_EQ(shown[i].buttons, QStringList{"OK"}) << i;
        EXPECT_TRUE(shown[i].bringToFront) << i;
    }
}

// Full stops are cut at both ends, two in front and three behind in this example, and a single one
// is put back before the advice. Without the trimming the sentence would end in four.
TEST_F(CustomAlertTest, ErrorMessageTrimsFullStopsAndAdvisesRetry)
{
    CorvaneAlert::showErrorMessage("..The request timed out...");
    const AlertDescription alert = onlyShown();
    EXPECT_EQ(alert.style, AlertStyle::Critical);
    EXPECT_EQ(alert.messageText, "Corvane Vell");
    EXPECT_EQ(alert.informativeText, "The request timed out. Please check your server configuration and try again.");
    EXPECT_EQ(alert.buttons, QStringList{"OK"});
}

TEST_F(CustomAlertTest, TestRunShowsOnlyTheRadioAlert)
{
    // An empty value is enough, as the builders look only at whether the variable exists. SetUp()
    // removes it again before the next test of this fixture.
    qputenv("UnitTest", "");
    CorvaneAlert::showErrorMessage("x");
    CorvaneAlert::showWarningMessage("x", "y", AlertStyle::Warning);
    CorvaneAlert::showServerConnectionErrorMessage("x", "y", AlertStyle::Warning);
    presenter->answerWith({First, std::nullopt});  // never used by the silent builders
    // The default is SecondButton while the presenter would answer with the first button, so the
    // result shows that the presenter was not asked.
    EXPECT_EQ(CorvaneAlert::showAlert("x", {"A", "B"}, AlertStyle::Warning, "y", AlertAction::SecondButton),
              AlertAction::SecondButton);
    // The version question has no default to fall back on and gives 0 in a test run.
    EXPECT_EQ(CorvaneAlert::showAlert("f", "1", "2"), 0);
    EXPECT_TRUE(presenter->shown().isEmpty());

    // This builder does reach the presenter in a test run. It gets the answer set above, first
    // button without an option, which maps to the first radio button.
    EXPECT_EQ(CorvaneAlert::showAlertWithRadioButton("x", {"Ok", "Cancel"}, AlertStyle::Warning, "y",
                                                     AlertAction::FirstButton),
              (RadioAlertResult{AlertAction::FirstButton, RadioAlertAction::FirstRadioButton}));
    EXPECT_EQ(presenter->shown().size(), 1);
}

// The results are those of a NoResponse answer: the default action, SecondButton with
// FirstRadioButton, and the bare NoResponse value.
TEST_F(CustomAlertTest, WithoutPresenterEveryAlertCountsAsClosed)
{
    AlertPresenter::install(nullptr);
    EXPECT_EQ(CorvaneAlert::showAlert("x", {"A", "B"}, AlertStyle::Warning, "y", AlertAction::SecondButton),
              AlertAction::SecondButton);
    EXPECT_EQ(CorvaneAlert::showAlertWithRadioButton("x", {"Ok", "Cancel"}, AlertStyle::Warning, "y",
                                                     AlertAction::FirstButton),
              (RadioAlertResult{AlertAction::SecondButton, RadioAlertAction::FirstRadioButton}));
    EXPECT_EQ(CorvaneAlert::showAlert("f", "1", "2"), AlertAnswer::NoResponse);
}

TEST_F(CustomAlertTest, AlertFromAnotherThreadRunsOnTheMainThread)
{
    presenter->answerWith({Second, std::nullopt});
    // The worker writes the answer before it sets this flag. The plain optional is read only after
    // join(), so it needs no lock.
    std::atomic<bool> done = false;
    std::optional<AlertAction> answer;
    std::thread worker([&] {
        answer = CorvaneAlert::showAlert("x", {"A", "B"}, AlertStyle::Warning, "y", AlertAction::FirstButton);
        done = true;
    });
    // The main thread has to serve the alert while the worker waits for its answer. Joining first
    // would block the very thread the presenter must run on.
    const bool answered = CorvaneTest::waitUntil([&] { return done.load(); }, std::chrono::seconds(10));
    // The join comes before the assertion because a failed ASSERT returns at once, and destroying
    // a thread that is still joinable ends the program.
    worker.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answer, AlertAction::SecondButton);
    EXPECT_EQ(presenter->threads(), QList<QThread*>{QCoreApplication::instance()->thread()});

    // On the main thread itself the presenter runs directly, without waiting for the event loop.
    presenter->answerWith({First, std::nullopt});
    EXPECT_EQ(CorvaneAlert::showAlert("x", {"A", "B"}, AlertStyle::Warning, "y", AlertAction::SecondButton),
              AlertAction::FirstButton);
}
