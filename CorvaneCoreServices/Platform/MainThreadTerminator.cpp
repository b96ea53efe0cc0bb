/*
 * Brings every request to end the program to the main thread, where answerRequest() either ends it
 * or marks the end as put off. Two flags, used on the main thread without a lock, keep the steps
 * from running twice.
 */
#include "Platform/MainThreadTerminator.h"

#include "Platform/RunningPrograms.h"

#include <QCoreApplication>
#include <QThread>

MainThreadTerminator::MainThreadTerminator(std::function<void()> willTerminate, std::function<bool()> mayEndNow)
    : m_willTerminate(std::move(willTerminate)), m_mayEndNow(std::move(mayEndNow))
{
}

void MainThreadTerminator::terminate()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    if (QThread::currentThread() == application->thread()) {
        answerRequest();
        return;
    }
    // The weak pointer lets a queued request lapse when the terminator is gone before the event is
    // delivered.
    QMetaObject::invokeMethod(
        application,
        [weak = weak_from_this()] {
            if (const auto terminator = weak.lock())
                terminator->answerRequest();
        },
        Qt::QueuedConnection);
}

int MainThreadTerminator::exec()
{
    // exit() ends only an event loop that runs, so a request made before this
    // one started would be lost; the loop ends as soon as it has begun.
    if (m_finished)
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); },
                                  Qt::QueuedConnection);
    return QCoreApplication::exec();
}

bool MainThreadTerminator::finished() const
{
    return m_finished;
}

bool MainThreadTerminator::ending() const
{
    return m_finished || m_deferred;
}

void MainThreadTerminator::finishDeferred()
{
    if (!m_deferred)
        return;
    m_deferred = false;
    finishAndExit();
}

void MainThreadTerminator::finish()
{
    if (m_finished)
        return;
    // Set before the step runs, so that a terminate() called from within it finds the program
    // ending and does nothing.
    m_finished = true;
    if (m_willTerminate)
        m_willTerminate();
    RunningPrograms::unregisterCurrentProcess();
}

void MainThreadTerminator::answerRequest()
{
    if (ending())
        return;
    // Asked once: after a false, later requests stop at ending() and only finishDeferred() goes
    // on.
    if (m_mayEndNow && !m_mayEndNow()) {
        m_deferred = true;
        return;
    }
    finishAndExit();
}

void MainThreadTerminator::finishAndExit()
{
    finish();
    QCoreApplication::exit(0);
}
