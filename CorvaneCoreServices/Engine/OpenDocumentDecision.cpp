/*
 * Decides how a document is opened, or whether it is, from the server's record of it and the
 * answers to a few questions. executeOpenDocumentAction fetches a CheckedOutRecord and passes it
 * down through tests in a fixed order: declared record, existing check-out, newer version, access
 * level. The branches end in opening the local copy, a check-out, a read-only download or a
 * refusal. Each question is answered by a dialog or, in an automation run, by the input plist
 * through OpenDocumentAnswers. A decline comes back as type Return, and a failed check-out or
 * latest-version test as APIError.
 */
#include "Engine/CheckInAndCheckOutManager.h"

#include "Engine/OpenDocumentAnswers.h"
#include "Foundation/CustomAlert.h"
#include "Foundation/DebugDescription.h"
#include "Rest/RestReplyShape.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

using OpenDocumentAnswers::ReadOnlyQuestion;

namespace {

const QString kTag = QStringLiteral("CICOM:CO");
const QString kCheckout = QStringLiteral("Checkout");
const QString kTitle = QStringLiteral("Corvane Vell");
const QString kDeclaredQuestion =
    QStringLiteral("Document is declared as record. Would you like to open it as read-only?");

// The three buttons of the newer-version alert in their order. The plist's "CheckoutLatestVersion"
// uses the same codes, so dialog and automation run share one switch.
constexpr long long kLatestVersion = AlertPresenter::FirstButtonResponse;
constexpr long long kCurrentVersion = AlertPresenter::SecondButtonResponse;
constexpr long long kCancel = AlertPresenter::ThirdButtonResponse;

void log(const QString& line, LogLevel level = LogLevel::Info, const QString& tag = kTag,
         std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(line, level, tag, where);
}

// Drops the file path, which the decision's callers do not get; status, message and type pass
// through unchanged.
OpenDecisionResult decisionOf(const OpenDocumentResult& opened)
{
    return {opened.status, opened.message, opened.type};
}

// Type Return marks this as the user's own choice, so it is not an error although the status is
// false.
OpenDecisionResult declinedReadOnly()
{
    return {false, QStringLiteral("User does not want to open the document as readonly."), ResultType::Return};
}

// A "declared" or "is_declared" of the integer 1; a text or a fraction does not count.
bool isDeclaredRecord(const QJsonObject& profile)
{
    return RestReplyShape::count(profile, "declared") == 1u || RestReplyShape::count(profile, "is_declared") == 1u;
}

// The Yes or No questions of the decision: "Yes" is the first button and the default.
bool askYesOrNo(const QString& question)
{
    return CorvaneAlert::showAlert(question, {QStringLiteral("Yes"), QStringLiteral("No")}, AlertStyle::Informational,
                                   kTitle, AlertAction::FirstButton) == AlertAction::FirstButton;
}

}  // namespace

// The record carries two separate answers: state tells whether the server call worked, status
// whether the document is checked out. State has to be tested first, because status is only used
// as a check-out answer once the call has succeeded.
OpenDecisionResult CheckInAndCheckOutManager::executeOpenDocumentAction(const QString& documentId,
                                                                        const QString& action)
{
    log(QStringLiteral("Begin executeOpenDocumentAction"));
    const CheckedOutRecord checkedOut = checkIfDocumentIsAlreadyCheckedOut(documentId, action);
    // The lambda is run at once and gathers every early return into one result, so that the
    // closing log line is written on each path.
    const OpenDecisionResult result = [&]() -> OpenDecisionResult {
        if (checkedOut.state != ApiReturnState::Success) {
            log(QStringLiteral("isDocumentCheckedOut API call Failed : ") + checkedOut.errorDescription, LogLevel::Warning);
            return {checkedOut.status, checkedOut.errorDescription, ResultType::APIError};
        }
        log(QStringLiteral("checkIfDocumentIsAlreadyCheckedOut Success"));
        // Before the check-out tests: a declared record is only offered read-only, also to its holder.
        if (isDeclaredRecord(checkedOut.docProfile)) {
            log(QStringLiteral("Document is declared as record"));
            return declaredAsRecordDownloadAsReadOnly(documentId);
        }
        if (checkedOut.status) {
            log(QStringLiteral("Document is already checked out"));
            return executeOpenDocumentActionWhenDocIsAlreadyCheckedOut(documentId, checkedOut);
        }
        log(QStringLiteral("Document is not checked out"));
        return executeOpenDocumentActionWhenDocIsNotCheckedOut(documentId, checkedOut);
    }();
    log(QStringLiteral("End executeOpenDocumentAction status: ") + debugDescription(result.status) + ' ' +
        result.message);
    return result;
}

