#include "Foundation/AlertPresenter.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <mutex>

namespace {

struct Installation {
    std::mutex mutex;
    std::shared_ptr<AlertPresenter> presenter;
};

Installation& installation()
{
    static Installation instance;
    return instance;
}

}  // namespace

void AlertPresenter::install(std::shared_ptr<AlertPresenter> presenter)
{
    Installation& current = installation();
    const std::lock_guard lock(current.mutex);
    current.presenter = std::move(presenter);
}

std::shared_ptr<AlertPresenter> AlertPresenter::installed()
{
    Installation& current = installation();
    const std::lock_guard lock(current.mutex);
    return current.presenter;
}

AlertAnswer AlertPresenter::presentOnMainThread(const AlertDescription& alert)
{
    const std::shared_ptr<AlertPresenter> presenter = installed();
    if (!presenter)
        return {};
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread())
        return presenter->present(alert);
    // The main thread must be free to run its event loop, or this waits forever.
    AlertAnswer answer;
    QMetaObject::invokeMethod(
        application, [&] { answer = presenter->present(alert); }, Qt::BlockingQueuedConnection);
    return answer;
}
