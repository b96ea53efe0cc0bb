/*
 * Turns the store's records of failed check-ins into the texts one list row shows. A record
 * travels as a QVariantMap: failedCheckIns reads the records from PersistentController,
 * filterCurrentlyOpenedDocuments narrows a list handed to it, and rowTexts and checkOutFileOf each
 * work on a single record. These steps do not call one another, so the caller chains them. Nothing
 * is remembered between calls, but the results also depend on the signed-in server, the file on
 * disk and, for a record without a date, the clock.
 */
#include "CheckInRowContent.h"

#include "Engine/PersistentController.h"
#include "Foundation/Constants.h"
#include "Foundation/DebugDescription.h"
#include "Session/Global.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

const QString kTag = QStringLiteral("MENULET:CR");

// The text under `key`; a missing value or one of another type is the empty text.
QString textOf(const QVariantMap& record, const QString& key)
{
    // The type is checked instead of converting, so a version stored as the integer 3 reads as
    // empty, not as "3".
    const QVariant value = record.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// An attribute without a value keeps its key and gets an invalid QVariant: contains() still finds
// it, while textOf reads it as empty.
QVariantMap asRow(const CacheRecord& record)
{
    QVariantMap row;
    for (auto entry = record.begin(); entry != record.end(); ++entry)
        row.insert(entry.key(), entry.value().value_or(QVariant()));
    return row;
}

QString rowsDescription(const QList<QVariantMap>& rows)
{
    QVariantList list;
    for (const QVariantMap& row : rows)
        list.append(row);
    return debugDescription(list);
}

// The dots come on top of the limit: a message of exactly the limit passes unchanged, one
// character more gives the limit plus three.
QString shortMessage(const QString& message)
{
    constexpr int limit = Constants::checkInDocumentsFileNameLimit;
    return message.size() > limit ? message.left(limit) + QStringLiteral("...") : message;
}

// The separator appears only when there is a message to put after it, so a row without one does
// not end in a bar.
QString details(const QString& failure, const QString& message)
{
    return message.isEmpty() ? failure : failure + QStringLiteral(" | ") + message;
}

}  // namespace

std::optional<QList<QVariantMap>> CheckInRowContent::failedCheckIns()
{
    const PersistentRecords records = PersistentController::getAllRecordsFor(
        rawValue(PersistentAttribute::currentstatus),
        {rawValue(Persistentresult::permanentfailed), rawValue(Persistentresult::temporaryfailed)});
    // A failed read must stay apart from an empty list, which means the store was read and holds
    // no failures.
    if (!records.status)
        return std::nullopt;
    QList<QVariantMap> rows;
    for (const CacheRecord& record : records.data)
        rows.append(asRow(record));
    return rows;
}

QList<QVariantMap> CheckInRowContent::filterCurrentlyOpenedDocuments(const QList<QVariantMap>& checkOutData)
{
    CORVANE_LOG(QStringLiteral("Begin filterCurrentlyOpenedDocuments"), LogLevel::Info, kTag);
    CORVANE_LOG(QStringLiteral("filterCurrentlyOpenedDocuments - ") + rowsDescription(checkOutData), LogLevel::Debug,
                kTag);
    // Read once before the loop, so that every record is measured against the same server.
    const QString signedInServer = Global::ServerURL();
    QList<QVariantMap> kept;
    for (const QVariantMap& record : checkOutData) {
        CORVANE_LOG(QStringLiteral("iterating..."), LogLevel::Debug, kTag);
        if (!record.contains(QStringLiteral("documentid")))
            continue;
        CORVANE_LOG(QStringLiteral("Valid documentid - ") + record.value("documentid").toString(), LogLevel::Debug,
                    kTag);
        CORVANE_LOG(QStringLiteral("Checking server name nil or not"), LogLevel::Debug, kTag);
        const QVariant server = record.value(QStringLiteral("server"));
        // Without this type check a missing server would turn into empty text below and match an
        // empty signed-in server.
        if (server.typeId() != QMetaType::QString)
            continue;
        CORVANE_LOG(QStringLiteral("Valid server - ") + server.toString() + QStringLiteral("!"), LogLevel::Debug, kTag);
        if (server.toString() != signedInServer)
            continue;
        CORVANE_LOG(QStringLiteral("server name matches ") + server.toString() + QStringLiteral(" - ") + signedInServer,
                    LogLevel::Debug, kTag);
        const QString path = textOf(record, QStringLiteral("fullfilepath"));
        // Tested before the file is looked at, so isfileReadOnly is not asked about an empty path.
        if (path.isEmpty())
            continue;
        CORVANE_LOG(QStringLiteral("Appending data - ") + path, LogLevel::Debug, kTag);
        if (Global::isfileReadOnly(path))
            continue;
        CORVANE_LOG(QStringLiteral("Appending data - ") + path, LogLevel::Debug, kTag);
        kept.append(record);
    }
    CORVANE_LOG(QStringLiteral("End filterCurrentlyOpenedDocuments"), LogLevel::Info, kTag);
    return kept;
}

