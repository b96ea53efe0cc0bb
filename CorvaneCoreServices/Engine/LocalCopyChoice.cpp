/*
 * Settles what happens when a document to be opened may already have a copy in the checkout
 * folder, and launches the file that results. The two showchoices methods ask
 * checkIfFileExistsLocally first; without a usable copy they fetch from the server, otherwise
 * replaceOrOpenLocalCopy lets the user replace the copy, keep it or cancel. Keeping it locks the
 * document on the server before announceAndOpen sends the "open" notification and openFile starts
 * the application. The outcome travels back up as an OpenDocumentResult, whose type tells a cancel
 * (Return) from a failure (Error).
 */
#include "Engine/CheckInAndCheckOutManager.h"

#include "Foundation/CustomAlert.h"
#include "Foundation/DebugDescription.h"
#include "Foundation/ExtendDate.h"
#include "Messaging/NotificationController.h"
#include "Platform/Workspace.h"
#include "Rest/StoredDocumentName.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

#include <QFileInfo>
#include <QUrl>

namespace {

const QString kTag = QStringLiteral("CICOM");
const QString kChoiceTag = QStringLiteral("CICOM:CO");

// The default for where is evaluated at the call, so a log entry carries the position of the
// caller and not of this wrapper. A call that goes through another helper would lose that.
void log(const QString& line, LogLevel level = LogLevel::Info, const QString& tag = kTag,
         std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(line, level, tag, where);
}

// A date that could not be read becomes an empty text, so the notification is still sent with that
// field blank.
QString dateText(const std::optional<QDateTime>& date)
{
    return date ? ExtendDate::description(*date) : QString();
}

QString conflictText(const QString& filename, const QString& fileExt)
{
    return QStringLiteral("Local file '") + filename + QLatin1Char('.') + fileExt +
           QStringLiteral("' has been modified, but the server has a file with newer content. Please resolve the "
                          "conflict before you continue.");
}

}  // namespace

// Doubles as the existence test, because canonicalFilePath is empty for a path that does not
// exist. Links are resolved on both sides before the comparison, and only a direct child of the
// folder passes: for the folder /d, /d/a.txt does and /d/sub/a.txt does not.
bool CheckInAndCheckOutManager::isInCheckoutFolder(const QString& path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    const QString folder = QFileInfo(Global::getDownloadDirectory()).canonicalFilePath();
    return !resolved.isEmpty() && !folder.isEmpty() && QFileInfo(resolved).path() == folder;
}

// Only builds the path and does not look at the disk, so callers test it with isInCheckoutFolder.
// The same three values give the path wherever it is needed again, which is how openLocalCopy
// finds the file that was tested earlier.
QString CheckInAndCheckOutManager::getCheckedOutFilePath(const QString& documentID, const QString& filename,
                                                         const QString& fileExt)
{
    log(QStringLiteral("Begin getCheckedOutFilePath ") + filename, LogLevel::Debug);
    // No separator is put between the folder and the name, so the strings themselves have to bring
    // it.
    const QString path =
        Global::getDownloadDirectory() + StoredDocumentName::localFileName(filename, documentID, fileExt);
    log(QStringLiteral("End getCheckedOutFilePath ") + path, LogLevel::Debug);
    return path;
}

// True means a writable copy is there, not merely a file: that is the case in which edits could be
// lost and the user has to be asked.
bool CheckInAndCheckOutManager::checkIfFileExistsLocally(const QString& documentID, const QString& filename,
                                                         const QString& fileExt)
{
    log(QStringLiteral("Begin checkIfFileExistsLocally"));
    const QString path = getCheckedOutFilePath(documentID, filename, fileExt);
    if (!isInCheckoutFolder(path)) {
        log(QStringLiteral("End checkIfFileExistsLocally No ") + path);
        return false;
    }
    // A read-only copy is reported as absent, so the caller fetches the document without a
    // question. The attribute is cleared here to let the new file take its place; whether that
    // worked is only logged and does not alter the answer.
    if (Global::isfileReadOnly(path)) {
        const bool isSetToNormal = Global::SetFileAsNormal(path);
        log(QStringLiteral("End checkIfFileExistsLocally isSetToNormal ") + debugDescription(isSetToNormal));
        return false;
    }
    log(QStringLiteral("End checkIfFileExistsLocally yes ") + path);
    return true;
}

OpenDocumentResult CheckInAndCheckOutManager::showchoicesIfFileExistsLocallyForCheckout(
    const QString& docid, const QString& filename, const QString& fileExt, const QString& operatorName,
    const QString& author)
{
    log(QStringLiteral("Begin showchoicesIfFileExistsLocallyForCheckout"), LogLevel::Info, kChoiceTag);
    if (!checkIfFileExistsLocally(docid, filename, fileExt)) {
        log(QStringLiteral("showchoicesIfFileExistsLocallyForCheckout do not exists locally so download"),
            LogLevel::Info, kChoiceTag);
        return checkoutAndOpen(docid);
    }
    // The lambda holds docid by reference, which is sound because replaceOrOpenLocalCopy runs it
    // before returning. Storing it for later would leave the reference dangling.
    return replaceOrOpenLocalCopy(docid, filename, fileExt, operatorName, author,
                                  [this, &docid] { return checkoutAndOpen(docid); });
}

