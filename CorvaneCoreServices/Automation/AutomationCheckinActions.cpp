/*
 * Carries out check-in requests that come from automation: retrying a check-in, resolving a
 * conflict, trashing a document, and reporting pending check-ins or preference values. With the
 * automation switch off, a request is logged and goes no further. Requests that name a file pass
 * through mayActOn, which also wants the file to be known to the persistent cache or to lie under
 * the download directory. The engine or the cache then does the work, and the outcome goes to the
 * result plist, mostly through recordStatus, while trashDocument hands its caller a bool.
 */
#include "AutomationSwitches/Automation.h"

#include "Engine/CheckInAndCheckOutManager.h"
#include "Engine/PersistentController.h"
#include "Messaging/NotificationController.h"
#include "Session/DocumentTrash.h"
#include "Session/Global.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kTrashTag = QStringLiteral("AT");
const QString kNotAllowed = QStringLiteral("The file is neither a tracked document nor inside the checkout folder");
const QString kSwitchOff = QStringLiteral("AT: automation request ignored, the automation switch is off");

// The path with "..", "." and links resolved as far as the file system has them.
QString resolvedPath(const QString& path)
{
    const QFileInfo file(path);
    if (file.exists())
        return file.canonicalFilePath();
    // A file that does not exist has no canonical path, so its folder is resolved instead and the
    // name is put back on. If the folder is missing as well, the answer is empty and liesInside
    // refuses the path.
    const QString folder = file.absoluteDir().canonicalPath();
    return folder.isEmpty() ? QString() : folder + u'/' + file.fileName();
}

bool liesInside(const QString& path, const QString& folder)
{
    const QString resolvedFile = resolvedPath(path);
    const QString resolvedFolder = QFileInfo(folder).canonicalFilePath();
    // The added slash keeps out folders that merely share a prefix: for /a/out, the file
    // /a/out/x.doc is inside and /a/outside/x.doc is not. The folder itself does not count as
    // inside either.
    return !resolvedFile.isEmpty() && !resolvedFolder.isEmpty() && resolvedFile.startsWith(resolvedFolder + u'/');
}

// Leading blanks, then digits: the integer at the start of the text, 0 without digits.
long long leadingInteger(const QString& text)
{
    qsizetype at = 0;
    while (at < text.size() && (text.at(at) == u' ' || text.at(at) == u'\t' || text.at(at) == u'\n' ||
                                text.at(at) == u'\r' || text.at(at) == u'\v' || text.at(at) == u'\f'))
        ++at;
    qsizetype end = at;
    while (end < text.size() && text.at(end) >= u'0' && text.at(end) <= u'9')
        ++end;
    bool ok = false;
    // The conversion fails both without digits and on overflow, and both give 0. "12abc" gives 12,
    // and "-3" gives 0 because a sign is not a digit.
    const long long value = text.mid(at, end - at).toLongLong(&ok);
    return ok ? value : 0;
}

}  // namespace

CheckInOptions Automation::checkInOptionOf(const QString& checkinOption)
{
    // "2" becomes the option with value 2, while "7", "abc" and an empty text become None. The
    // range test has to stay ahead of the cast, which would accept any number.
    const long long value = leadingInteger(checkinOption);
    if (value < 1 || value > 5)
        return CheckInOptions::None;
    return static_cast<CheckInOptions>(value);
}

void Automation::recordStatus(bool status, const QString& Docid, const QString& message)
{
    writeCheckinResultInPlist(status, QString(), Docid, message, oneEmptyRecord);
}

