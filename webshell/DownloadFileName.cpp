/*
 * Turns a reply's MIME type and Content-Disposition text into the file name it is offered under.
 * The header is split into parameters, one of them is picked and decoded, and the result is
 * trimmed, stripped and fitted. When nothing usable is left, a table matched by MIME type supplies
 * a default name. The same table answers whether a type counts as a file at all, and it is the one
 * thing kept between calls.
 */
#include "DownloadFileName.h"

#include "Platform/SafeFileName.h"
#include "Session/Global.h"

#include <QStringDecoder>
#include <QUrl>

namespace {

struct Parameter {
    QString name;
    QString value;
};

// A quoted string from `at`, its quoting undone; `at` ends after it.
QString quotedString(const QString& text, qsizetype& at)
{
    QString value;
    for (++at; at < text.size() && text[at] != QLatin1Char('"'); ++at) {
        // A backslash is dropped and the character after it taken as it is, so an escaped quote
        // does not end the value.
        if (text[at] == QLatin1Char('\\') && at + 1 < text.size())
            ++at;
        value.append(text[at]);
    }
    // Steps over the closing quote. When that quote is missing, `at` ends past the text, and the
    // caller's next search finds nothing and stops.
    ++at;
    return value;
}

// The "name=value" parameters after the disposition type, names in lower case.
QList<Parameter> parameters(const QString& text)
{
    QList<Parameter> found;
    qsizetype at = text.indexOf(QLatin1Char(';'));
    while (at >= 0 && at < text.size()) {
        ++at;
        const qsizetype equals = text.indexOf(QLatin1Char('='), at);
        const qsizetype next = text.indexOf(QLatin1Char(';'), at);
        // A piece without its own "=" is skipped: in "attachment; inline; filename=a.pdf" the ";"
        // after "inline" comes before the "=", so the search moves on to it.
        if (equals < 0 || (next >= 0 && next < equals)) {
            at = next;
            continue;
        }
        Parameter parameter{text.mid(at, equals - at).trimmed().toLower(), {}};
        at = equals + 1;
        while (at < text.size() && text[at].isSpace())
            ++at;
        if (at < text.size() && text[at] == QLatin1Char('"')) {
            parameter.value = quotedString(text, at);
            // Searching from behind the closing quote keeps a ";" inside the quotes, as in
            // "a;b.pdf", part of the name.
            at = text.indexOf(QLatin1Char(';'), at);
        } else {
            const qsizetype end = text.indexOf(QLatin1Char(';'), at);
            parameter.value = text.mid(at, end < 0 ? -1 : end - at).trimmed();
            at = end;
        }
        found.append(parameter);
    }
    return found;
}

// charset'language'percent-encoded-bytes
std::optional<QString> extendedValue(const QString& value)
{
    // In utf-8''a%20b.pdf the quotes stand at 5 and 6: the charset is "utf-8", the language is
    // empty and the rest decodes to "a b.pdf".
    const qsizetype first = value.indexOf(QLatin1Char('\''));
    const qsizetype second = first < 0 ? -1 : value.indexOf(QLatin1Char('\''), first + 1);
    if (second < 0)
        return std::nullopt;
    const QString charset = value.left(first).toLower();
    const QByteArray bytes = QByteArray::fromPercentEncoding(value.mid(second + 1).toLatin1());
    if (charset == QLatin1String("iso-8859-1"))
        return QString::fromLatin1(bytes);
    if (charset != QLatin1String("utf-8"))
        return std::nullopt;
    // Stateless treats the bytes as the complete input, so a sequence cut short at the end is not
    // held back for a next call. Bytes that are not UTF-8 give no name, which lets the caller fall
    // back to the plain one.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

QString trimmedName(QString name)
{
    name = name.trimmed();
    // Spaces and quotes are removed in whatever mix they come, which a single trim of either kind
    // would not manage.
    while (!name.isEmpty() && (name.front() == QLatin1Char(' ') || name.front() == QLatin1Char('"')))
        name.remove(0, 1);
    while (!name.isEmpty() && (name.back() == QLatin1Char(' ') || name.back() == QLatin1Char('"')))
        name.chop(1);
    return name;
}

}  // namespace

const QList<DownloadFileName::MimeType>& DownloadFileName::mimeTypes()
{
    static const QList<MimeType> table{{QStringLiteral("ms-excel"), QStringLiteral("xls")},
                                       {QStringLiteral("pdf"), QStringLiteral("pdf")},
                                       {QStringLiteral("application/octet-stream"), QStringLiteral("pdf")}};
    return table;
}

bool DownloadFileName::isMimeTypeConfigured(const QString& mimeType)
{
    // The match is a case-sensitive substring: "application/vnd.ms-excel" meets the "ms-excel"
    // row.
    return std::any_of(mimeTypes().begin(), mimeTypes().end(),
                       [&](const MimeType& row) { return mimeType.contains(row.type); });
}

QString DownloadFileName::getDefaultFileName(const QString& mimeType)
{
    for (const MimeType& row : mimeTypes())
        if (mimeType.contains(row.type))
            return QStringLiteral("default.") + row.fileExtension;
    return QStringLiteral("default");
}

std::optional<QString> DownloadFileName::getFileNameFromResponse(const QString& contentDisposition)
{
    std::optional<QString> plain;
    for (const Parameter& parameter : parameters(contentDisposition)) {
        if (parameter.name == QLatin1String("filename*")) {
            // Returning at once makes the extended name win even when a plain one came first. An
            // empty or undecodable one is passed over, and the search goes on.
            if (std::optional<QString> extended = extendedValue(parameter.value); extended && !extended->isEmpty())
                return extended;
        } else if (parameter.name == QLatin1String("filename") && !plain) {
            // The first plain name is kept and later ones ignored. Percent escapes are undone here
            // too, so "a%20b.pdf" becomes "a b.pdf".
            plain = QUrl::fromPercentEncoding(parameter.value.toUtf8());
        }
    }
    if (plain && plain->isEmpty())
        return std::nullopt;
    return plain;
}

QString DownloadFileName::forReply(const QString& mimeType, const QString& contentDisposition)
{
    QString name = trimmedName(getFileNameFromResponse(contentDisposition).value_or(QString()));
    // Stripping comes before the test below because it can itself leave an empty name or only
    // dots.
    if (Global::hasSpecialCharacters(name))
        name = Global::stripSpecialCharacters(name);
    // A name of dots alone would name no file of its own.
    if (name.isEmpty() || name.count(QLatin1Char('.')) == name.size())
        return getDefaultFileName(mimeType);
    return SafeFileName::fittedName(name);
}
