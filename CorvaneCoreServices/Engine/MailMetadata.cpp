/*
 * Takes apart the records a mail client writes and the names of the attachment files it exports.
 */
#include "Engine/MailMetadata.h"

#include <QStringList>

namespace MailMetadata {

QList<Pair> pairsOf(const QString& record)
{
    const QString body = record.startsWith(QLatin1Char('{')) ? record.mid(1) : record;
    QList<Pair> pairs;
    // "{a=b=c;;d" gives a with the value "b=c" and d without a value; the empty piece is dropped.
    for (const QString& pair : body.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        if (equals < 0)
            pairs.append({pair, std::nullopt});
        else
            pairs.append({pair.left(equals), pair.mid(equals + 1)});
    }
    return pairs;
}

QString attachmentOwnName(const QString& fileName)
{
    const QString marker = QStringLiteral("_corv_");
    const qsizetype at = fileName.lastIndexOf(marker);
    // In "7_corv_a.pdf" the marker starts at 1 and is six long, so the name begins at 7: "a.pdf".
    return at < 0 ? QString() : fileName.mid(at + marker.size());
}

QString shownName(const QString& fileName)
{
    const QString ownName = attachmentOwnName(fileName);
    return ownName.isEmpty() ? fileName : ownName;
}

}  // namespace MailMetadata
