#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Text helpers: a path's base name and extension, trimming, Base64 of UTF-8
// text and percent-decoding.
class ExtendString {
public:
    ExtendString() = delete;

    // The last path component without its last extension: "/a/b/report.final.docx"
    // gives "report.final".
    static QString fileName(const QString& path);
    // The last extension of the last path component, "" when it has none. A
    // leading dot (".profile") marks a hidden file, not an extension.
    static QString fileExtension(const QString& path);

    // The text without the full stops at its two ends.
    static QString trimmingFullStops(const QString& text);
    // The text without any of `characters` at its two ends.
    static QString trimming(const QString& text, QStringView characters);

    // Standard Base64 with padding and without line breaks.
    static QString toBase64(const QString& text);
    // Nothing when the text is not strict Base64 or its bytes are not UTF-8.
    static std::optional<QString> fromBase64(const QString& text);
    // The text of exactly these bytes; nothing when they are not valid UTF-8.
    static std::optional<QString> fromUtf8(const QByteArray& bytes);
    // Every "%XX" escape decoded; nothing when a "%" begins no such escape or
    // the bytes it gives are not UTF-8.
    static std::optional<QString> removingPercentEncoding(const QString& text);
};
