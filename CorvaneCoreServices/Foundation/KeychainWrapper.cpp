/*
 * Stores text as UTF-8 bytes in the store that Keychain provides, under one service name.
 */
#include "Foundation/KeychainWrapper.h"

#include "Foundation/ExtendString.h"
#include "Platform/Keychain.h"

KeychainWrapper::KeychainWrapper() = default;
KeychainWrapper::~KeychainWrapper() = default;

bool KeychainWrapper::add(const QString& key, const QString& itemValue)
{
    const QByteArray bytes = itemValue.toUtf8();
    // The result is ignored, since a new key has nothing to remove. If the write then fails, the
    // earlier value is already gone.
    deleteItem(key);
    const bool written = Keychain::store().write(serviceName, key, bytes);
    return written && Keychain::isPersistent();
}

std::optional<QString> KeychainWrapper::find(const QString& key)
{
    const std::optional<QByteArray> bytes = Keychain::store().read(serviceName, key);
    if (!bytes)
        return std::nullopt;
    return ExtendString::fromUtf8(*bytes);
}

bool KeychainWrapper::deleteItem(const QString& key)
{
    return Keychain::store().remove(serviceName, key);
}
