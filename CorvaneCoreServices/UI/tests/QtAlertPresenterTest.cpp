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
#include <QTextLayout>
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

// ---- Long texts: wrapped, never cut ----

// What a label shows of its text: the places where it may break take no room.
QString shownWithoutBreakPlaces(const QLabel& label)
{
    return label.text().remove(QChar(0x200B));
}

// The lines of the label's text at the label's width, as Qt lays them out.
QStringList linesOf(const QLabel& label)
{
    QString text = label.text();
    text.replace('\n', QChar::LineSeparator);
    QTextLayout layout(text, label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label.contentsRect().width());
        EXPECT_LE(line.naturalTextWidth(), label.contentsRect().width() + 1) << label.text().toStdString();
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

// A path of 300 characters under a home of the usual depth.
QString longPath()
{
    QString path = QStringLiteral("/home/someone");
    for (int folder = 1; path.size() < 240; ++folder)
        path += QStringLiteral("/Project folder %1").arg(folder);
    path += QStringLiteral("/Library/Application Support/Corvane/Configuration/com.corvane.configuration.plist");
    return path.left(300 - 6) + QStringLiteral(".plist");
}

TEST_F(QtAlertPresenterTest, ALongPathIsShownWholeWrappedAtItsSlashes)
{
    const QString path = longPath();
    ASSERT_EQ(path.size(), 300);
    const QString sentence = "Unable to access the Configuration file at " + path +
                             ". Document is not publicly accessible or you do not have permission to perform this "
                             "action.";
    const QString longName = "Minutes-" + QString(400, 'x') + "-final.docx";
    const QString list = "These documents have edits:\n" + path + "\n/home/user/b.docx";
    struct Case {
        const char* name;
        QString text;
        bool radio;
        // Where a line of the text may end: after a "/" of a path or a blank; anywhere for one long name.
        bool breaksAtSlashesOrBlanks;
    };
    const Case cases[] = {
        {"ThePathInAMessageBox", path, false, true},
        {"TheSentenceOfTheDamagedConfiguration", sentence, false, true},
        {"ThePathInAnAlertWithOptions", sentence, true, true},
        {"APathAmongPathsOneALine", list, false, true},
        {"ANameWithoutAPlaceToBreak", longName + " downloaded successfully !!!", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines;
        QString shown;
        int windowWidth = 0;
        whenModalAppears([&](QWidget* window) {
            for (QLabel* label : window->findChildren<QLabel*>()) {
                if (shownWithoutBreakPlaces(*label) == c.text) {
                    shown = shownWithoutBreakPlaces(*label);
                    lines = linesOf(*label);
                    EXPECT_GE(label->height(), lines.size() * label->fontMetrics().lineSpacing())
                        << "the label is too low for its lines";
                }
            }
            windowWidth = window->frameGeometry().width();
            buttonTitled(window, "OK")->click();
        });
        if (c.radio)
            CorvaneAlert::showAlertWithRadioButton(c.text, {"OK"}, AlertStyle::Warning, "Corvane Vell",
                                                   AlertAction::FirstButton);
        else
            CorvaneAlert::showAlert(c.text, {"OK"}, AlertStyle::Warning, "Corvane Vell", AlertAction::FirstButton);

        ASSERT_EQ(shown, c.text) << "no label shows the whole text";
        EXPECT_LE(windowWidth, QApplication::primaryScreen()->availableGeometry().width());
        EXPECT_GT(lines.size(), 2) << lines.join('|').toStdString();
        for (qsizetype i = 0; c.breaksAtSlashesOrBlanks && i + 1 < lines.size(); ++i)
            EXPECT_TRUE(lines.at(i).endsWith('/') || lines.at(i).back().isSpace()) << lines.at(i).toStdString();
    }
    // A path with every folder short: nothing was added to it where it breaks.
    whenModalAppears([&](QWidget* window) {
        for (QLabel* label : window->findChildren<QLabel*>())
            EXPECT_FALSE(label->text().contains(QChar(0x200B))) << label->text().toStdString();
        buttonTitled(window, "OK")->click();
    });
    CorvaneAlert::showAlert(sentence, {"OK"}, AlertStyle::Warning, "Corvane Vell", AlertAction::FirstButton);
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
