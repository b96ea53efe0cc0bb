// What the filing window does with the user's choice: the actions of a result
// address, the filing of each upload through the engine, and the clean-up of
// the window's temporary files.
#include "Filing/FilingWindowModel.h"

#include "Automation/AttachmentInsertion.h"
#include "Foundation/Constants.h"
#include "Foundation/DebugDescription.h"
#include "Platform/ApplicationTerminator.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

#include <QFile>
#include <QFileInfo>

namespace {

const char* const kTag = "cvAI:VIEW";

// A default argument is evaluated where the function is called, so the log entry carries the
// caller's position and not this one.
void log(const QString& message, LogLevel level = LogLevel::Info,
         std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, level, kTag, where);
}

void terminate()
{
    ApplicationTerminator::requestTermination();
}

// A choice the address does not name is no choice: nothing is filed.
bool names(const QMap<QString, QString>& params, const QString& key)
{
    // Only presence counts: a key with an empty value passes.
    if (params.contains(key))
        return true;
    log(QStringLiteral("The result address names no ") + key + QStringLiteral(", so nothing is filed"),
        LogLevel::Warning);
    return false;
}

}  // namespace

// Absent when the address has no parameters at all. An address with parameters but no "action"
// still gives a result, with an empty action that executeAction() then ignores.
std::optional<FilingWindowModel::ResultAddress> FilingWindowModel::resultAddressOf(const QUrl& url)
{
    QMap<QString, QString> params = getOutputQueryParameters(url);
    if (params.isEmpty())
        return std::nullopt;
    const auto action = params.constFind(QStringLiteral("action"));
    // Braced initialisers run from left to right, so the action is copied out of params before
    // params is moved away. Swapping the two members would read from a moved-from map.
    return ResultAddress{action == params.cend() ? std::nullopt : std::optional(action->trimmed()), std::move(params)};
}

// Carries out the action key of a result address and decides whether the application ends
// afterwards. A missing or unknown key changes nothing and leaves the window open.
void FilingWindowModel::executeAction(const std::optional<QString>& key, const QMap<QString, QString>& params)
{
    if (!key)
        return;
    if (*key == QLatin1String("0")) {
        const Mode mode = _common.getMode();
        // The new-version window ends the application once the user answered it.
        if (executeActionKeyZero(mode, params))
            return;
        // For attachments the application may have to outlive this window, since the next file's
        // window can follow. In the other modes a "0" ends it, even when a missing parameter meant
        // that nothing was filed.
        if (mode != Mode::SelectandSaveAttachments || attachmentContinuationEnds())
            terminate();
    } else if (*key == QLatin1String("1")) {
        executeActionKeyOne(_common.getMode(), params);
        terminate();
    } else if (*key == QLatin1String("newVersion")) {
        log(QStringLiteral("New Version..."));
        executeNewVersionUpload(params);
    } else if (*key == cancelAction) {
        cleanUp();
        removeUploadCopies();
        terminate();
    }
}

// True when no further attachment window is to follow. With three files going to separate
// destinations as new documents, index 0 and 1 give false and index 2 gives true, being size - 1.
// Unset state also gives false, which keeps the application running.
bool FilingWindowModel::attachmentContinuationEnds()
{
    if (!selectedFiles) {
        log(QStringLiteral("Returning as selected files are empty"));
        return false;
    }
    if (!fileIndex) {
        log(QStringLiteral("Returning as fileIndex is empty"));
        return false;
    }
    if (!buttonAction || !sameDestination)
        return false;
    // One window took every file, or the last file's window is done: no window follows.
    if (*sameDestination || *buttonAction != Constants::newDocumentButton() ||
        *fileIndex == selectedFiles->size() - 1)
        return true;
    // The attachment dialog opens the next file's window; this one lets go of its page.
    if (selectedFiles->size() >= 2) {
        stopFollowingPage();
        cleanUp();
    }
    return false;
}

