/*
 * Turns values into the text a log line shows. Containers go through two templates that call
 * debugDescription() on each element, so nested maps and lists recurse down to plain values. The
 * QVariant and QJsonValue overloads look at the type they hold and pass the value on to the
 * matching overload, and JSON scalars cross over to the QVariant side. escapedText() does the
 * escaping for quoted text, while lineBreaksEscaped() works alone and touches nothing but line
 * breaks.
 */
#include "Foundation/DebugDescription.h"

#include <algorithm>

namespace {

QString bracketed(const QStringList& parts) { return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']'); }

QString controlEscape(char16_t unit)
{
    return QStringLiteral("\\u{") + QString::number(unsigned(unit), 16).toUpper().rightJustified(2, QLatin1Char('0')) + QLatin1Char('}');
}

template <typename Map>
QString dictionaryDescription(const Map& dictionary)
{
    // An empty dictionary needs its own form, since bracketed() would give "[]", the same as an
    // empty list.
    if (dictionary.isEmpty())
        return QStringLiteral("[:]");
    QStringList parts;
    for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it)
        parts << debugDescription(it.key()) + QStringLiteral(": ") + debugDescription(it.value());
    return bracketed(parts);
}

template <typename List>
QString listDescription(const List& list)
{
    QStringList parts;
    for (const auto& element : list)
        parts << debugDescription(element);
    return bracketed(parts);
}

// The characters that end a line for one reader or another.
bool isLineBreak(char16_t unit)
{
    switch (unit) {
    case u'\n':
    case u'\r':
    case 0x0B:
    case 0x0C:
    case 0x85:
    case 0x2028:
    case 0x2029: return true;
    default: return false;
    }
}

}  // namespace

QString escapedText(const QString& text)
{
    QString out;
    // Room for a few escapes; a text with more of them makes the string grow.
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        switch (unit) {
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'"': out += QLatin1String("\\\""); break;
        case u'\'': out += QLatin1String("\\'"); break;
        case u'\0': out += QLatin1String("\\0"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        default:
            if (unit < 0x20 || unit == 0x7F)
                out += controlEscape(unit);
            else
                out += c;
        }
    }
    return out;
}

QString lineBreaksEscaped(const QString& text)
{
    // Nearly every text has no break: it goes on as it is, shared, not copied.
    const auto firstBreak = std::find_if(text.cbegin(), text.cend(), [](QChar c) { return isLineBreak(c.unicode()); });
    if (firstBreak == text.cend())
        return text;
    QString out;
    out.reserve(text.size() + 8);
    // Nothing before the first break needs an escape, so that part is copied in one go and the
    // loop starts at the break itself.
    out.append(text.constData(), firstBreak - text.cbegin());
    for (auto it = firstBreak; it != text.cend(); ++it) {
        const char16_t unit = it->unicode();
        if (unit == u'\n')
            out += QLatin1String("\\n");
        else if (unit == u'\r')
            out += QLatin1String("\\r");
        else if (isLineBreak(unit))
            out += controlEscape(unit);
        else
            out += *it;
    }
    return out;
}

QString debugDescription(const QString& text) { return QLatin1Char('"') + escapedText(text) + QLatin1Char('"'); }
// Without this overload a string literal would pick the bool one: C++ prefers the built-in
// conversion from pointer to bool over constructing a QString.
QString debugDescription(const char* text) { return debugDescription(QString::fromUtf8(text)); }
QString debugDescription(const QByteArray& bytes) { return QString::number(bytes.size()) + QStringLiteral(" bytes"); }
QString debugDescription(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
QString debugDescription(const QVariantMap& dictionary) { return dictionaryDescription(dictionary); }
QString debugDescription(const QVariantList& list) { return listDescription(list); }
QString debugDescription(const QStringList& list) { return listDescription(list); }
QString debugDescription(const QJsonObject& dictionary) { return dictionaryDescription(dictionary); }
QString debugDescription(const QJsonArray& list) { return listDescription(list); }

QString debugDescription(const QJsonValue& value)
{
    switch (value.type()) {
    // Null has to be caught here, because toVariant() would make it a null QVariant, which prints
    // as "nil" just like an undefined value.
    case QJsonValue::Null: return QStringLiteral("<null>");
    case QJsonValue::Undefined: return QStringLiteral("nil");
    case QJsonValue::Object: return debugDescription(value.toObject());
    case QJsonValue::Array: return debugDescription(value.toArray());
    default: return debugDescription(value.toVariant());
    }
}

QString debugDescription(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("nil");
    const QMetaType type = value.metaType();
    // These types must be handled before the text conversion below, which would accept a string or
    // a byte array too and print its bare content, without the quotes or instead of the size.
    switch (type.id()) {
    case QMetaType::QString: return debugDescription(value.toString());
    case QMetaType::Bool: return debugDescription(value.toBool());
    case QMetaType::QByteArray: return debugDescription(value.toByteArray());
    case QMetaType::QVariantMap: return debugDescription(value.toMap());
    case QMetaType::QVariantList: return debugDescription(value.toList());
    case QMetaType::QStringList: return debugDescription(value.toStringList());
    default: break;
    }
    // An object or array converts to QJsonValue, whose overload then tells the kinds apart again.
    if (type == QMetaType::fromType<QJsonValue>() || type == QMetaType::fromType<QJsonObject>()
        || type == QMetaType::fromType<QJsonArray>())
        return debugDescription(value.value<QJsonValue>());
    // Numbers, dates and the like appear without quotes: 42 gives 42. A type that has no text form
    // shows its type name instead.
    if (value.canConvert<QString>())
        return value.toString();
    return QString::fromLatin1(type.name());
}

// As ordinary functions these two win over the header's plainDescription() template, which would
// add quotes.
QString plainDescription(const QString& text) { return text; }
QString plainDescription(const char* text) { return QString::fromUtf8(text); }