// The entry for an edit click: the same decision with the action fixed to "Checkout".
OpenDecisionResult CheckInAndCheckOutManager::checkoutDocumentAfterEditClick(const QString& documentId)
{
    return executeOpenDocumentAction(documentId, kCheckout);
}

CorvaneRestApiServices::IsLatestVersionResult CheckInAndCheckOutManager::checkIfIsLatestVersion(const QString& docid)
{
    log(QStringLiteral("Begin checkIfIsLatestVersion"), LogLevel::Info, QStringLiteral("CICOM"));
    const CorvaneRestApiServices::IsLatestVersionResult latest = m_corvaneRestAPI.isLatestVersion(docid);
    log(QStringLiteral("End checkIfIsLatestVersion"), LogLevel::Info, QStringLiteral("CICOM"));
    return latest;
}

// Compares the profile's "in_use_by" with the ID of the current user, exactly and with case.
bool CheckInAndCheckOutManager::CheckifDocumentIsCheckedoutBySameUser(const QJsonObject& docProfile)
{
    log(QStringLiteral("Begin CheckifDocumentIsCheckedoutBySameUser"));
    const QString holder = RestReplyShape::text(docProfile, "in_use_by").value_or(QString());
    log(QStringLiteral("CheckifDocumentIsCheckedoutBySameUser CheckedOutByUser ") + holder + ' ' + Global::UserID());
    // A missing or empty holder never matches, so an empty user ID cannot make a document without
    // a holder look like the user's own.
    const bool same = !holder.isEmpty() && holder == Global::UserID();
    log(same ? QStringLiteral("End CheckifDocumentIsCheckedoutBySameUser: yes")
             : QStringLiteral("End CheckifDocumentIsCheckedoutBySameUser: No"));
    return same;
}

// Reached only for a document that is checked out, by this user or another. Only the user's own
// check-out with its file in this machine's checkout folder opens for editing; the other cases are
// offered read-only.
OpenDecisionResult CheckInAndCheckOutManager::executeOpenDocumentActionWhenDocIsAlreadyCheckedOut(
    const QString& documentId, const CheckedOutRecord& checkedOut)
{
    log(QStringLiteral("Begin executeOpenDocumentActionWhenDocIsAlreadyCheckedOut"));
    if (!CheckifDocumentIsCheckedoutBySameUser(checkedOut.docProfile)) {
        log(QStringLiteral("CheckifDocumentIsCheckedoutBySameUser false"));
        return ifDocIsCheckedoutByOtherUser(documentId, checkedOut);
    }
    log(QStringLiteral("CheckifDocumentIsCheckedoutBySameUser YES"));
    const QString path = getCheckedOutFilePath(documentId, checkedOut.fullFileName, checkedOut.fileExt);
    if (!isInCheckoutFolder(path)) {
        // Held by the user but not in this checkout folder: asked as for another holder.
        log(QStringLiteral("CheckifDocumentIsCheckedoutBySameUser  but does not exists in local folder"));
        return ifDocIsCheckedoutByOtherUser(documentId, checkedOut);
    }
    log(QStringLiteral("CheckifDocumentIsCheckedoutBySameUser  and exists in local folder"));
    // No download, lock or replace question here: the user already holds the check-out, and the
    // local file may contain edits not yet uploaded.
    return decisionOf(announceAndOpen(documentId, path, checkedOut.operatorName, checkedOut.author));
}

