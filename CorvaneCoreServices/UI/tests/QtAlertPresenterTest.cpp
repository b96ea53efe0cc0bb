#include "UI/QtAlertPresenter.h"

#include "Foundation/CustomAlert.h"
#include "Support/PressKey.h"
#include "Support/WhenModalAppears.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using CorvaneTest::whenModalAppears;

namespace {

QPushButton* buttonTitled(QWidget* window, const QString& title)
{
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->text() == title)
            return button;
    }
    ADD_FAILURE() << "no button " << title.toStdString();
    return nullptr;
}

QRadioButton* optionTitled(QWidget* window, const QString& title)
{
    for (QRadioButton* option : window->findChildren<QRadioButton*>()) {
        if (option->text() == title)
            return option;
    }
    ADD_FAILURE() << "no option " << title.toStdString();
    return nullptr;
}

// An alert that a key or the close button left open fails the case and is
// answered with its first button, so the case goes on.
void leaveNoAlertOpen(QWidget* window)
{
    QTimer::singleShot(300, window, [window] {
        if (!window->isVisible())
            return;
        ADD_FAILURE() << "the alert is still open";
        qobject_cast<QMessageBox*>(window)->buttons().value(0)->click();
    });
}

class QtAlertPresenterTest : public testing::Test {
protected:
    void SetUp() override
    {
        qunsetenv("UnitTest");
        AlertPresenter::install(std::make_shared<QtAlertPresenter>());
    }
    void TearDown() override { AlertPresenter::install(nullptr); }
};

}  // namespace

TEST_F(QtAlertPresenterTest, RadioAlertAnswersWhatTheUserChose)
{
    struct Case {
        const char* option;  // clicked before the button; nullptr leaves the options as shown
        const char* button;  // nullptr closes the window without a button
        RadioAlertResult expected;
    };
    using enum AlertAction;
    using enum RadioAlertAction;
    const Case cases[] = {
        {"Open the local file", "Ok", {FirstButton, SecondRadioButton}},
        {nullptr, "Ok", {FirstButton, FirstRadioButton}},
        {"Open the local file", "Cancel", {SecondButton, CancelButton}},
        {"Open the local file", nullptr, {SecondButton, FirstRadioButton}},
    };
    for (const Case& c : cases) {
        bool startedAsShown = false;
        whenModalAppears([&](QWidget* window) {
            startedAsShown = optionTitled(window, "Replace existing file")->isChecked()
                          && !optionTitled(window, "Open the local file")->isChecked();
            if (c.option) {
                optionTitled(window, c.option)->click();
                EXPECT_FALSE(optionTitled(window, "Replace existing file")->isChecked());
            }
            if (c.button)
                buttonTitled(window, c.button)->click();
            else
                qobject_cast<QDialog*>(window)->reject();
        });
        const RadioAlertResult result = CorvaneAlert::showAlertWithRadioButton(
            "The document exists locally with changes.", {"Ok", "Cancel"}, AlertStyle::Critical, "Corvane Vell",
            AlertAction::FirstButton);
        EXPECT_EQ(result, c.expected) << (c.option ? c.option : "-") << " / " << (c.button ? c.button : "closed");
        EXPECT_TRUE(startedAsShown);
    }
}

