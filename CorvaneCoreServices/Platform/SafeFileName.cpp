#include "Platform/SafeFileName.h"

#include <QTextBoundaryFinder>

namespace {

// The direction controls among them: they make a name read otherwise than it
// is stored, so "report\u202Eexe.docx" shows as "reportxcod.exe".
bool isControl(QChar c)
{
    const char16_t unit = c.unicode();
    return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) || unit == 0x200E || unit == 0x200F
        || (unit >= 0x202A && unit <= 0x202E) || (unit >= 0x2066 && unit <= 0x2069);
}

qsizetype byteCount(QStringView text)
{
    return text.toUtf8().size();
}

// The longest start of `text`, ending at a character boundary, that takes at most `bytes`.
QString startWithin(const QString& text, qsizetype bytes)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
        if (byteCount(QStringView(text).left(next)) > bytes)
            break;
        kept = next;
    }
    return text.left(kept);
}

// `stem` followed by `tail`, made safe, within `limit` bytes.
QString fittedWithin(const QString& stem, const QString& tail, qsizetype limit)
{
    // Making a name safe never makes it longer, so the lengths before tell.
    const qsizetype tailBytes = byteCount(tail);
    if (tailBytes > limit)
        return SafeFileName::of(startWithin(tail, limit));
    if (byteCount(stem) + tailBytes <= limit)
        return SafeFileName::of(stem + tail);
    return SafeFileName::of(startWithin(stem, limit - tailBytes) + tail);
}

}  // namespace

QString SafeFileName::of(const QString& name)
{
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QString(name.size(), '_');
    QString safe = name;
    for (QChar& c : safe) {
        if (c == '/' || isControl(c))
            c = '_';
    }
    return safe;
}

QString SafeFileName::fitted(const QString& stem, const QString& tail)
{
    return fittedWithin(stem, tail, kMaximumBytes);
}

QString SafeFileName::fittedName(const QString& name, qsizetype reservedBytes)
{
    const qsizetype limit = kMaximumBytes - reservedBytes;
    const qsizetype dot = name.lastIndexOf('.');
    return dot > 0 ? fittedWithin(name.left(dot), name.mid(dot), limit) : fittedWithin(name, QString(), limit);
}

QString SafeFileName::pathIn(const QString& folder, const QString& name)
{
    const QString entry = name.isEmpty() ? QStringLiteral("_") : fittedName(name);
    return folder.endsWith('/') ? folder + entry : folder + '/' + entry;
}