// Asks about newer versions before the access level, so the user can switch to the latest version
// before anything is checked out.
OpenDecisionResult CheckInAndCheckOutManager::executeOpenDocumentActionWhenDocIsNotCheckedOut(
    const QString& documentId, const CheckedOutRecord& checkedOut)
{
    log(QStringLiteral("Begin executeOpenDocumentActionWhenDocIsNotCheckedOut"));
    const CorvaneRestApiServices::IsLatestVersionResult latest = checkIfIsLatestVersion(documentId);
    // Without a reliable answer nothing is opened, as the user might otherwise edit an outdated
    // version unawares.
    if (latest.state != ApiReturnState::Success) {
        log(QStringLiteral("isLatest.state failed"), LogLevel::Warning);
        return {false, latest.errorDescription, ResultType::APIError};
    }
    log(QStringLiteral("isLatest.state success"));
    return latest.isLatest ? executeOpenDocAccordingToAccessPermission(documentId, checkedOut)
                           : executeOpenDocAccordingIfNewerVersionExists(documentId, checkedOut);
}

// The last test of the tree, reached for a document that is not checked out. Write access leads to
// a check-out, read-only access to a question, and anything else to an error.
OpenDecisionResult CheckInAndCheckOutManager::executeOpenDocAccordingToAccessPermission(
    const QString& documentId, const CheckedOutRecord& checkedOut)
{
    const QString access = rawValue(checkedOut.access);
    // Has no default on purpose of the listing: each level is named, so a compiler that warns
    // about unhandled enumerators points here when one is added.
    switch (checkedOut.access) {
    case Access_Level::fullAccess:
    case Access_Level::readWrite:
        log(QStringLiteral("checkedOut.access = ") + access);
        return decisionOf(showchoicesIfFileExistsLocallyForCheckout(documentId, checkedOut.fullFileName,
                                                                    checkedOut.fileExt, checkedOut.operatorName,
                                                                    checkedOut.author));
    case Access_Level::readOnly:
        log(QStringLiteral("checkedOut.access = ") + access);
        log(QStringLiteral("Access is ") + access + QStringLiteral(". No privilege for this operation. Get document..."));
        return ifAccessPermissionIsReadOnly(documentId, checkedOut);
    // These levels do not allow the document to be opened, so they leave the switch for the error
    // below.
    case Access_Level::no_Access:
    case Access_Level::changeSecurity:
    case Access_Level::unknown:
        break;
    }
    log(QStringLiteral("Invalid checkedOut.access = ") + access, LogLevel::Warning);
    return {false, QStringLiteral("Invalid access type."), ResultType::Error};
}

// The user may read but not check out, so the one offer is a read-only download. An automation run
// also gets the result written to its plist, whether the offer was taken or declined.
OpenDecisionResult CheckInAndCheckOutManager::ifAccessPermissionIsReadOnly(const QString& documentId,
                                                                           const CheckedOutRecord& checkedOut)
{
    const bool automated = m_automation.CheckIfAutomationServiceMenuAction();
    bool yes = false;
    if (automated) {
        // For this question the plist value 1000 does not count as a yes; 0 or a missing key does.
        yes = OpenDocumentAnswers::opensReadOnly(ReadOnlyQuestion::ReadOnlyAccess, automationAnswers());
    } else {
        yes = Global::showReadOnlyAlert(documentId, checkedOut.fullFileName, checkedOut.InUseBy,
                                        checkedOut.InUseByDescription)
                  .state;
        log(QStringLiteral("ifAccessPermissionIsReadOnly ") + documentId + QStringLiteral(" is read only doc"),
            LogLevel::Debug, QString());
    }
    // Both outcomes are collected in result first, because the plist entry below has to be written
    // for either.
    const OpenDecisionResult result = [&] {
        if (!yes) {
            log(QStringLiteral("Return : ReadOnly-false"), LogLevel::Warning);
            return declinedReadOnly();
        }
        log(QStringLiteral("Call downloadAndOpen"));
        return decisionOf(downloadAndOpen(documentId, true));
    }();
    if (automated)
        m_automation.writeCheckinResultInPlist(result.status, QString(), documentId, result.message, {CacheRecord()});
    return result;
}

