/*
 * Turns QtKeychain's asynchronous jobs into blocking calls that write, read and delete secrets.
 * Each operation hands a lambda to the shared KeychainWorker, whose thread builds the job, runs it
 * in a local event loop and returns the result through a future. The lambdas can capture the
 * caller's arguments by reference because call() waits for that result.
 */
#include "Platform/SecretServiceKeychainStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <functional>
#include <future>

namespace {

const QString kSecretServiceName = QStringLiteral("org.freedesktop.secrets");

// Runs one QtKeychain job to its end on the calling (worker) thread.
QKeychain::Error runJob(QKeychain::Job& job)
{
    // The jobs are local variables of the lambdas, so they must not delete themselves when
    // finished.
    job.setAutoDelete(false);
    // Without a usable keychain the job fails rather than storing the secret in plain text.
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job.error();
}

class KeychainWorker {
public:
    static KeychainWorker& shared()
    {
        static KeychainWorker worker;
        return worker;
    }

    ~KeychainWorker()
    {
        // The thread has to end before the members are destroyed, since destroying a running
        // QThread aborts the program.
        m_thread.quit();
        m_thread.wait();
    }

    template <typename Result>
    Result call(const std::function<Result()>& task)
    {
        // A task queued from the worker's own thread would wait for a thread that is itself
        // blocked in get(), so it runs directly.
        if (QThread::currentThread() == &m_thread)
            return task();
        std::packaged_task<Result()> packaged(task);
        auto answer = packaged.get_future();
        QMetaObject::invokeMethod(&m_context, [&packaged] { packaged(); }, Qt::QueuedConnection);
        return answer.get();
    }

private:
    KeychainWorker()
    {
        m_thread.setObjectName(QStringLiteral("Keychain"));
        // Queued calls run in the thread their target object belongs to, which is what brings the
        // tasks onto the worker.
        m_context.moveToThread(&m_thread);
        m_thread.start();
    }

    QThread m_thread;
    QObject m_context;
};

}  // namespace

bool SecretServiceKeychainStore::serviceAvailable()
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus)
        return false;
    if (bus->isServiceRegistered(kSecretServiceName).value())
        return true;
    // A service that is not running yet counts too if the bus can start it on demand.
    return bus->activatableServiceNames().value().contains(kSecretServiceName);
}

bool SecretServiceKeychainStore::write(const QString& service, const QString& account, const QByteArray& secret)
{
    return KeychainWorker::shared().call<bool>([&] {
        QKeychain::WritePasswordJob job(service);
        job.setKey(account);
        job.setBinaryData(secret);
        return runJob(job) == QKeychain::NoError;
    });
}

std::optional<QByteArray> SecretServiceKeychainStore::read(const QString& service, const QString& account)
{
    return KeychainWorker::shared().call<std::optional<QByteArray>>([&]() -> std::optional<QByteArray> {
        QKeychain::ReadPasswordJob job(service);
        job.setKey(account);
        // A missing item and a failed lookup look the same to the caller, and remove() then
        // reports failure for both.
        if (runJob(job) != QKeychain::NoError)
            return std::nullopt;
        return job.binaryData();
    });
}

bool SecretServiceKeychainStore::remove(const QString& service, const QString& account)
{
    // The Secret Service calls the removal of a missing item a success; the
    // keychain's callers count it as a failure.
    if (!read(service, account))
        return false;
    return KeychainWorker::shared().call<bool>([&] {
        QKeychain::DeletePasswordJob job(service);
        job.setKey(account);
        return runJob(job) == QKeychain::NoError;
    });
}
