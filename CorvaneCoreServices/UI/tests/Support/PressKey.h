#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace CorvaneTest {

// Presses a key in the window as the user would: the widget with the focus
// sees it first and may hand it on to the window.
inline void pressKey(QWidget* window, int key, const QString& text = {})
{
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

}  // namespace CorvaneTest
