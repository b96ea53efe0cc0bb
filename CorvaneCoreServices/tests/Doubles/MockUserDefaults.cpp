/*
 * Keeps defaults in the object's own map by overriding reading, writing and removal, so no suite
 * file is needed.
 */
#include "Doubles/MockUserDefaults.h"

// The name passed in is ignored; each double reports "UnitTest".
MockUserDefaults::MockUserDefaults(const QString& /*suiteName*/) : UserDefaults(QStringLiteral("UnitTest")) {}

MockUserDefaults MockUserDefaults::transientDefaults()
{
    return MockUserDefaults(QStringLiteral("UnitTest"));
}

bool MockUserDefaults::synchronize() const
{
    return true;
}

std::optional<QVariant> MockUserDefaults::value(const QString& key) const
{
    // A missing key yields an empty optional, just like a key stored without a value; only
    // data.contains() tells them apart.
    return data.value(key);
}

QVariantMap MockUserDefaults::dictionaryRepresentation() const
{
    QVariantMap values;
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        if (*it)
            values.insert(it.key(), **it);
    }
    return values;
}

bool MockUserDefaults::setValue(const QString& key, const QVariant& value)
{
    data.insert(key, value.isValid() ? std::optional<QVariant>(value) : std::nullopt);
    return true;
}

bool MockUserDefaults::removeObject(const QString& key)
{
    data.remove(key);
    return true;
}