OpenDocumentResult CheckInAndCheckOutManager::showchoicesIfFileExistsLocallyForDownload(
    const QString& docid, bool readOnly, const QString& filename, const QString& fileExt,
    const QString& operatorName, const QString& author)
{
    log(QStringLiteral("Begin showchoicesIfFileExistsLocallyForDownload"), LogLevel::Info, kChoiceTag);
    // Asked first in every case: a read-only copy is made writable before the download replaces it.
    const bool localCopy = checkIfFileExistsLocally(docid, filename, fileExt);
    // A read-only request never leads to the replace question, even when a writable copy exists;
    // only an editable download does.
    if (!localCopy || readOnly) {
        log(QStringLiteral(" showchoicesIfFileExistsLocallyForDownload do not exists locally so download"),
            LogLevel::Info, kChoiceTag);
        return downloadAndOpen(docid, readOnly);
    }
    return replaceOrOpenLocalCopy(docid, filename, fileExt, operatorName, author,
                                  [this, &docid] { return downloadAndOpen(docid, false); });
}

// The caller supplies what "replace" means, a check-out or a plain download, so both flows share
// one dialog and one way of keeping the local copy.
OpenDocumentResult CheckInAndCheckOutManager::replaceOrOpenLocalCopy(
    const QString& docid, const QString& filename, const QString& fileExt, const QString& operatorName,
    const QString& author, const std::function<OpenDocumentResult()>& replace)
{
    const RadioAlertResult answer = CorvaneAlert::showAlertWithRadioButton(
        conflictText(filename, fileExt), {QStringLiteral("Ok"), QStringLiteral("Cancel")}, AlertStyle::Warning,
        QStringLiteral("Corvane Vell"), AlertAction::FirstButton);
    // Any response other than the first button counts as a cancel, and nothing has been locked,
    // fetched or opened by then.
    if (answer.dialogResponse != AlertAction::FirstButton) {
        log(QStringLiteral(" showchoicesIfFileExistsLocallyForDownload cancel"), LogLevel::Info, kChoiceTag);
        return {false, QString(), QStringLiteral("User cancelled"), ResultType::Return};
    }
    // Only the first radio button replaces the copy; any other radio answer falls through to
    // opening the local one.
    if (answer.radioButtonResponse == RadioAlertAction::FirstRadioButton) {
        log(QStringLiteral(" showchoicesIfFileExistsLocallyForDownload replace and open new"), LogLevel::Info,
            kChoiceTag);
        return replace();
    }
    return openLocalCopy(docid, filename, fileExt, operatorName, author);
}

OpenDocumentResult CheckInAndCheckOutManager::openLocalCopy(const QString& docid, const QString& filename,
                                                            const QString& fileExt, const QString& operatorName,
                                                            const QString& author)
{
    // The lock comes before the launch, so the user does not start editing a copy whose document
    // could not be locked. Both the call itself (state) and the lock it reports (status) must have
    // succeeded.
    const StatusResult lock = lockCheckInDocument(docid);
    if (lock.state != ApiReturnState::Success || !lock.status)
        return {false, QString(), QStringLiteral("Failed to lock document."), ResultType::Error};
    log(QStringLiteral(" showchoicesIfFileExistsLocallyForDownload open local"), LogLevel::Info, kChoiceTag);
    return announceAndOpen(docid, getCheckedOutFilePath(docid, filename, fileExt), operatorName, author);
}

OpenDocumentResult CheckInAndCheckOutManager::announceAndOpen(const QString& docid, const QString& path,
                                                              const QString& operatorName, const QString& author)
{
    // Sent before the launch, so the notification goes out even if openFile then fails.
    NotificationController::Notify(QStringLiteral("open"), path, docid, Global::getFileSize(path), operatorName,
                                   author, dateText(Global::getFileModifiedDate(path)),
                                   dateText(Global::getCreationDate(path)));
    return openFile(path);
}

OpenDocumentResult CheckInAndCheckOutManager::openFile(const QString& path)
{
    log(QStringLiteral("Going to launch application using URL - ") + QUrl::fromLocalFile(path).toString(),
        LogLevel::Debug, kChoiceTag);
    const Workspace::OpenResult opened = Workspace::openFile(path);
    // No process means the launch failed; the path is still returned with the error, so the caller
    // knows which file it was.
    if (!opened.process) {
        log(QStringLiteral("executeOpenDocumentActionWhenDocIsAlreadyCheckedOut failed to open error - ") +
                opened.error,
            LogLevel::Warning, kChoiceTag);
        return {false, path, opened.error, ResultType::Error};
    }
    NotificationController::openCustomApp(path, 0);
    return {true, path, QStringLiteral("Success"), ResultType::Success};
}