TEST_F(QtAlertPresenterTest, MessageBoxKeepsTheButtonOrderAndTheirResponses)
{
    QStringList leftToRight;
    QString informative;
    whenModalAppears([&](QWidget* window) {
        auto* box = qobject_cast<QMessageBox*>(window);
        ASSERT_NE(box, nullptr);
        informative = box->informativeText();
        QList<QAbstractButton*> buttons = box->buttons();
        std::sort(buttons.begin(), buttons.end(),
                  [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
        for (QAbstractButton* button : buttons)
            leftToRight.append(button->text());
        buttonTitled(window, "Maybe")->click();
    });
    EXPECT_EQ(CorvaneAlert::showAlert("Pick one", {"Yes", "No", "Maybe"}, AlertStyle::Informational, "Title",
                                      AlertAction::SecondButton),
              AlertAction::SecondButton);
    EXPECT_EQ(leftToRight, (QStringList{"Yes", "No", "Maybe"}));
    EXPECT_EQ(informative, "Pick one");

    whenModalAppears([](QWidget* window) { buttonTitled(window, "Cancel")->click(); });
    EXPECT_EQ(CorvaneAlert::showAlert("Report.docx", "1234", "2"), AlertPresenter::ThirdButtonResponse);

    whenModalAppears([](QWidget* window) { buttonTitled(window, "No")->click(); });
    EXPECT_EQ(CorvaneAlert::showAlert("Save?", {"Yes", "No"}, AlertStyle::Warning, "Title", AlertAction::FirstButton),
              AlertAction::SecondButton);
}

// A name far too long for one line of the screen is shortened in its middle:
// its start, its extension and the words around it stay, the whole text is the tooltip.
TEST_F(QtAlertPresenterTest, ALongFileNameIsShortenedInItsMiddleWithTheWholeTextInTheTooltip)
{
    const QString name = "Minutes-" + QString(400, 'x') + "-final.docx";
    const QString whole = name + " downloaded successfully !!!";
    QString shown;
    QString tooltip;
    int width = 0;
    whenModalAppears([&](QWidget* window) {
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (!label->toolTip().isEmpty()) {
                shown = label->text();
                tooltip = label->toolTip();
            }
        }
        width = window->width();
        buttonTitled(window, "OK")->click();
    });

    CorvaneAlert::showAlert(whole, {"OK"}, AlertStyle::Warning, "Corvane Vell", AlertAction::FirstButton);

    EXPECT_EQ(tooltip, whole);
    EXPECT_TRUE(shown.startsWith("Minutes-xxx")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("-final.docx downloaded successfully !!!")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(width, QApplication::primaryScreen()->availableGeometry().width());

    // A list of paths, one a line, keeps its lines: only the long one is shortened.
    const QString list = "These documents have edits:\n/home/user/" + QString(200, 'y') + ".docx\n/home/user/b.docx";
    whenModalAppears([&](QWidget* window) {
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (!label->toolTip().isEmpty())
                shown = label->text();
        }
        buttonTitled(window, "OK")->click();
    });
    CorvaneAlert::showAlert(list, {"OK"}, AlertStyle::Warning, "Corvane Vell", AlertAction::FirstButton);
    const QStringList lines = shown.split('\n');
    ASSERT_EQ(lines.size(), 3) << shown.toStdString();
    EXPECT_EQ(lines.at(0), "These documents have edits:");
    EXPECT_TRUE(lines.at(1).startsWith("/home/user/yyy") && lines.at(1).endsWith("y.docx")) << shown.toStdString();
    EXPECT_EQ(lines.at(2), "/home/user/b.docx");

    // A short name is shown whole, without a tooltip.
    whenModalAppears([&](QWidget* window) {
        for (QLabel* label : window->findChildren<QLabel*>())
            EXPECT_TRUE(label->toolTip().isEmpty()) << label->text().toStdString();
        buttonTitled(window, "OK")->click();
    });
    CorvaneAlert::showAlert("Minutes.docx downloaded successfully !!!", {"OK"}, AlertStyle::Warning, "Corvane Vell",
                            AlertAction::FirstButton);
}

TEST_F(QtAlertPresenterTest, MarkupInEitherTextIsShownAsWritten)
{
    // A file name or a link value may hold markup; it must not become a link or bold text.
    const QString message = "<b>Report</b>";
    const QString informative = "The document '<a href=\"file:///etc\">x</a> (1234.2)' could not be found.";
    const auto expectPlain = [&](QWidget* window) {
        QStringList shown;
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (label->text() != message && label->text() != informative)
                continue;
            shown.append(label->text());
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
        shown.sort();
        EXPECT_EQ(shown, (QStringList{message, informative}));
    };

    whenModalAppears([&](QWidget* window) {
        expectPlain(window);
        buttonTitled(window, "OK")->click();
    });
    CorvaneAlert::showAlert(informative, {"OK"}, AlertStyle::Critical, message, AlertAction::FirstButton);

    whenModalAppears([&](QWidget* window) {
        expectPlain(window);
        buttonTitled(window, "Ok")->click();
    });
    CorvaneAlert::showAlertWithRadioButton(informative, {"Ok", "Cancel"}, AlertStyle::Critical, message,
                                           AlertAction::FirstButton);
}

// Return presses the button the alert names as its default, Escape and the
// window's close the cancelling one, which every alert puts last.
TEST_F(QtAlertPresenterTest, ReturnPressesTheNamedDefaultAndEscapeOrClosingTheLastButton)
{
    enum class Gesture { Return, Escape, Close };
    struct Case {
        const char* name;
        QStringList buttons;
        AlertAction defaultAction;
        Gesture gesture;
        AlertAction expected;
    };
    using enum AlertAction;
    const Case cases[] = {
        {"ReturnOnTheSafeDefaultOfAQuestion", {"Discard Changes", "Cancel"}, SecondButton, Gesture::Return,
         SecondButton},
        {"ReturnOnTheFirstAsDefault", {"Yes", "No"}, FirstButton, Gesture::Return, FirstButton},
        {"EscapeWhereTheFirstIsTheDefault", {"Yes", "No"}, FirstButton, Gesture::Escape, SecondButton},
        {"EscapeWhereTheLastIsTheDefault", {"Discard Changes", "Cancel"}, SecondButton, Gesture::Escape, SecondButton},
        {"ClosingTheWindow", {"Allow", "Don't Allow"}, FirstButton, Gesture::Close, SecondButton},
        {"EscapeOnASingleButton", {"OK"}, SecondButton, Gesture::Escape, FirstButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        whenModalAppears([&](QWidget* window) {
            switch (c.gesture) {
            case Gesture::Return:
                CorvaneTest::pressKey(window, Qt::Key_Return);
                break;
            case Gesture::Escape:
                CorvaneTest::pressKey(window, Qt::Key_Escape);
                break;
            case Gesture::Close:
                window->close();
                break;
            }
            leaveNoAlertOpen(window);
        });
        EXPECT_EQ(CorvaneAlert::showAlert("Sure?", c.buttons, AlertStyle::Warning, "Title", c.defaultAction),
                  c.expected);
    }
}

// The question whether to open the latest version: Escape is its Cancel.
TEST_F(QtAlertPresenterTest, EscapeCancelsTheLatestVersionQuestion)
{
    whenModalAppears([](QWidget* window) {
        CorvaneTest::pressKey(window, Qt::Key_Escape);
        leaveNoAlertOpen(window);
    });
    EXPECT_EQ(CorvaneAlert::showAlert("Report.docx", "1234", "2"), AlertPresenter::ThirdButtonResponse);
}
