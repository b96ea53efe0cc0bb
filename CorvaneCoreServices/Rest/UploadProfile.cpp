#include "Rest/UploadProfile.h"

#include "Foundation/ExtendDate.h"
#include "Session/Global.h"

#include <QTextBoundaryFinder>

namespace {

// The positions where each of the first `count` graphemes ends; fewer when the text is shorter.
QList<qsizetype> graphemeEnds(const QString& text, int count)
{
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (ends.size() < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        ends.append(next);
    }
    return ends;
}

}  // namespace

QString UploadProfile::limitstringLength(const QString& orgString, const char* logTag)
{
    const QList<qsizetype> ends = graphemeEnds(orgString, kMaxNameLength);
    if (ends.size() < kMaxNameLength)
        return orgString;
    const QString shortened = orgString.left(ends[kShortenedNameLength - 1]) + QLatin1Char('~');
    CORVANE_LOG(QStringLiteral("**File name length ") + QString::number(kShortenedNameLength + 1), LogLevel::Info, logTag);
    return shortened;
}

std::optional<QString> UploadProfile::fileEditDate(const QString& filePath, const char* logTag)
{
    const std::optional<QDateTime> modified = Global::getFileModifiedDate(filePath);
    CORVANE_LOG(QStringLiteral("**File modified ") + (modified ? modified->toString(Qt::ISODate) : QStringLiteral("nil")),
                LogLevel::Debug, logTag);
    if (!modified)
        return std::nullopt;
    const QString text = ExtendDate::toLocalStringWithFormat(*modified, QStringLiteral("yyyy-MM-dd'T'HH:mm:ssZZZZZ"));
    if (text.isEmpty())
        return std::nullopt;
    CORVANE_LOG(QStringLiteral("**Local datetime - ") + modified->toString(Qt::ISODate) + QStringLiteral("  -- ") + text,
                LogLevel::Debug, logTag);
    return text;
}
