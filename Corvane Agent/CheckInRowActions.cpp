/*
 * Carries out retry and resolve for one listed check-in. An action selects its row in the window,
 * reads the record back, looks for the local file, asks whether the server answers, lets the
 * engine do the work and then takes the row out. The window is fetched through a function each
 * time it is needed, because it may be gone after a dialog or a server call. True from
 * retryCheckIn or resolveConflict means that the row was taken out of the window, which is what
 * resolve all relies on to go on with its walk.
 */
#include "CheckInRowActions.h"

#include "ServerReach.h"

#include "Engine/CheckInAndCheckOutManager.h"
#include "Engine/PersistentController.h"
#include "Foundation/CustomAlert.h"
#include "Foundation/DebugDescription.h"
#include "Platform/PlistValue.h"
#include "Session/ApiHelper.h"
#include "Session/CorvaneConfiguration.h"
#include "Session/DocumentTrash.h"
#include "Session/Global.h"

#include <QFileInfo>

namespace {

const QString kTag = QStringLiteral("MENULET:CR");

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

}  // namespace

CheckInRowActions::CheckInRowActions(std::function<CheckInRowWindow*()> window,
                                     std::shared_ptr<CheckInRowQuestions> questions, int row, CheckInRowTexts texts)
    : m_window(std::move(window)), m_questions(std::move(questions)), m_row(row), m_texts(std::move(texts))
{
}

// The action's result is not used: the rows and the badge are brought up to date after a failure,
// a cancelled question or an unknown caption too. The badge is set even when the window has gone.
void CheckInRowActions::onActionHandler(const QString& title)
{
    if (title == Constants::ResolveButtonCaption())
        resolveConflict(false);
    else if (title == Constants::RetryButtonCaption())
        retryCheckIn(false);
    // The store has what the action did, and what the watcher did meanwhile.
    if (CheckInRowWindow* window = m_window())
        window->refreshData();
    ApiHelper().setBadgeCount();
}

// The window is asked by selection and not by index, so m_row must still stand for the same record
// when the action starts. The id and the path must both be there: the id leads to the stored
// record, the path to the local file.
std::optional<CheckOutFile> CheckInRowActions::selectedRecord()
{
    CheckInRowWindow* window = m_window();
    if (!window)
        return std::nullopt;
    // An empty table has no row to select; the record then comes back empty and leads to the
    // warning below.
    if (window->numberOfRows() >= 1)
        window->selectRow(m_row);
    const CheckOutFile record = window->getCheckOutfile();
    if (record.docID.isEmpty() || record.filePath.isEmpty()) {
        CorvaneAlert::showWarningMessage(QStringLiteral("No document is selected. Please select a document from the view."),
                                         Constants::CorvaneTitle(), AlertStyle::Warning);
        return std::nullopt;
    }
    return record;
}

// False says just that no window was left to take the row from; what the engine or the store did
// before stands.
bool CheckInRowActions::removeRow()
{
    CheckInRowWindow* window = m_window();
    if (!window)
        return false;
    window->removeDocumentFromTableView();
    return true;
}

bool CheckInRowActions::dropMissingEntry(const CheckOutFile& record, bool resolveAll)
{
    if (!resolveAll) {
        const AlertAction answer = CorvaneAlert::showAlert(
            "'" + fileName(record.filePath) +
                "' doesn't exists in checkout location. Do you want to delete the entry from Check In Documents list?",
            {Constants::YesButtonCaption(), Constants::NoButtonCaption()}, AlertStyle::Informational,
            Constants::CorvaneTitle(), AlertAction::SecondButton);
        // Anything but Yes keeps the entry, so the record is deleted on an explicit answer only,
        // or without a question for resolve all.
        if (answer != AlertAction::FirstButton)
            return false;
    }
    // The stored record goes before the row: a row whose record stayed would come back with the
    // next read of the store.
    PersistentController::deleteRecord(record.docID);
    return removeRow();
}

bool CheckInRowActions::retryCheckIn(bool resolveAll)
{
    const std::optional<CheckOutFile> record = selectedRecord();
    if (!record)
        return false;
    // The local file is looked for before the server is, so an entry without a file can be dropped
    // while the server is out of reach.
    if (!fileExists(record->filePath))
        return dropMissingEntry(*record, resolveAll);
    if (!ServerReach::answersOrTell())
        return false;
    CheckInAndCheckOutManager engine;
    // Only a successful retry removes the row. After a failed one the rows are read again, since
    // the stored record may now call for another action.
    if (engine.retryCheckin(record->docID, record->filePath))
        return removeRow();
    if (CheckInRowWindow* window = m_window())
        window->refreshData();
    return false;
}

bool CheckInRowActions::resolveConflict(bool resolveAll)
{
    const std::optional<CheckOutFile> record = selectedRecord();
    if (!record)
        return false;
    if (!fileExists(record->filePath))
        return dropMissingEntry(*record, resolveAll);
    if (!ServerReach::answersOrTell())
        return false;
    // The dialog comes after the file and server checks, so the user is not asked for a choice
    // that could not be carried out.
    const ConflictChoice choice = showConflictOptionsView(record->docID);
    if (!choice.executeAction)
        return false;
    // The row is removed only if the check-in succeeded; a failure or an unsupported option leaves
    // it listed.
    return checkInDocument(record->docID, record->filePath, choice.checkInOption) && removeRow();
}

