#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <concepts>
#include <optional>
#include <utility>

// The debug form in which a log line shows its message: a text between double
// quotes with its quotes, backslashes and control characters escaped, so that a
// message always stays on one line of the log file; other values by the same
// rules ("nil", "Optional(...)", "[key: value]", "<n> bytes").

// The escapes of a text without the surrounding quotes.
QString escapedText(const QString& text);
// The text with each line break (LF, CR, VT, FF, NEL, LS, PS) escaped as
// escapedText() escapes it, and everything else as it is.
QString lineBreaksEscaped(const QString& text);

QString debugDescription(const QString& text);
QString debugDescription(const char* text);
QString debugDescription(const QByteArray& bytes);
QString debugDescription(bool value);
QString debugDescription(const QVariant& value);
QString debugDescription(const QVariantMap& dictionary);
QString debugDescription(const QVariantList& list);
QString debugDescription(const QStringList& list);
QString debugDescription(const QJsonValue& value);
QString debugDescription(const QJsonObject& dictionary);
QString debugDescription(const QJsonArray& list);

template <typename Number>
    requires(std::integral<Number> || std::floating_point<Number>) && (!std::same_as<Number, bool>)
QString debugDescription(Number value)
{
    return QString::number(value);
}

template <typename T>
QString debugDescription(const std::optional<T>& value)
{
    return value ? QStringLiteral("Optional(") + debugDescription(*value) + QLatin1Char(')') : QStringLiteral("nil");
}

// A list of key-value pairs.
template <typename Key, typename Value>
QString debugDescription(const QList<std::pair<Key, Value>>& pairs)
{
    QStringList parts;
    for (const auto& [key, value] : pairs)
        parts << QStringLiteral("(key: ") + debugDescription(key) + QStringLiteral(", value: ") + debugDescription(value) + QLatin1Char(')');
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The plain form a value takes inside a text: a text without quotes, an absent value as "nil".
QString plainDescription(const QString& text);
QString plainDescription(const char* text);

template <typename T>
QString plainDescription(const T& value)
{
    return debugDescription(value);
}

template <typename T>
QString plainDescription(const std::optional<T>& value)
{
    return value ? plainDescription(*value) : QStringLiteral("nil");
}
