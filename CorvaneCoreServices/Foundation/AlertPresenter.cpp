/*
 * Keeps one presenter for the process in portSlot and brings alerts from other threads to the
 * application's thread.
 */
#include "Foundation/AlertPresenter.h"

#include "Platform/PortSlot.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

void AlertPresenter::install(std::shared_ptr<AlertPresenter> presenter)
{
    portSlot<AlertPresenter>().install(std::move(presenter));
}

std::shared_ptr<AlertPresenter> AlertPresenter::installed()
{
    return portSlot<AlertPresenter>().installed();
}

AlertAnswer AlertPresenter::presentOnMainThread(const AlertDescription& alert)
{
    const std::shared_ptr<AlertPresenter> presenter = installed();
    if (!presenter)
        return {};
    QCoreApplication* application = QCoreApplication::instance();
    // A blocking queued call from the main thread to itself would deadlock, so that thread
    // presents directly.
    if (!application || QThread::currentThread() == application->thread())
        return presenter->present(alert);
    // The main thread must be free to run its event loop, or this waits forever.
    AlertAnswer answer;
    // Capturing locals by reference works because this call blocks until the lambda has run.
    QMetaObject::invokeMethod(
        application, [&] { answer = presenter->present(alert); }, Qt::BlockingQueuedConnection);
    return answer;
}