// Handles a "0" for the launch mode. The result is true only when a new-version dialog has been
// opened, which tells executeAction() not to terminate under it; failures and finished uploads
// both give false.
bool FilingWindowModel::executeActionKeyZero(Mode mode, const QMap<QString, QString>& params)
{
    const QString selected = params.value(QStringLiteral("selected"));
    switch (mode) {
    case Mode::Open:
        if (!names(params, QStringLiteral("selected")))
            return false;
        // The selected id serves as document and folder alike, and the database is derived from
        // it.
        DATABASE = getDatabase(selected);
        FOLDERID = selected;
        DOCUMENTID = selected;
        log(QStringLiteral("openDocumentAction from executeActionKeyZero"));
        cicom.executeOpenDocumentAction(DOCUMENTID, QStringLiteral("Checkout"));
        cicom.logOut();
        return false;
    case Mode::Save:
    case Mode::UploadDocument:
    case Mode::UploadDocuments:
        if (!names(params, QStringLiteral("selected")) || !names(params, QStringLiteral("filename")))
            return false;
        // DATABASE, FOLDERID and FILENAME have to be set before run(), which takes the target of
        // these modes from the members and not from its argument. For example, a name still
        // reading "A%20B" after the address was decoded becomes "A B".
        closeWindow();
        DATABASE = getDatabase(selected);
        FOLDERID = selected;
        // The dialog encodes the name once more than the address does.
        FILENAME = QUrl::fromPercentEncoding(params.value(QStringLiteral("filename")).toUtf8());
        run(mode);
        return false;
    case Mode::SaveNewDocument:
    case Mode::SaveNewVersion:
        if (!names(params, QStringLiteral("selected")))
            return false;
        log(QStringLiteral("Save as new version. show versions dialog"));
        return executeSaveNewDocument(selected);
    case Mode::SelectandSaveAttachments:
        // Without a selection nothing runs and the windows stay as they are. With one, the files
        // are filed before the windows close.
        if (params.contains(QStringLiteral("selected"))) {
            run(mode, selected);
            if (ModalWindow)
                closeModalWindow();
            closeWindow();
        }
        return false;
    case Mode::SaveAppleMail:
    case Mode::SaveOutlookMail:
    case Mode::SaveAttachments:
        if (params.contains(QStringLiteral("selected")))
            run(mode, selected);
        return false;
    default:
        return false;
    }
}

// Files the uploads as new versions of a document chosen in a save dialog. Modes outside the list
// do nothing, yet executeAction() still terminates afterwards.
void FilingWindowModel::executeActionKeyOne(Mode mode, const QMap<QString, QString>& params)
{
    static const QList<Mode> saveDialogs{Mode::Save, Mode::Browse, Mode::SaveAppleMail, Mode::SaveOutlookMail,
                                         Mode::SaveAttachments};
    if (!saveDialogs.contains(mode))
        return;
    if (!names(params, QStringLiteral("selected")) || !names(params, QStringLiteral("loc")))
        return;
    closeWindow();
    DATABASE = getDatabase(params.value(QStringLiteral("selected")));
    FOLDERID = params.value(QStringLiteral("loc"));
    // Without "selectedItem" the DOCUMENTID held so far is used; if that is empty,
    // uploadEachAsNewVersion() files nothing.
    if (params.contains(QStringLiteral("selectedItem")))
        DOCUMENTID = params.value(QStringLiteral("selectedItem"));
    uploadEachAsNewVersion();
    cicom.logOut();
    cleanUp();
}

// Any message other than "new_version" is ignored and the application keeps running. Logging out
// and cleaning up must follow the uploads, which need the session and may read the very files
// cleanUp() removes.
void FilingWindowModel::executeNewVersionUpload(const QMap<QString, QString>& params)
{
    if (params.value(QStringLiteral("message")) != QLatin1String("new_version"))
        return;
    uploadEachAsNewVersion();
    cicom.logOut();
    cleanUp();
    terminate();
}

// Every upload goes to the same DOCUMENTID in list order, so three files mean three version
// uploads to one document.
void FilingWindowModel::uploadEachAsNewVersion()
{
    if (DOCUMENTID.isEmpty()) {
        log(QStringLiteral("No document to take the new version, so nothing is filed"), LogLevel::Warning);
        return;
    }
    for (qsizetype i = 0; i < uploadfilePath.size(); ++i)
        cicom.uploadDocumentAsNewVersionAPI(DOCUMENTID, uploadSource(i), true, QString());
}

// The engine removes what it uploaded once the server holds it: that is the
// window's copy, so the user's own file stays where the user keeps it.
QString FilingWindowModel::uploadSource(qsizetype index) const
{
    // uploadfileName runs parallel to uploadfilePath. An index past its end gives an empty string,
    // and the path itself is then used.
    const QString copy = uploadfileName.value(index);
    return copy.isEmpty() ? uploadfilePath.value(index) : copy;
}

