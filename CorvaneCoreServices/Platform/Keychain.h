#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// Where generic-password items are kept: one secret per (service, account).
class KeychainStore {
public:
    virtual ~KeychainStore() = default;
    virtual bool write(const QString& service, const QString& account, const QByteArray& secret) = 0;
    virtual std::optional<QByteArray> read(const QString& service, const QString& account) = 0;
    virtual bool remove(const QString& service, const QString& account) = 0;
};

// The keychain of the process. By default the user's Secret Service (through
// QtKeychain, never its plain-text fallback); when no such service answers, the
// secrets live in this process's memory only and `isPersistent()` says so.
class Keychain {
public:
    Keychain() = delete;

    static KeychainStore& store();
    static bool isPersistent();
    // Tests and programs without a session bus put another store in place.
    static void setStore(std::unique_ptr<KeychainStore> store, bool persistent);
};

// Secrets in memory, for a process that has no Secret Service.
class MemoryKeychainStore : public KeychainStore {
public:
    MemoryKeychainStore();
    ~MemoryKeychainStore() override;
    bool write(const QString& service, const QString& account, const QByteArray& secret) override;
    std::optional<QByteArray> read(const QString& service, const QString& account) override;
    bool remove(const QString& service, const QString& account) override;

private:
    struct Items;
    std::unique_ptr<Items> m_items;
};
