/*
 * Passes a link record, and separately a download folder, from one process to another through
 * UserDefaults suites. Each has a single slot under a fixed key, so a new value replaces one that
 * nobody has read yet. Notify fills the link slot, Update rewrites it only while it is occupied,
 * and the readers either take the record out or leave it in place. Records are checked as they are
 * read, and a reader gets an empty result when nothing usable is there.
 */
#include "Messaging/NotificationController.h"

#include "Platform/PlistValue.h"
#include "Platform/UserDefaults.h"
#include "Session/Global.h"

#include <QVariantMap>

#include <optional>

namespace {

const char* kTag = "CRE:NTC";

const QString kCommand = QStringLiteral("command");
const QString kFilePath = QStringLiteral("filepath");
const QString kDocumentID = QStringLiteral("documentid");
const QString kSize = QStringLiteral("size");
const QString kOperator = QStringLiteral("operator");
const QString kAuthor = QStringLiteral("author");
const QString kLastEditDate = QStringLiteral("lastEditDate");
const QString kCreateDate = QStringLiteral("createDate");

// Notify and Update both build their record here, so linkNotification finds the same keys and
// value types whichever of them wrote last.
QVariantMap linkRecord(const QString& command, const QString& filePath, const QString& documentID,
                       std::uint64_t fileSize, const QString& operatorName, const QString& authorName,
                       const QString& modifiedDate, const QString& creationDate)
{
    return {
        {kCommand, command},
        {kFilePath, filePath},
        {kDocumentID, documentID},
        {kSize, QVariant::fromValue(quint64(fileSize))},
        {kOperator, operatorName},
        {kAuthor, authorName},
        {kLastEditDate, modifiedDate},
        {kCreateDate, creationDate},
    };
}

// The record's fields; none when a required entry is missing or of another type.
// Only the creation date may be missing, as records of older writers lack it.
std::optional<NotificationController::LinkNotification> linkNotification(const QVariantMap& record)
{
    const auto text = [&](const QString& key) { return PlistValue::stringValue(record, key); };
    const auto command = text(kCommand);
    const auto filePath = text(kFilePath);
    const auto documentID = text(kDocumentID);
    const auto size = PlistValue::integerValue(record, kSize);
    const auto operatorName = text(kOperator);
    const auto authorName = text(kAuthor);
    const auto modifiedDate = text(kLastEditDate);
    // The sign is tested before the cast to quint64 below, which would turn -1 into
    // 18446744073709551615. Empty texts pass, since only their presence is required.
    if (!command || !filePath || !documentID || !size || *size < 0 || !operatorName || !authorName || !modifiedDate)
        return std::nullopt;
    // The values are matched to the fields by position. Most are texts, so two swapped ones would
    // still compile.
    return NotificationController::LinkNotification{*command,      *filePath,  *documentID,
                                                    quint64(*size), *operatorName, *authorName,
                                                    *modifiedDate, text(kCreateDate).value_or(QString())};
}

// A missing, empty or malformed record gives a default LinkNotification, so callers cannot tell
// these cases apart. With consume set, the record is removed before it is checked, so a malformed
// one is dropped too and does not come up again at the next call.
NotificationController::LinkNotification readLink(const QString& operation, bool consume)
{
    CORVANE_LOG(QStringLiteral("**Begin ") + operation, LogLevel::Info, kTag);
    UserDefaults suite(NotificationController::linkSuiteName);
    std::optional<NotificationController::LinkNotification> notification;
    // The record is held by value, so it can still be parsed after its key has been removed from
    // the suite.
    if (const auto record = suite.dictionary(NotificationController::linkKey)) {
        CORVANE_LOG(*record, LogLevel::Debug, kTag);
        if (consume)
            suite.removeObject(NotificationController::linkKey);
        if (!record->isEmpty())
            notification = linkNotification(*record);
    }
    CORVANE_LOG(QStringLiteral("**End ") + operation, LogLevel::Info, kTag);
    return notification.value_or(NotificationController::LinkNotification{});
}

}  // namespace

// Overwrites whatever record is waiting, read or not. When the suite cannot be opened it returns
// without storing anything, and the caller is not told.
void NotificationController::Notify(const QString& command, const QString& filePath, const QString& documentID,
                                    std::uint64_t fileSize, const QString& operatorName, const QString& authorName,
                                    const QString& modifiedDate, const QString& creationDate)
{
    CORVANE_LOG(QStringLiteral("######Notify Clients....."), LogLevel::Info, kTag);
    const QVariantMap record =
        linkRecord(command, filePath, documentID, fileSize, operatorName, authorName, modifiedDate, creationDate);
    UserDefaults suite(linkSuiteName);
    if (!suite.isOpen())
        return;
    if (const auto existing = suite.dictionary(linkKey))
        CORVANE_LOG(QStringLiteral("Dump - existing dict - ") + debugDescription(*existing), LogLevel::Debug, kTag);
    CORVANE_LOG(QStringLiteral("Dump - ") + debugDescription(record), LogLevel::Debug, kTag);
    // One replacement of the key, so a reader in another process never finds it missing in between.
    suite.setValue(linkKey, record);
    CORVANE_LOG(QStringLiteral("After setting new dict. Dump - ") + debugDescription(record), LogLevel::Debug, kTag);
}

// Does nothing once the record has been taken, so a late update does not bring back a notification
// that was already handled. Otherwise all eight fields are replaced; nothing of the old record is
// merged in.
void NotificationController::Update(const QString& command, const QString& filePath, const QString& documentID,
                                    std::uint64_t fileSize, const QString& operatorName, const QString& authorName,
                                    const QString& modifiedDate, const QString& creationDate)
{
    UserDefaults suite(linkSuiteName);
    if (!suite.dictionary(linkKey))
        return;
    suite.setValue(linkKey, linkRecord(command, filePath, documentID, fileSize, operatorName, authorName,
                                       modifiedDate, creationDate));
}

// Takes the record out, so a second call finds nothing until the next Notify.
NotificationController::LinkNotification NotificationController::GetNotification()
{
    return readLink(QStringLiteral("GetNotification"), true);
}

// Leaves the record in place, so later reads and a later Update still find it.
NotificationController::LinkNotification NotificationController::GetNotification2()
{
    return readLink(QStringLiteral("GetNotification2"), false);
}

// Empties the slot without parsing what it holds.
void NotificationController::removecvldlkdata()
{
    CORVANE_LOG(QStringLiteral("**Begin removecvldlkdata"), LogLevel::Info, kTag);
    UserDefaults suite(linkSuiteName);
    if (suite.dictionary(linkKey))
        suite.removeObject(linkKey);
    CORVANE_LOG(QStringLiteral("**End removecvldlkdata"), LogLevel::Info, kTag);
}

// The path is wrapped in a dictionary that uses the same key inside as the suite uses outside, and
// GetDownloadDirectory has to unwrap both levels.
void NotificationController::NotifyDownDirectory(const QString& filePath)
{
    UserDefaults(agentSuiteName).setValue(downloadPathKey, QVariantMap{{downloadPathKey, filePath}});
}

// Hands the folder out once: the key is removed before the path is returned, and the next call
// gives an empty text until NotifyDownDirectory stores another.
QString NotificationController::GetDownloadDirectory()
{
    UserDefaults suite(agentSuiteName);
    const std::optional<QVariantMap> stored = suite.dictionary(downloadPathKey);
    if (!stored)
        return QString();
    suite.removeObject(downloadPathKey);
    return PlistValue::stringValue(*stored, downloadPathKey).value_or(QString());
}