// Files each upload in the way the mode asks for. The save and upload modes read FOLDERID and
// FILENAME, so those must be set first; the attachment and mail modes use `selected` as their
// target.
void FilingWindowModel::run(Mode mode, const QString& selected)
{
    for (qsizetype i = 0; i < uploadfilePath.size(); ++i) {
        const QString& path = uploadfilePath.at(i);
        switch (mode) {
        case Mode::Save:
        case Mode::UploadDocument:
        case Mode::UploadDocuments:
            cicom.uploadDocument(uploadSource(i), FOLDERID, FILENAME, QString(), {}, true);
            break;
        case Mode::SelectandSaveAttachments:
            // Leaves the whole loop, since the missing list would be missing for each further path
            // as well.
            if (!listofFiles) {
                log(QStringLiteral("Returning as list of files is empty"));
                return;
            }
            executeSelectandSaveAttachments(selected, selected, *listofFiles, {}, path);
            break;
        case Mode::SaveAppleMail:
        case Mode::SaveOutlookMail:
            // A mail file that is gone is skipped and the rest are still filed.
            if (QFileInfo::exists(path))
                executeSaveEML(selected, selected, path, {});
            break;
        case Mode::SaveAttachments:
            executeSaveAttachments(selected, selected, path, {});
            break;
        default:
            break;
        }
    }
}

// Returns whether the new-version dialog opened. The ids are stored before it is shown because
// getNewVersionsDialog() takes the document from DOCUMENTID.
bool FilingWindowModel::executeSaveNewDocument(const QString& selected)
{
    log(QStringLiteral("Begin executeSaveNewDocument"));
    DATABASE = getDatabase(selected);
    FOLDERID = selected;
    DOCUMENTID = selected;
    log(QStringLiteral("show new versions dialog"));
    const bool opened = showNewVersionDialog();
    closeWindow();
    log(QStringLiteral("End executeSaveNewDocument"));
    return opened;
}

// The result is that of the last upload, so an earlier failure is not visible in it, and with no
// files it is a default one.
SavedAsNewDocument FilingWindowModel::executeUploadDocumentAction(const QString& selected, const QString& folderID,
                                                                  const QString& /*fileName*/,
                                                                  DocumentProfile docProfile,
                                                                  const QString& fileNameWithExtension)
{
    log(QStringLiteral("Begin executeUploadDocumentAction"));
    closeWindow();
    DATABASE = getDatabase(selected);
    FOLDERID = folderID;
    SavedAsNewDocument result;
    for (qsizetype i = 0; i < uploadfilePath.size(); ++i) {
        FILENAME = uploadfileNameOnly.value(i);
        // With several files each one gets its own name and extension in the profile; a single
        // file keeps what the caller supplied. The contains() test also stops operator[] from
        // adding an empty "doc_profile". The suffix comes without its dot: "a.tar.gz" gives "gz".
        if (uploadfileNameOnly.size() >= 2 && docProfile.contains(QStringLiteral("doc_profile"))) {
            QJsonObject& profile = docProfile[QStringLiteral("doc_profile")];
            profile.insert(QStringLiteral("name"), FILENAME);
            profile.insert(QStringLiteral("extension"), QFileInfo(uploadfilePath.at(i)).suffix());
        }
        result = cicom.uploadDocument(uploadfileName.value(i), FOLDERID, FILENAME, fileNameWithExtension, docProfile,
                                      true);
    }
    log(QStringLiteral("End executeUploadDocumentAction"));
    return result;
}

// `selected` may hold several ids: "A,B" is sent as two documents, while DOCUMENTID and FOLDERID
// keep the unsplit text.
void FilingWindowModel::executeInsertAttachment(const QString& selected, const QString& insertAttachmentAction)
{
    log(QStringLiteral("Begin executeInsertAttachment"));
    DATABASE = getDatabase(selected);
    FOLDERID = selected;
    DOCUMENTID = selected;
    log(QStringLiteral("Executing insert attachment action..."));
    const bool draftWindow = cicom.isDraftWindow(m_arguments);
    const QStringList documentIDs = selected.split(QLatin1Char(','));
    log(QStringLiteral("Selected documents list - ") + debugDescription(documentIDs), LogLevel::Debug);
    log(QStringLiteral("Insert Attachment Action - ") + insertAttachmentAction, LogLevel::Debug);
    // A launch without a mail client leaves the choice to the desktop's default one.
    AttachmentInsertion::send(cicom, insertAttachmentAction,
                              {documentIDs, serverName, m_arguments.value(2), draftWindow});
    log(QStringLiteral("End executeInsertAttachment"));
}

// The paths are removed only when they are marked temporary; otherwise they are the user's own
// files and must stay.
void FilingWindowModel::cleanUp()
{
    if (istemporaryFilePath)
        removeFilesInOrder(uploadfilePath, kTag);
}

// Files already gone are skipped, but the first failed removal ends the loop: if the second of
// three cannot be removed, the third stays on disk.
void FilingWindowModel::removeFilesInOrder(const QStringList& paths, const char* tag)
{
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.exists())
            continue;
        if (!file.remove()) {
            CORVANE_LOG(QStringLiteral("Error: ") + file.errorString(), LogLevel::Error, tag);
            return;
        }
    }
}
