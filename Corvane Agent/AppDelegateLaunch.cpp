// A document that has arrived in the checkout folder: the watcher opens it in
// its application and tracks it, and the agent records it as downloaded.
#include "AppDelegate.h"

#include "Engine/CheckInAndCheckOutManager.h"
#include "Engine/PersistentController.h"
#include "Foundation/Enumerations.h"
#include "Messaging/NotificationController.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

#include <QDateTime>

namespace {

const QString kLaunchTag = QStringLiteral("MENULET:APP:LAUNCH");

// The default for where is evaluated at the place of the call, so each entry carries the line in
// the calling method that logged it. Callers leave it out; a wrapper around this function would
// have to pass its own where on, or every entry would point at the wrapper.
void logLaunch(const QString& message, LogLevel level = LogLevel::Info,
               std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, level, kLaunchTag, where);
}

// The record of a document downloaded into the checkout folder; its size and
// dates are the file's own, whatever the caller was told.
QVariantMap downloadRecord(const QString& filePath, const QString& documentID, const QString& operatorName,
                           const QString& authorName)
{
    // These three are filled from documentID by the call below and go into the record as separate
    // fields, next to the undivided documentID.
    QString database;
    QString number;
    QString version;
    Global::getDocumentInfo(documentID, database, number, version);
    // Taken once, in UTC, so that a file whose two dates both cannot be read gets the same instant
    // for each.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return {
        {rawValue(PersistentAttribute::docid), number},
        {rawValue(PersistentAttribute::documentname), AppDelegate::getFileNameOnly(filePath)},
        {rawValue(PersistentAttribute::database), database},
        {rawValue(PersistentAttribute::version), version},
        {rawValue(PersistentAttribute::author), authorName},
        {rawValue(PersistentAttribute::userid), operatorName},
        {rawValue(PersistentAttribute::type), Global::getDocumentClassType(filePath).documentType},
        {rawValue(PersistentAttribute::fullfilepath), filePath},
        {rawValue(PersistentAttribute::processid), qint64(0)},
        {rawValue(PersistentAttribute::filesize), QVariant::fromValue<quint64>(Global::getFileSize(filePath))},
        {rawValue(PersistentAttribute::documentid), documentID},
        {rawValue(PersistentAttribute::server), Global::ServerURL()},
        {rawValue(PersistentAttribute::lastModifiedDate), Global::getFileModifiedDate(filePath).value_or(now)},
        {rawValue(PersistentAttribute::createDate), Global::getCreationDate(filePath).value_or(now)},
        {rawValue(PersistentAttribute::currentstate), QStringLiteral("Download")},
        {rawValue(PersistentAttribute::lastaction), QStringLiteral("0")},
        {rawValue(PersistentAttribute::previousstate), QStringLiteral("0")},
    };
}

}  // namespace

// The watcher is told on every call, while the record depends on relaunch and on the file being
// writable. The unused parameters have no effect on either. The result is true on every path, so
// it does not tell a caller whether the document was opened or recorded.
bool AppDelegate::LaunchApplication(const QString& filePath, [[maybe_unused]] const QString& command,
                                    const QString& documentID, [[maybe_unused]] quint64 fileSize,
                                    const QString& operatorName, const QString& authorName,
                                    [[maybe_unused]] const QString& editDate,
                                    [[maybe_unused]] const QString& createDate, bool relaunch)
{
    logLaunch(QStringLiteral("Begin LaunchApplication"));
    {
        // Two requests never interleave their notice to the watcher and their record.
        const std::lock_guard guard(m_lock);
        logLaunch(QStringLiteral("Opening file : ") + filePath + QStringLiteral(". Notifying Corvane Watcher"),
                  LogLevel::Debug);
        // Sent before the record is saved and for a relaunch too, so the notice itself does not
        // mean that a record exists yet.
        NotificationController::openCustomApp(filePath, 0);
        logLaunch(QStringLiteral("Adding application temporary file event listeners"));
        // A relaunch leaves the store alone: the record belongs to the first launch.
        if (!relaunch) {
            logLaunch(QStringLiteral("**First launch..Adding file details into checkout file list"));
            logLaunch(QStringLiteral("Checking read-only document or not"));
            // A read-only document is opened but gets no record. With relaunch false and a
            // read-only file, the notice goes out and Save is skipped.
            if (!Global::isfileReadOnly(filePath))
                PersistentController::Save(downloadRecord(filePath, documentID, operatorName, authorName));
        }
        // Still logged under the lock, which the guard gives up at the closing brace below.
        logLaunch(QStringLiteral("Leaving Critical Section."));
    }
    logLaunch(QStringLiteral("End LaunchApplication"));
    return true;
}

// Shares the check-in manager's rule for names, so the documentname stored by downloadRecord
// agrees with the name the manager derives from the same path.
QString AppDelegate::getFileNameOnly(const QString& fullFilePath)
{
    return CheckInAndCheckOutManager::fileNameOnly(fullFilePath);
}
