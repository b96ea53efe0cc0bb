/*
 * Carries out the automated save as a new document, save as a new version and upload, taking the
 * target from the input plist and the file from the caller. The two save drivers share one course:
 * read the input, close the open document unless the action is a PDF one, call the engine, tidy
 * the service menu and end in finishSave. That last step decides whether the upload file is
 * deleted, so nothing that needs the file may come after it. The upload takes a shorter path: it
 * records its result once and does not delete the file. The file removal helpers at the end treat
 * a missing file as success.
 */
#include "AutomationSwitches/Automation.h"

#include "Engine/CheckInAndCheckOutManager.h"
#include "Messaging/NotificationController.h"
#include "Session/Global.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

namespace {

// The comparison ignores case, so "word" and "WORD" match too, but a longer name such as
// "Microsoft Word" does not.
bool isWord(const QString& processName)
{
    return processName.compare(QStringLiteral("Word"), Qt::CaseInsensitive) == 0;
}

QString describe(const SavedAsNewDocument& saved)
{
    // The texts are handed over in a single arg call, which fills all markers in one pass. Chained
    // calls would also replace a "%1" that happens to stand inside a message.
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(debugDescription(saved.status), saved.checkInDocID, saved.message, saved.errorDescription);
}

QString describe(const SavedAsNewVersion& saved)
{
    return QStringLiteral("(%1, %2, %3)").arg(debugDescription(saved.status), saved.newVersionDocID, saved.message);
}

// Removes the file when it is there; a missing file is no error.
QString removeIfPresent(const QString& path)
{
    // An empty text means success, and callers test for just that. The existence check keeps
    // remove() from reporting an error for a file that is already gone.
    QFile file(path);
    if (!file.exists() || file.remove())
        return QString();
    return file.errorString();
}

}  // namespace

// For a failed save this writes the only record, since the drivers record just their successes
// beforehand. The path is passed as empty text in both cases.
void Automation::finishSave(bool status, const QString& uploadfileName, const QString& Docid, const QString& message)
{
    // After a failed save the upload file is the only copy of the user's edit.
    if (status)
        removeTemporaryFileDirectly(uploadfileName);
    else
        CORVANE_LOG(QStringLiteral("AT:Save failed, the upload file is kept: ") + uploadfileName, LogLevel::Warning,
                    "");
    writeCheckinResultInPlist(status, QString(), Docid, message, oneEmptyRecord);
}

