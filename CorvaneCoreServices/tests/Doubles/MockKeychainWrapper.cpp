/*
 * Stands in for a keychain with a map that tests may also fill directly. Each method raises its
 * own flag and never lowers it.
 */
#include "Doubles/MockKeychainWrapper.h"

#include "Platform/PlistValue.h"

namespace {

std::optional<QString> storedText(const QMap<QString, std::optional<QVariant>>& data, const QString& key)
{
    const auto found = data.constFind(key);
    if (found == data.constEnd() || !*found)
        return std::nullopt;
    return PlistValue::asString(**found);
}

}  // namespace

MockKeychainWrapper::MockKeychainWrapper() = default;

bool MockKeychainWrapper::add(const QString& key, const QString& itemValue)
{
    addInvoked = true;
    data.insert(key, QVariant(itemValue));
    return true;
}

std::optional<QString> MockKeychainWrapper::find(const QString& key)
{
    findInvoked = true;
    return storedText(data, key);
}

bool MockKeychainWrapper::deleteItem(const QString& key)
{
    deleteInvoked = true;
    // An entry that holds no text stays in the map, and the call still returns true.
    if (storedText(data, key))
        data.remove(key);
    return true;
}