// Offers three ways on: the latest version, the version that was asked for, or a cancel. The alert
// shows the document's number and version, which getDocumentInfo fills in from the ID.
OpenDecisionResult CheckInAndCheckOutManager::executeOpenDocAccordingIfNewerVersionExists(
    const QString& documentId, const CheckedOutRecord& checkedOut)
{
    QString library;
    QString number;
    QString version;
    Global::getDocumentInfo(documentId, library, number, version);
    long long code = 0;
    if (m_automation.CheckIfAutomationServiceMenuAction()) {
        code = OpenDocumentAnswers::newerVersionCode(automationAnswers());
    } else {
        code = CorvaneAlert::showAlert(checkedOut.fullFileName, number, version);
        log(QStringLiteral("A newer version exists for '") + documentId +
                QStringLiteral("' document. Opening latest version..."),
            LogLevel::Debug, QString());
    }
    log(QStringLiteral("user's response : ") + QString::number(code));
    switch (code) {
    case kLatestVersion: {
        log(QStringLiteral("Opening latest version"));
        log(QStringLiteral("get latest version..."));
        // An empty ID means the server named no latest version; going on would query the check-out
        // state of no document.
        const QString latest = m_corvaneRestAPI.getLatestVersion(documentId).latestVersion;
        if (latest.isEmpty())
            return {false, QStringLiteral("Invalid input parameters."), ResultType::Error};
        // The latest version is a different document ID, so the record at hand does not describe
        // it and a new one is fetched there.
        return executeOpenDocForLatestVersion(latest);
    }
    // The record still belongs to this document, so it is passed on and only the access level
    // remains to be tested.
    case kCurrentVersion:
        log(QStringLiteral("Checking Out current version - ") + documentId, LogLevel::Debug, QString());
        return executeOpenDocAccordingToAccessPermission(documentId, checkedOut);
    case kCancel:
        log(QStringLiteral("user choosed to cancel"));
        return {false, QStringLiteral("User cancelled"), ResultType::Return};
    // Also the end for an automation run without a usable "CheckoutLatestVersion", which arrives
    // here as 0.
    default:
        log(QStringLiteral("No option choosed"));
        return {false, QStringLiteral("Unknown error"), ResultType::Error};
    }
}

// Starts again with the latest version's own record, always for "Checkout" whatever action the
// first call had. It does not ask for a newer version again, so the decision cannot go round in
// circles.
OpenDecisionResult CheckInAndCheckOutManager::executeOpenDocForLatestVersion(const QString& documentId)
{
    const CheckedOutRecord latest = checkIfDocumentIsAlreadyCheckedOut(documentId, kCheckout);
    if (latest.state != ApiReturnState::Success) {
        log(QStringLiteral("DocumentIsAlreadyCheckedOut Failed"), LogLevel::Warning);
        return {false, latest.errorDescription, ResultType::APIError};
    }
    log(QStringLiteral("DocumentIsAlreadyCheckedOut Success"));
    // The latest version can be held by someone even though the older one was free, so the
    // check-out test is repeated for it.
    if (latest.status) {
        log(QStringLiteral("newCheckedOutDoc state is true"));
        return executeOpenDocumentActionWhenDocIsAlreadyCheckedOut(documentId, latest);
    }
    log(QStringLiteral("newCheckedOutDoc state is false"));
    return executeOpenDocAccordingToAccessPermission(documentId, latest);
}

