#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

#include <sys/types.h>

// XML and binary property lists as Qt values: dictionary → QVariantMap, array →
// QVariantList, string → QString, integer → qint64 (quint64 for an unsigned value
// above the qint64 range, written back as such), real → double, Boolean → bool, date → QDateTime in UTC,
// data → QByteArray. Read values through PlistValue, which applies the type rule.
class PropertyList {
public:
    PropertyList() = delete;

    static constexpr mode_t kConfigurationFileMode = 0644;

    struct ReadResult {
        std::optional<QVariant> value;
        QString error;  // set when there is no value
    };

    static ReadResult fromBytes(const QByteArray& bytes);
    static ReadResult readFile(const QString& path);

    // Writes `value` as an XML property list in place of the file. Texts must not
    // hold NUL (the format's texts end there) and dates must lie between 1933 and
    // 2069 (whole seconds are kept). The empty text on success, else what went wrong;
    // on failure the old file stays as it was.
    static QString writeXmlFile(const QString& path, const QVariant& value,
                                mode_t mode = kConfigurationFileMode);
    // The same as a binary property list ("bplist00").
    static QString writeBinaryFile(const QString& path, const QVariant& value,
                                   mode_t mode = kConfigurationFileMode);
};
