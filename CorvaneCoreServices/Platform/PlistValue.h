#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// Typed reads of property-list values. A real accepts an integer too; every
// other kind accepts only its own type; a value of any other type, like a
// missing one, gives no value.
class PlistValue {
public:
    PlistValue() = delete;

    // Whether the value is of one of the integer types, signed or not, whatever its size.
    static bool isInteger(const QVariant& value);

    static std::optional<QString> asString(const QVariant& value);
    static std::optional<qint64> asInteger(const QVariant& value);
    static std::optional<bool> asBoolean(const QVariant& value);
    static std::optional<double> asReal(const QVariant& value);
    static std::optional<QByteArray> asData(const QVariant& value);
    static std::optional<QVariantMap> asDictionary(const QVariant& value);
    static std::optional<QVariantList> asArray(const QVariant& value);

    static std::optional<QString> stringValue(const QVariantMap& map, const QString& key);
    static std::optional<qint64> integerValue(const QVariantMap& map, const QString& key);
    static std::optional<bool> booleanValue(const QVariantMap& map, const QString& key);
    static std::optional<double> realValue(const QVariantMap& map, const QString& key);
    static std::optional<QByteArray> dataValue(const QVariantMap& map, const QString& key);
    static std::optional<QVariantMap> dictionaryValue(const QVariantMap& map, const QString& key);
    static std::optional<QVariantList> arrayValue(const QVariantMap& map, const QString& key);
};