// QFileInfo::exists follows symbolic links and is false for one whose target is missing. The
// second test counts such a link as present, so its entry is not offered for deletion.
bool CheckInRowActions::fileExists(const QString& checkoutFile)
{
    return QFileInfo::exists(checkoutFile) || QFileInfo(checkoutFile).isSymLink();
}

ConflictChoice CheckInRowActions::showConflictOptionsView(const QString& docID)
{
    // A state that is missing or not an integer falls back to the default error code, which has
    // its own matching rule in getResolutionOption.
    const std::optional<qint64> stored =
        PlistValue::asInteger(PersistentController::GetState(docID, PersistentAttribute::mappingcode));
    const long long mappingCode = stored.value_or(Constants::DefaultErrorCode);
    const ConflictChoice choice = m_questions->askConflictOption(m_texts, getResolutionOption(mappingCode));
    // A cancelled dialog gives one fixed answer, whatever option was marked in it.
    return choice.executeAction ? choice : ConflictChoice{false, CheckInOptions::NewDocument};
}

Constants::ResolveConflictOption CheckInRowActions::getResolutionOption(long long mappingcode)
{
    return getResolutionOption(mappingcode, Global::Config().ErrorCodeMap());
}

// The first matching entry in key order decides. With an entry of mapping code 3010 and resolve
// options 1, code 3010 gives NewVersion; options 0 or none give NewDocument, and other values such
// as 2 give both choices. A code without an entry leaves both choices open too.
Constants::ResolveConflictOption CheckInRowActions::getResolutionOption(long long mappingcode,
                                                                        const QVariantMap& errorCodeMap)
{
    using Option = Constants::ResolveConflictOption;
    const QString mappingKey = rawValue(Constants::ErrorMapAttributes::mappingcode);
    for (const QVariant& value : errorCodeMap) {
        const QVariantMap entry = PlistValue::asDictionary(value).value_or(QVariantMap());
        const std::optional<qint64> code = PlistValue::asInteger(entry.value(mappingKey));
        // An entry with a code must equal the one sought. An entry without a readable code,
        // including a value that is no dictionary, matches the default error code alone.
        if (code ? *code != mappingcode : mappingcode != Constants::DefaultErrorCode)
            continue;
        const std::optional<qint64> options =
            PlistValue::asInteger(entry.value(rawValue(Constants::ErrorMapAttributes::resolveoptions)));
        if (!options || *options == 0)
            return Option::NewDocument;
        return *options == 1 ? Option::NewVersion : Option::NewDocumentAndNewVersion;
    }
    return Option::NewDocumentAndNewVersion;
}

bool CheckInRowActions::checkInDocument(const QString& docID, const QString& filePath, CheckInOptions checkInOption)
{
    switch (checkInOption) {
    case CheckInOptions::NewVersion:
        return checkInAsNewVersion(docID, filePath);
    case CheckInOptions::NewDocument:
        return checkInAsNewDocument(docID, filePath);
    case CheckInOptions::IgnoreChanges:
        return ignoreChanges(docID, filePath);
    // These two options have no action here; they report false, so the row stays.
    case CheckInOptions::ReplaceOriginal:
    case CheckInOptions::None:
        break;
    }
    return false;
}

bool CheckInRowActions::checkInAsNewVersion(const QString& docID, const QString& filePath)
{
    // A new version needs no folder, upload flag or description, so those arguments stay empty or
    // false.
    CheckInAndCheckOutManager engine;
    return engine.resolveConflict(docID, filePath, CheckInOptions::NewVersion, QString(), false, QString()).status;
}

// Both ends of the range count: 3004 and 3025 ask for a folder, 3003 and 3026 do not.
bool CheckInRowActions::asksForFolder(long long mappingCode)
{
    return mappingCode == Constants::DefaultErrorCode || (mappingCode >= 3004 && mappingCode <= 3025);
}

bool CheckInRowActions::resolveAsNewDocument(const QString& docID, const QString& filePath, const QString& folderID,
                                             const QString& description)
{
    CheckInAndCheckOutManager engine;
    // The folder decides the rest: with one, the upload flag is set and the description passed on;
    // without one, the flag is false and the description is left out.
    const bool uploadDocument = !folderID.isEmpty();
    return engine
        .resolveConflict(docID, filePath, CheckInOptions::NewDocument, folderID, uploadDocument,
                         uploadDocument ? description : QString())
        .status;
}