bool Automation::mayActOn(const QString& filePath)
{
    if (!CheckIfAutomationServiceMenuAction()) {
        CORVANE_LOG(kSwitchOff, LogLevel::Info, "");
        return false;
    }
    // One of the two is enough: a tracked document may lie anywhere, and a file in the download
    // directory need not be tracked. The file system is consulted only when the cache does not
    // know the path.
    if (PersistentController::doPathExistsInCache(filePath) || liesInside(filePath, Global::getDownloadDirectory()))
        return true;
    CORVANE_LOG(QStringLiteral("AT: ") + kNotAllowed + QStringLiteral(": ") + filePath, LogLevel::Info, "");
    // A refused path is recorded as a failed result, so callers can simply return. A request
    // ignored because of the switch is only logged.
    recordStatus(false, QString(), kNotAllowed);
    return false;
}

void Automation::retryCheckin(const QString& docid, const QString& filePath)
{
    CORVANE_LOG(QStringLiteral("##AT: retry case "), LogLevel::Info, "");
    if (!mayActOn(filePath))
        return;
    CheckInAndCheckOutManager engine;
    recordStatus(engine.retryCheckin(docid, filePath), QString(), QString());
}

void Automation::resolveConflict(const QString& docid, const QString& filePath, const QString& checkinOption,
                                 const QString& folderid, const QString& filename)
{
    CORVANE_LOG(QStringLiteral("##AT: retry case "), LogLevel::Info, "");
    if (!mayActOn(filePath))
        return;
    CheckInAndCheckOutManager engine;
    const CheckInOptions option = checkInOptionOf(checkinOption);
    const ConflictResolutionResult resolved = engine.resolveConflict(docid, filePath, option, folderid, true, filename);
    // NewVersion and NewDocument report the id from their own field of the result; for other
    // options the id stays empty. IgnoreChanges trashes the local file, but only once the engine
    // reports success, because otherwise the file would go while the conflict still stands. The
    // answer of trashDocument does not alter the recorded status.
    QString Docid;
    if (option == CheckInOptions::NewVersion)
        Docid = resolved.newVersionDocID;
    else if (option == CheckInOptions::NewDocument)
        Docid = resolved.newDocID;
    else if (option == CheckInOptions::IgnoreChanges && resolved.status)
        trashDocument(filePath);
    recordStatus(resolved.status, Docid, QString());
}

bool Automation::trashDocument(const QString& filePath)
{
    CORVANE_LOG(QStringLiteral("Begin trashDocument"), LogLevel::Info, kTrashTag);
    // resolveConflict has already passed this check when it gets here, but a direct call has not.
    // The End line is logged on this path too, so that Begin and End stay paired in the log.
    if (!mayActOn(filePath)) {
        CORVANE_LOG(QStringLiteral("End trashDocument"), LogLevel::Info, kTrashTag);
        return false;
    }
    const bool result = trashDocumentAndSideFile(filePath, kTrashTag);
    CORVANE_LOG(QStringLiteral("End trashDocument"), LogLevel::Info, kTrashTag);
    return result;
}

void Automation::getPendingCheckinDocumentList()
{
    if (!CheckIfAutomationServiceMenuAction()) {
        CORVANE_LOG(kSwitchOff, LogLevel::Info, "");
        return;
    }
    // Permanent and temporary failures both count as pending. A query that succeeds but finds
    // nothing is still written as a success.
    const PersistentRecords pending = PersistentController::getAllRecordsFor(
        rawValue(PersistentAttribute::currentstatus),
        {rawValue(Persistentresult::permanentfailed), rawValue(Persistentresult::temporaryfailed)});
    if (pending.status)
        writeCheckinResultInPlist(true, QString(), QString(), QString(), pending.data);
    else
        recordStatus(false, QString(), QStringLiteral("Failed to fetch data from cache db"));
}

void Automation::getPrefrenceSetting()
{
    if (!CheckIfAutomationServiceMenuAction()) {
        CORVANE_LOG(kSwitchOff, LogLevel::Info, "");
        return;
    }
    const SharedCredentials credentials = NotificationController::GetUserCredentials2();
    writeCheckinResultInPlistForPrefrenceSetting(credentials.server, credentials.mailClient,
                                                 credentials.checkInOption);
}
