#pragma once

#include "Platform/Keychain.h"

// The user's Secret Service through QtKeychain. QtKeychain's jobs need an event
// loop and keep process-wide state in the thread of their first use, so they
// all run on one worker thread of the process and callers on any thread wait
// for their answer.
class SecretServiceKeychainStore : public KeychainStore {
public:

    // True when a Secret Service answers on the session bus.
    static bool serviceAvailable();

    bool write(const QString& service, const QString& account, const QByteArray& secret) override;
    std::optional<QByteArray> read(const QString& service, const QString& account) override;
    bool remove(const QString& service, const QString& account) override;
};