// Handles a document held by another user, and also one the current user holds without a local
// copy in this checkout folder. In both cases a read-only download is the only offer.
OpenDecisionResult CheckInAndCheckOutManager::ifDocIsCheckedoutByOtherUser(const QString& documentId,
                                                                           const CheckedOutRecord& checkedOut)
{
    const QString displayName = checkedOut.fullFileName + QLatin1Char('.') + checkedOut.fileExt;
    // The name in the brackets is the first of three that is not empty: the record's description,
    // the server's name for the user, then the bare user ID. The server is asked only when the
    // description is missing and the document is in use, which saves a call.
    QString holder = checkedOut.InUseByDescription;
    if (holder.isEmpty() && checkedOut.IsInUse)
        holder = m_corvaneRestAPI.getCurrentUserName(checkedOut.InUseBy).userName;
    if (holder.isEmpty())
        holder = checkedOut.InUseBy;
    bool yes = false;
    if (m_automation.CheckIfAutomationServiceMenuAction()) {
        yes = OpenDocumentAnswers::opensReadOnly(ReadOnlyQuestion::OtherHolder, automationAnswers());
    } else {
        yes = askYesOrNo(QStringLiteral("Document  '") + displayName + QStringLiteral("' is checked out by ") +
                         checkedOut.InUseBy + QStringLiteral(" (") + holder +
                         QStringLiteral(") Would you like to open it as read-only?"));
    }
    // Logs the position of the button and not a truth value: 0 is Yes, 1 is No.
    log(QStringLiteral("user's response : ") + QString::number(yes ? 0 : 1));
    if (!yes) {
        log(QStringLiteral("user choosed not to download in read only mode"));
        return declinedReadOnly();
    }
    log(QStringLiteral("user choosed to download in read only mode"));
    // With readOnly true this leads straight to the download and asks nothing more. It goes by way
    // of the local copy check because that makes an existing read-only file writable before it is
    // replaced.
    return decisionOf(showchoicesIfFileExistsLocallyForDownload(documentId, true, checkedOut.fullFileName,
                                                                checkedOut.fileExt, checkedOut.operatorName,
                                                                checkedOut.author));
}

// A declared record is never checked out from here: a yes downloads it read-only and a no ends the
// decision.
OpenDecisionResult CheckInAndCheckOutManager::declaredAsRecordDownloadAsReadOnly(const QString& documentId)
{
    const bool automated = m_automation.CheckIfAutomationServiceMenuAction();
    const bool yes = automated
                         ? OpenDocumentAnswers::opensReadOnly(ReadOnlyQuestion::DeclaredRecord, automationAnswers())
                         : askYesOrNo(kDeclaredQuestion);
    if (!yes) {
        log(QStringLiteral("user choosed not to download in read only mode"));
        return declinedReadOnly();
    }
    log(QStringLiteral("user choosed to download in read only mode"));
    // Kept in full until the plist entry is written, as that needs the file path, which decisionOf
    // drops. The lists passed there have one element each, for this one document.
    const OpenDocumentResult downloaded = downloadAndOpen(documentId, true);
    if (automated)
        m_automation.writeDownloadedFilesResultInPlist({downloaded.status}, {kDeclaredQuestion}, {downloaded.message},
                                                       {downloaded.filePath}, {true});
    return decisionOf(downloaded);
}

// Reads the input again for each question, after logging where the plist lies. An empty result is
// passed on as it is, and OpenDocumentAnswers turns it into a no or into the code 0.
std::optional<QVariantMap> CheckInAndCheckOutManager::automationAnswers()
{
    const QString path = m_automation.getisAutomationPlistPath();
    log(QStringLiteral("AT:getisAutomationPlistPath") + path, LogLevel::Info, QString());
    return m_automation.inputValues();
}
