#pragma once

#include <QString>
#include <QVariantMap>

// JSON text of a dictionary, for diagnostics.
class ExtendDictionary {
public:
    ExtendDictionary() = delete;

    static constexpr const char* InvalidJson = "Not a valid JSON";

    // Indented JSON, or InvalidJson when a value has no JSON form (a date, raw
    // bytes, a number that is not finite...).
    static QString json(const QVariantMap& dictionary);
};
