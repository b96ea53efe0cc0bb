/*
 * Reads a QVariant only when its stored type fits, since QVariant's own conversions would turn a
 * number into a string or a string into a number. The readers that take a map and a key fetch the
 * value and leave the check to the matching reader of a single value.
 */
#include "Platform/PlistValue.h"

#include <limits>

bool PlistValue::isInteger(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

std::optional<QString> PlistValue::asString(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// Signed types and the smaller unsigned ones fit qint64 as they are; only the two widest unsigned
// types need the range check.
std::optional<qint64> PlistValue::asInteger(const QVariant& value)
{
    if (!isInteger(value))
        return std::nullopt;
    // An unsigned value beyond qint64 is no integer a caller could hold.
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
        // Compared while still unsigned: 9223372036854775808 is one above the limit and gives no
        // value, where a plain cast would make it negative.
        const quint64 unsignedValue = value.toULongLong();
        if (unsignedValue > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(unsignedValue);
    }
    return value.toLongLong();
}

// The integers 0 and 1 are not taken for booleans.
std::optional<bool> PlistValue::asBoolean(const QVariant& value)
{
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

// An integer beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992. A boolean
// gives no value.
std::optional<double> PlistValue::asReal(const QVariant& value)
{
    if (value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Float && !isInteger(value))
        return std::nullopt;
    return value.toDouble();
}

std::optional<QByteArray> PlistValue::asData(const QVariant& value)
{
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

std::optional<QVariantMap> PlistValue::asDictionary(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

// A QStringList is a type of its own to QVariant, so it is accepted beside QVariantList; toList()
// makes each string an element.
std::optional<QVariantList> PlistValue::asArray(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    return value.toList();
}

// A missing key yields an invalid QVariant, which fails the type check; callers cannot tell it
// from a value of the wrong type.
std::optional<QString> PlistValue::stringValue(const QVariantMap& map, const QString& key)
{
    return asString(map.value(key));
}

std::optional<qint64> PlistValue::integerValue(const QVariantMap& map, const QString& key)
{
    return asInteger(map.value(key));
}

std::optional<bool> PlistValue::booleanValue(const QVariantMap& map, const QString& key)
{
    return asBoolean(map.value(key));
}

std::optional<double> PlistValue::realValue(const QVariantMap& map, const QString& key)
{
    return asReal(map.value(key));
}

std::optional<QByteArray> PlistValue::dataValue(const QVariantMap& map, const QString& key)
{
    return asData(map.value(key));
}

std::optional<QVariantMap> PlistValue::dictionaryValue(const QVariantMap& map, const QString& key)
{
    return asDictionary(map.value(key));
}

std::optional<QVariantList> PlistValue::arrayValue(const QVariantMap& map, const QString& key)
{
    return asArray(map.value(key));
}
