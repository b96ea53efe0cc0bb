/*
 * Checks a whole dictionary for values JSON can hold, then writes it as text. The check descends
 * through nested lists and maps by mutual recursion, and a single unsuitable value at any depth
 * makes json give InvalidJson instead of partial text.
 */
#include "Foundation/ExtendDictionary.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantList>

#include <algorithm>
#include <cmath>

namespace {

// Declared ahead because it and allJsonValues call each other.
bool isJsonValue(const QVariant& value);

bool allJsonValues(const QVariantList& values)
{
    return std::all_of(values.begin(), values.end(), isJsonValue);
}

bool allJsonValues(const QVariantMap& values)
{
    return std::all_of(values.begin(), values.end(), isJsonValue);
}

bool isJsonValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::QString:
    case QMetaType::QStringList:
    case QMetaType::QJsonValue:
    case QMetaType::QJsonObject:
    case QMetaType::QJsonArray:
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        // JSON has no notation for infinity or NaN.
        return std::isfinite(value.toDouble());
    case QMetaType::QVariantList:
        return allJsonValues(value.toList());
    case QMetaType::QVariantMap:
        return allJsonValues(value.toMap());
    default:
        return false;
    }
}

}  // namespace

QString ExtendDictionary::json(const QVariantMap& dictionary)
{
    // Must come before the conversion, which does not fail on such values but replaces them with
    // strings or null.
    if (!allJsonValues(dictionary))
        return InvalidJson;
    QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(dictionary)).toJson(QJsonDocument::Indented);
    // The indented form ends with a line break, which is not wanted in the result.
    if (text.endsWith('\n'))
        text.chop(1);
    return QString::fromUtf8(text);
}
