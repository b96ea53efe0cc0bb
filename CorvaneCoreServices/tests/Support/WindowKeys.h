#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

// A program's windows on the test's X display, found and answered the way a
// user would answer them: by their title (found through xdotool) and a key
// press sent to the window itself.
namespace CorvaneTest {

// Whether there is a display and the tool to press keys on it.
bool canPressKeys();

// The visible windows of the process whose title matches the pattern, once
// there are `count` of them within the deadline; what there is at the end
// otherwise. Only the process's own windows count: other tests share the display.
QStringList visibleWindows(qint64 pid, const QString& title, qsizetype count,
                           std::chrono::milliseconds deadline = std::chrono::seconds(30));

// Presses the key (an X key name: "Return", "Escape") on each of those windows,
// once `count` of them are up; a window that closes before its press counts as
// answered. False when fewer than `count` were answered within the deadline.
bool pressOn(qint64 pid, const QString& title, const QString& key, qsizetype count = 1,
             std::chrono::milliseconds deadline = std::chrono::seconds(30));

}  // namespace CorvaneTest
