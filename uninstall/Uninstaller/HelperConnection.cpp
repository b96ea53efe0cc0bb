/*
 * Confines the talk with the helper to one thread by queuing jobs to a worker object that lives
 * there. The constructor queues the start first, so requests sent at once wait behind it. A failed
 * start, finish() or the helper's end sets m_ended, after which run() skips the job and reports a
 * failure.
 */
#include "HelperConnection.h"

#include "AdminAuthorizer.h"

#include <QSemaphore>

HelperConnection::HelperConnection(QObject* context, std::shared_ptr<AdminAuthorizer> authorizer, const QString& helper)
    : m_context(context),
      m_authorizer(std::move(authorizer)), m_worker(std::make_unique<QObject>()), m_client(std::make_unique<HelperClient>())
{
    m_thread.setObjectName(QStringLiteral("helper connection"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        m_worker.get(),
        [this, helper] {
            QString error;
            if (m_authorizer->startAuthorized(*m_client, helper, &error))
                return;
            m_ended = true;
            emit failed(error);
            emit invalidated();
        },
        Qt::QueuedConnection);
}

HelperConnection::~HelperConnection()
{
    // The client ends on its own thread, after what was sent before.
    QMetaObject::invokeMethod(m_worker.get(), [this] { m_client.reset(); }, Qt::QueuedConnection);
    m_thread.quit();
    // Queued jobs capture this, so the members must outlive the thread.
    m_thread.wait();
}

void HelperConnection::finish(std::chrono::milliseconds deadline)
{
    // Shared, because after a timeout the job may still release it when this call has returned.
    const auto ended = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        m_worker.get(),
        [this, ended] {
            if (!m_ended)
                m_client->CleanupAndterminate();
            m_ended = true;
            ended->release();
        },
        Qt::QueuedConnection);
    ended->tryAcquire(1, int(deadline.count()));
}

void HelperConnection::run(std::function<bool(HelperClient&)> job)
{
    QMetaObject::invokeMethod(
        m_worker.get(),
        [this, job = std::move(job)] {
            if (!m_ended && job(*m_client)) {
                m_answered = true;
                return;
            }
            reportFailure();
        },
        Qt::QueuedConnection);
}

void HelperConnection::reportFailure()
{
    const QString refusal = m_client->refusal();
    emit failed(refusal.isEmpty() ? m_client->lastError() : refusal);
    // A request can fail while the helper lives on; the connection then stays usable.
    if (m_ended || !m_client->hasEnded())
        return;
    m_ended = true;
    const std::optional<int> status = m_client->exitStatus();
    // Once a request has been answered, the start was clearly authorized, so a matching exit
    // status no longer counts as a refusal.
    if (!m_answered && status && m_authorizer->refused(*status))
        emit authorizationRefused(*status);
    emit invalidated();
}