void Automation::performSaveAsNewDocForAutomation(const QString& /*token*/, const QString& uploadfileName,
                                                  const QStringList& arguments)
{
    CORVANE_LOG(QStringLiteral("AT:getisAutomationPlistPath") + getisAutomationPlistPath(), LogLevel::Info, "");
    // The input is read before anything is touched. Without it the run ends here with a failure
    // record: the document stays open, the engine is not called and the upload file is left in
    // place.
    const std::optional<QVariantMap> input = inputValues();
    if (!input) {
        writeCheckinResultInPlist(false, QString(), QString(), QStringLiteral("python configuration plist does not exists"),
                                  oneEmptyRecord);
        return;
    }
    CORVANE_LOG(QStringLiteral("AT:Invoke performSaveAsNewDocForAutomation arg:") + debugDescription(arguments) +
                    QStringLiteral(", uploadfilename: ") + uploadfileName,
                LogLevel::Info, "");
    CORVANE_LOG(QStringLiteral("AT:theFileName - ") + QFileInfo(uploadfileName).fileName(), LogLevel::Info, "");
    // Launch entry 3 holds either "pdf" or a process name, so the process name is meaningful only
    // when this is false.
    const bool isPDF = isPDFAction(arguments);
    if (!isPDF) {
        const QString processName = getProcessName(arguments);
        Global::closeDocument(processName, getActionName(arguments));
        CORVANE_LOG(QStringLiteral("AT:processName - ") + processName, LogLevel::Info, "");
    }
    CheckInAndCheckOutManager engine;
    // A missing "FolderID" or "Filename" does not stop the run; it reaches the engine as empty
    // text. The one folder id fills both folder arguments of the call below.
    const QString folderID = inputText(*input, QStringLiteral("FolderID"));
    const SavedAsNewDocument saved =
        engine.saveAsNewDocOrPDFAction(arguments, uploadfileName, folderID, folderID,
                                       inputText(*input, QStringLiteral("Filename")), isPDF, {}, QString());
    // The menu is tidied after a failed save as well, because the status is looked at only further
    // down. Word alone also gets the "Clear" action, where the new-version driver gives it
    // "Insert".
    if (!isPDF) {
        NotificationController::removeExplicitServiceMenuAction();
        if (isWord(getProcessName(arguments)))
            Global::insertActionHandler(QStringLiteral("Clear"));
    }
    if (saved.status) {
        CORVANE_LOG(QStringLiteral("AT:Success - executeSaveAction"), LogLevel::Info, "");
        writeCheckinResultInPlist(true, uploadfileName, saved.checkInDocID, saved.errorDescription, oneEmptyRecord);
    } else {
        CORVANE_LOG(QStringLiteral("AT:Failed - performSaveAsNewDocForAutomation - ") + describe(saved),
                    LogLevel::Warning, "");
    }
    CORVANE_LOG(QStringLiteral("AT:Done - executeSaveAction"), LogLevel::Info, "");
    // Must stay last: on success it deletes the upload file that the engine call above works from.
    finishSave(saved.status, uploadfileName, saved.checkInDocID, saved.message);
}

void Automation::performSaveAsNewVersionForAutomation(const QString& /*token*/, const QString& uploadfileName,
                                                      const QStringList& arguments)
{
    // As in the new-document driver, a missing input ends the run before the document is closed or
    // the upload file touched.
    const std::optional<QVariantMap> input = inputValues();
    if (!input) {
        writeCheckinResultInPlist(false, QString(), QString(), QStringLiteral("Python configuration plist does not exists"),
                                  oneEmptyRecord);
        return;
    }
    CORVANE_LOG(QStringLiteral("At:Saving as new version...performSaveAsNewVersionForAutomation"), LogLevel::Info, "");
    const bool isPDF = isPDFAction(arguments);
    if (!isPDF) {
        CORVANE_LOG(QStringLiteral("AT:Not PDF. Get process Name and close currently opened document..."),
                    LogLevel::Warning, "");
        Global::closeDocument(getProcessName(arguments), getActionName(arguments));
    }
    CheckInAndCheckOutManager engine;
    CORVANE_LOG(QStringLiteral("AT:Execute save as new version..."), LogLevel::Info, "");
    CORVANE_LOG(isPDF ? QStringLiteral("AT:PDF action save as new version...") : QStringLiteral("AT:save as new version..."),
                LogLevel::Info, "");
    // A PDF version has its own key, so one input plist can name both a document and its PDF
    // without either replacing the other.
    const QString documentID = inputText(*input, isPDF ? QStringLiteral("PDFDocumentID") : QStringLiteral("DocumentID"));
    // Entry 4 exists only from five entries on. Four are enough for a PDF action or a process
    // name, so a valid command line can still give an empty original path.
    const QString originalFilePath = arguments.size() >= 5 ? arguments.at(4) : QString();
    const SavedAsNewVersion saved = engine.saveNewVersionOrPDFVersion(
        documentID, isPDF, {}, inputText(*input, QStringLiteral("Filename")), originalFilePath, uploadfileName);
    if (saved.status) {
        CORVANE_LOG(QStringLiteral("AT:Success - Execute save as new version..."), LogLevel::Info, "");
        writeCheckinResultInPlist(true, uploadfileName, saved.newVersionDocID, saved.message, oneEmptyRecord);
    } else {
        CORVANE_LOG(QStringLiteral("AT:Failed - performSaveAsNewVersionForAutomation - ") + describe(saved),
                    LogLevel::Warning, "");
    }
    CORVANE_LOG(QStringLiteral("Done - Execute save as new version..."), LogLevel::Info, "");
    // Depends on the kind of action, not on the outcome, so the menu is also tidied when the save
    // failed.
    if (!isPDF) {
        NotificationController::removeExplicitServiceMenuAction();
        CORVANE_LOG(QStringLiteral("Removed ServiceMenuAction"), LogLevel::Warning, "");
        if (isWord(getProcessName(arguments)))
            Global::insertActionHandler(QStringLiteral("Insert"));
    }
    finishSave(saved.status, uploadfileName, saved.newVersionDocID, saved.message);
}

