#pragma once

#include <QTest>
#include <QWidget>

#include <chrono>

namespace CorvaneTest {

// Qt's own waits give a window five seconds. A whole parallel run shares one
// X display on a loaded machine, where the server may take longer than that
// to map and expose a window: the GUI tests wait this long instead.
inline constexpr std::chrono::milliseconds kWindowShownDeadline = std::chrono::seconds(30);

// Whether the window is on screen (exposed) within the deadline.
inline bool waitUntilExposed(QWidget* window)
{
    return QTest::qWaitForWindowExposed(window, int(kWindowShownDeadline.count()));
}

// Whether the window is the active one within the deadline.
inline bool waitUntilActive(QWidget* window)
{
    return QTest::qWaitForWindowActive(window, int(kWindowShownDeadline.count()));
}

}  // namespace CorvaneTest
