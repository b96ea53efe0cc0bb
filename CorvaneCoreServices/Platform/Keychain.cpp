/*
 * Chooses one store for the process when it is first needed and hands out references to it. The
 * choice then holds: a Secret Service that appears later is not picked up by itself. The mutex
 * here guards the choice, not the use of the store, so the memory store locks its own items.
 */
#include "Platform/Keychain.h"

#include "Platform/SecretServiceKeychainStore.h"

#include <QHash>
#include <QPair>

#include <mutex>

namespace {

struct Installed {
    std::unique_ptr<KeychainStore> store;
    bool persistent = false;
};

std::mutex g_mutex;
Installed g_installed;

void installDefaultLocked()
{
    if (SecretServiceKeychainStore::serviceAvailable())
        g_installed = {std::make_unique<SecretServiceKeychainStore>(), true};
    else
        g_installed = {std::make_unique<MemoryKeychainStore>(), false};
}

}  // namespace

KeychainStore& Keychain::store()
{
    std::lock_guard lock(g_mutex);
    if (!g_installed.store)
        installDefaultLocked();
    return *g_installed.store;
}

bool Keychain::isPersistent()
{
    // Makes the choice first, so the flag describes a real store. It must come before the lock,
    // because store() takes the same non-recursive mutex.
    store();
    std::lock_guard lock(g_mutex);
    return g_installed.persistent;
}

void Keychain::setStore(std::unique_ptr<KeychainStore> store, bool persistent)
{
    std::lock_guard lock(g_mutex);
    // The previous store is destroyed here, so references from earlier store() calls must no
    // longer be in use. A null store makes the next store() choose the default again.
    g_installed = {std::move(store), persistent};
}

struct MemoryKeychainStore::Items {
    std::mutex mutex;
    QHash<QPair<QString, QString>, QByteArray> secrets;
};

MemoryKeychainStore::MemoryKeychainStore() : m_items(std::make_unique<Items>()) {}
MemoryKeychainStore::~MemoryKeychainStore() = default;

bool MemoryKeychainStore::write(const QString& service, const QString& account, const QByteArray& secret)
{
    std::lock_guard lock(m_items->mutex);
    m_items->secrets.insert({service, account}, secret);
    return true;
}

std::optional<QByteArray> MemoryKeychainStore::read(const QString& service, const QString& account)
{
    std::lock_guard lock(m_items->mutex);
    const auto found = m_items->secrets.constFind({service, account});
    if (found == m_items->secrets.constEnd())
        return std::nullopt;
    return *found;
}

bool MemoryKeychainStore::remove(const QString& service, const QString& account)
{
    std::lock_guard lock(m_items->mutex);
    return m_items->secrets.remove({service, account}) > 0;
}
