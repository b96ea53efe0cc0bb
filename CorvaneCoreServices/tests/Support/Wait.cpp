/*
 * Polls a condition while serving this thread's events, with a short sleep between rounds.
 */
#include "Support/Wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace CorvaneTest {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline)
{
    QDeadlineTimer timer(deadline);
    while (!condition()) {
        // Asked once more, as it may have come true since the last check.
        if (timer.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

}  // namespace CorvaneTest