// Looks up the document's folder first and then takes one of three roads: resolve with the folder
// found, let the user choose one, or resolve without any. Where a folder is asked for and none is
// chosen, it returns false before the engine resolves anything, so the conflict stays as it was.
bool CheckInRowActions::checkInAsNewDocument(const QString& docID, const QString& filePath)
{
    CORVANE_LOG(QStringLiteral("Begin checkInAsNewDocument"), LogLevel::Info, kTag);
    // The description is the file name without its number and version, such as "Budget.xlsx" for
    // "Budget (1234.v2).xlsx".
    const QString description = trimDocNumAndVersionFromFileName(fileName(filePath));
    CheckInAndCheckOutManager engine;
    const FolderIDResult folder = engine.getFolderID(docID);
    const auto chosenFolder = [&]() -> QString {
        const QString chosen = m_questions->ShowPanelToChooseParentFolder(filePath);
        CORVANE_LOG(chosen.isEmpty() ? QStringLiteral("folder id empty") : "folder id fetched " + chosen,
                    LogLevel::Info, kTag);
        return chosen;
    };
    if (folder.state == ApiReturnState::Failure || folder.state == ApiReturnState::Error) {
        CORVANE_LOG(QStringLiteral("folder id fetching failed"), LogLevel::Warning, kTag);
        const long long mappingCode = engine.getMappingCodeFromErrorMap(folder.errorCode, folder.errorDescription);
        CORVANE_LOG("error code for permanet failure " + QString::number(mappingCode), LogLevel::Warning, kTag);
        // Codes outside asksForFolder go on without a folder and without bothering the user.
        if (!asksForFolder(mappingCode))
            return resolveAsNewDocument(docID, filePath, QString(), QString());
        const QString chosen = chosenFolder();
        return !chosen.isEmpty() && resolveAsNewDocument(docID, filePath, chosen, description);
    }
    // Success, Failure and Error are dealt with by name; any other state is resolved without a
    // folder.
    if (folder.state != ApiReturnState::Success)
        return resolveAsNewDocument(docID, filePath, QString(), QString());
    CORVANE_LOG("folder id api success " + folder.folderID, LogLevel::Info, kTag);
    QString folderID = folder.folderID;
    // The lookup can succeed and still name no folder; the user is then asked as after a failed
    // lookup.
    if (folderID.isEmpty()) {
        CORVANE_LOG(QStringLiteral("folder id empty success "), LogLevel::Info, kTag);
        folderID = chosenFolder();
        if (folderID.isEmpty())
            return false;
    }
    CORVANE_LOG("call resolve conflit with " + folderID + " ", LogLevel::Info, kTag);
    return resolveAsNewDocument(docID, filePath, folderID, description);
}

bool CheckInRowActions::ignoreChanges(const QString& docID, const QString& filePath)
{
    const QString name = trimDocNumAndVersionFromFileName(fileName(filePath));
    const AlertAction answer = CorvaneAlert::showAlert(
        "Are you sure you want to discard all changes in the file '" + name +
            "' ?\n\nChanges can be restored by retrieving them from Trash on a Mac.",
        {QStringLiteral("Discard Changes"), Constants::CancelButtonCaption()}, AlertStyle::Warning,
        QStringLiteral("Confirm Discard Changes"), AlertAction::SecondButton);
    // Only the first button discards; Cancel is the default answer.
    if (answer != AlertAction::FirstButton)
        return false;
    CheckInAndCheckOutManager engine;
    // The engine resolves before the file is touched, so a failure here leaves the local edits in
    // place.
    const bool status =
        engine.resolveConflict(docID, filePath, CheckInOptions::IgnoreChanges, QString(), false, QString()).status;
    CORVANE_LOG("Return value - " + debugDescription(status), LogLevel::Debug, kTag);
    if (!status)
        return false;
    CORVANE_LOG(QStringLiteral("Begin trashDocument"), LogLevel::Info, kTag);
    CORVANE_LOG("Trashing document path - " + filePath, LogLevel::Info, "");
    // The result of the move to the Trash is the result of the whole action: if it fails, the row
    // stays although the engine has already resolved the conflict.
    const bool trashed = trashDocumentAndSideFile(filePath, kTag);
    CORVANE_LOG(QStringLiteral("End trashDocument"), LogLevel::Info, kTag);
    return trashed;
}

// Cuts at the last opening parenthesis and puts the extension back. In "Budget (1234.v2).xlsx" the
// parentheses are at 7 and 15 and the last dot at 16, so "Budget" and ".xlsx" are joined. "Plan
// (old) (7.v1).docx" keeps its first pair and gives "Plan (old).docx".
QString CheckInRowActions::trimDocNumAndVersionFromFileName(const QString& filename)
{
    const qsizetype dot = filename.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : filename.mid(dot).trimmed();
    const qsizetype open = filename.lastIndexOf(u'(');
    const qsizetype close = filename.lastIndexOf(u')');
    // The parentheses must be in order and hold ".v" in lower case, so "Budget (final).xlsx" comes
    // back unchanged.
    if (open < 0 || close < open || !filename.mid(open, close - open + 1).contains(QStringLiteral(".v")))
        return filename;
    const QString name = filename.left(open).trimmed();
    // A name that is nothing but number and version, such as "(7.v1).docx", gives an empty text
    // and not a bare extension.
    return name.isEmpty() ? QString() : name + extension;
}