// Matches the raw status values exactly. A status outside these three comes back as it is, so the
// row shows it unchanged, and an empty status gives an empty text.
QString CheckInRowContent::getCustomFailureMessage(const QString& currentStatus)
{
    if (currentStatus == rawValue(Persistentresult::permanentfailed))
        return Constants::CheckInFailureMessage();
    if (currentStatus == rawValue(Persistentresult::temporaryfailed))
        return Constants::CheckInFailureTemporarilyMessage();
    if (currentStatus == rawValue(Persistentresult::Queued))
        return Constants::QueuedMessage();
    return currentStatus;
}

QString CheckInRowContent::displayName(const QString& filePath)
{
    // For "Report (1234.v2).docx" the last dot is at 16 and splits off "docx"; the last bracket in
    // what remains is at 7, which leaves "Report". Cutting the extension first keeps the dot
    // inside the brackets from being taken for it.
    const QString fileName = QFileInfo(filePath).fileName();
    // A leading dot names a hidden file, not an extension.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString name = dot > 0 ? fileName.left(dot) : fileName;
    const QString extension = dot > 0 ? fileName.mid(dot + 1).trimmed() : QString();
    // Only the last bracket is cut, so "Plan (draft) (77).pdf" keeps its own brackets and becomes
    // "Plan (draft).pdf".
    const qsizetype bracket = name.lastIndexOf(u'(');
    // Empty both without a bracket and when nothing stands before it; the whole name is then used,
    // so "(77).pdf" stays "(77).pdf".
    const QString base = bracket < 0 ? QString() : name.left(bracket).trimmed();
    return (base.isEmpty() ? name : base) + u'.' + extension;
}

CheckInRowTexts CheckInRowContent::rowTexts(const QVariantMap& record)
{
    const QString path = textOf(record, QStringLiteral("fullfilepath"));
    if (path.isEmpty())
        return {};
    CORVANE_LOG(QStringLiteral("Full filepath - ") + path, LogLevel::Debug, kTag);
    const QVariant modified = record.value(QStringLiteral("lastModifiedDate"));
    // Only a real QDateTime counts: with a missing date, or one stored as text, the row shows the
    // current day.
    const QDateTime date =
        modified.typeId() == QMetaType::QDateTime ? modified.toDateTime() : QDateTime::currentDateTime();
    const QString sizeText = Global::covertToFileString(static_cast<double>(Global::getFileSize(path)));
    CheckInRowTexts texts;
    texts.filePath = path;
    texts.summaryText = displayName(path);
    // Version "2", document "1234" and user "17" give "v2 | #1234 | 17 | ", then day, month and
    // two-digit year in local time, then the size. A missing value leaves its place empty but
    // keeps the separators.
    texts.descriptionText = QStringLiteral("v") + textOf(record, QStringLiteral("version")) + QStringLiteral(" | #") +
                            textOf(record, QStringLiteral("docid")) + QStringLiteral(" | ") +
                            textOf(record, QStringLiteral("userid")) + QStringLiteral(" | ") +
                            date.toLocalTime().toString(QStringLiteral("dd/MM/yy")) + QStringLiteral(" | ") + sizeText;
    const QString status = textOf(record, QStringLiteral("currentstatus"));
    const QString failure = getCustomFailureMessage(status);
    const QString message = textOf(record, QStringLiteral("failedmessage"));
    // Only the message is shortened; the failure text before it does not count towards the limit.
    texts.detailsText = details(failure, shortMessage(message));
    texts.detailsToolTip = details(failure, message);
    // Retrying is offered for a temporary failure alone, whatever its letter case; any other
    // status, even an empty one, gets the resolve caption.
    texts.actionButtonTitle = status.compare(rawValue(Persistentresult::temporaryfailed), Qt::CaseInsensitive) == 0
                                  ? Constants::RetryButtonCaption()
                                  : Constants::ResolveButtonCaption();
    CORVANE_LOG(QStringLiteral("doc info - ") + texts.descriptionText, LogLevel::Debug, kTag);
    return texts;
}

CheckOutFile CheckInRowContent::checkOutFileOf(const QVariantMap& record)
{
    // The values follow the member order of CheckOutFile. All four are QString, so the compiler
    // would not notice two of them swapped.
    return {textOf(record, QStringLiteral("documentid")), textOf(record, QStringLiteral("fullfilepath")),
            textOf(record, QStringLiteral("type")), textOf(record, QStringLiteral("cachefilename"))};
}