void Automation::uploadDocumentviaAutomation(const QStringList& /*arguments*/, const QString& uploadfilePath,
                                             CheckInAndCheckOutManager& engine, Mode mode)
{
    CORVANE_LOG(QStringLiteral("##AT: IsAutomation finder upload"), LogLevel::Info, "");
    DocumentProfile uploadProfile;
    // The folder and profile come from the data folder's input plist. When that is missing both
    // are empty and the upload still goes ahead with an empty folder id.
    const DocProfileAndFolderID input = CheckIfDocProfileAndFolderID();
    CORVANE_LOG(QStringLiteral("##AT: profile:") + debugDescription(uploadProfile.keys()), LogLevel::Info, "");
    // An empty profile is left out altogether, so the engine gets no "doc_profile" key instead of
    // an empty object.
    if (!input.docprofile.isEmpty())
        uploadProfile.insert(QStringLiteral("doc_profile"), QJsonObject::fromVariantMap(input.docprofile));
    CORVANE_LOG(QStringLiteral("##AT: Docprofile:") + debugDescription(input.docprofile), LogLevel::Info, "");
    CORVANE_LOG(QStringLiteral("##AT: IsAutomation path:") + uploadfilePath + QStringLiteral("  folder id:") +
                    input.folderID,
                LogLevel::Info, "");
    // The document is named after the file itself: "/tmp/a/report.docx" is uploaded as
    // "report.docx". The "Filename" key that the save drivers use is not read here.
    const SavedAsNewDocument uploaded = engine.uploadDocument(uploadfilePath, input.folderID,
                                                              QFileInfo(uploadfilePath).fileName(), QString(),
                                                              uploadProfile, true);
    // One call records success and failure alike, with the status telling them apart.
    writeCheckinResultInPlistForUpload(uploaded.status, uploadfilePath, uploaded.checkInDocID,
                                       uploaded.errorDescription, oneEmptyRecord);
    CORVANE_LOG(QStringLiteral("##AT: IsAutomation finder upload successfully upload ") + describe(uploaded),
                LogLevel::Info, "");
    CORVANE_LOG(QStringLiteral("##AT: CheckIfAutomationServiceMenuAction mode ") + rawValue(mode), LogLevel::Info, "");
}

void Automation::removeTemporaryFileDirectly(const QString& uploadfilePath)
{
    // A failed removal is only logged. The caller is not told, so a save that reached the server
    // still counts as a success.
    const QString error = removeIfPresent(uploadfilePath);
    if (!error.isEmpty())
        CORVANE_LOG(QStringLiteral("Error: ") + error, LogLevel::Error, "");
}

bool Automation::removeMetaDataFiles(const QString& metaDataFilePath, const QString& tag)
{
    QString error = removeIfPresent(metaDataFilePath);
    // The second path is built from the folder of the first: "/data/mails.plist" leads to
    // "/data/.corvane.dat". It is tried only when the first removal gave no error, so the data
    // file stays as long as the metadata file cannot be removed.
    if (error.isEmpty())
        error = removeIfPresent(QFileInfo(metaDataFilePath).path() + QStringLiteral("/.corvane.dat"));
    if (error.isEmpty())
        return true;
    CORVANE_LOG(QStringLiteral("Error: ") + error, LogLevel::Error, tag);
    return false;
}
