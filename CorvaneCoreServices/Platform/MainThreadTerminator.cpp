#include "Platform/MainThreadTerminator.h"

#include "Platform/RunningPrograms.h"

#include <QCoreApplication>
#include <QThread>

MainThreadTerminator::MainThreadTerminator(std::function<void()> willTerminate)
    : m_willTerminate(std::move(willTerminate))
{
}

void MainThreadTerminator::terminate()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    if (QThread::currentThread() == application->thread()) {
        finishAndExit();
        return;
    }
    QMetaObject::invokeMethod(
        application,
        [weak = weak_from_this()] {
            if (const auto terminator = weak.lock())
                terminator->finishAndExit();
        },
        Qt::QueuedConnection);
}

void MainThreadTerminator::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_willTerminate)
        m_willTerminate();
    RunningPrograms::unregisterCurrentProcess();
}

void MainThreadTerminator::finishAndExit()
{
    finish();
    QCoreApplication::exit(0);
}
