#include "Application/CorvaneApplicationIntegration.h"

#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A control that keeps the keys that reach it, modifier keys aside, and has no editing slots.
class KeyRecorder : public QWidget {
public:
    KeyRecorder() { setFocusPolicy(Qt::StrongFocus); }
    QList<QKeyCombination> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() != Qt::Key_Control && event->key() != Qt::Key_Shift)
            keys << event->keyCombination();
    }
};

// A window with a line edit and a key recorder, shown and active.
class PrincipalApplication : public testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(lineEdit);
        layout->addWidget(recorder);
        window.show();
        ASSERT_TRUE(activate());
    }

    // The display is shared with other tests' programs, whose windows may take
    // the activation at any moment: ask again until it holds.
    bool activate()
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            window.raise();
            window.activateWindow();
            if (QTest::qWaitForWindowActive(&window, 2000))
                return true;
        }
        return false;
    }

    void focus(QWidget* widget)
    {
        ASSERT_TRUE(activate());
        widget->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == widget; }));
    }

    QWidget window;
    QLineEdit* lineEdit = new QLineEdit;
    KeyRecorder* recorder = new KeyRecorder;
};

}  // namespace

TEST_F(PrincipalApplication, ControlShiftVPastesIntoTheFocusedLineEdit)
{
    QApplication::clipboard()->setText("pasted text");
    focus(lineEdit);

    QTest::keyClick(lineEdit, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);

    EXPECT_EQ(lineEdit->text(), "pasted text");
}

TEST_F(PrincipalApplication, TheEditingShortcutsReachTheFocusedControlsSlots)
{
    lineEdit->setText("some words");
    focus(lineEdit);

    QTest::keyClick(lineEdit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(lineEdit->selectedText(), "some words");
    QTest::keyClick(lineEdit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(lineEdit->text(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), "some words");
}

TEST_F(PrincipalApplication, OtherKeysReachTheBaseClassUnchanged)
{
    focus(recorder);

    QTest::keyClick(recorder, Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(recorder, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(recorder, Qt::Key_V);

    EXPECT_EQ(recorder->keys, (QList<QKeyCombination>{QKeyCombination(Qt::ControlModifier, Qt::Key_Q),
                                                      QKeyCombination(Qt::ControlModifier, Qt::Key_A),
                                                      QKeyCombination(Qt::NoModifier, Qt::Key_V)}));
}
