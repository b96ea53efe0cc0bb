/*
 * Carries out the facade's server operations. Most methods hand forward() an entry text, an exit
 * text and a lambda with one client call, and return the record that comes back. Some add a step
 * around that call: the login picks its route through domainUser(), the user setters change the
 * facade's fields first, isLatestVersion() compares ids, and UnlockDocument() may turn into a
 * replace. The lambdas capture their arguments by reference, which holds because forward() runs
 * them before it returns.
 */
#include "Rest/CorvaneRestApiServices.h"

#include "Session/Global.h"

namespace {

// The name is read as Latin-1 and must end in a null character; the string literals passed below
// meet both conditions.
QString enter(const char* name) { return QStringLiteral("Enter ") + QLatin1String(name); }
// Shares its name with the C library's exit(int); the const char* argument is what selects this
// overload.
QString exit(const char* name) { return QStringLiteral("Exit ") + QLatin1String(name); }
QString begin(const char* name) { return QStringLiteral("Begin ") + QLatin1String(name); }
QString end(const char* name) { return QStringLiteral("End ") + QLatin1String(name); }

}  // namespace

// Runs the same client call as getUser(). The exit text given to forward() is empty because the
// title is logged after the call and the exit message has to follow it, at Debug level.
UserTitleResult CorvaneRestApiServices::GetLoggedInUserProfile()
{
    const UserTitleResult result = forward(QStringLiteral("Enter GetLoggedInUserProfile "), {},
                                           [](RestApiProtocol& c) { return c.getCurrentUserInformation(); });
    // Runs without a look at the state, so a failed call also replaces the author and the operator
    // with whatever title the record holds.
    setAuthorAndOperator(result.userTitle);
    log(QStringLiteral("UserTitle : ") + result.userTitle, LogLevel::Debug);
    log(QStringLiteral("Exit GetLoggedInUserProfile "), LogLevel::Debug);
    return result;
}

// The password route logs its exit through forward(). The domain route returns from
// NetworkLogin(), which writes its own pair of messages, so "Exit Login" does not appear there.
LoginResult CorvaneRestApiServices::Login()
{
    log(QStringLiteral("Enter Login "));
    // Must come before a client is made: besides choosing the route it sets the author and the
    // operator, and for "user@domain" it rewrites the session's user id. With USERID "CORP\jo" the
    // author becomes "jo" and the network login follows; with plain "jo" the password login does.
    if (domainUser())
        return NetworkLogin();
    return forward({}, QStringLiteral("Exit Login "), [](RestApiProtocol& c) { return c.login(); });
}

// Can also be called directly. The user id is then not examined, and the author, the operator and
// the session's user id stay as they are.
LoginResult CorvaneRestApiServices::NetworkLogin()
{
    return forward(QStringLiteral("Enter NetworkLogin"), QStringLiteral("Exit NetworkLogin "),
                   [](RestApiProtocol& c) { return c.networkLogin(); });
}

// An empty token leads to the server call even when the program is not ending; with a token, only
// an ending program gets that far. The early answer leaves the token in place.
StatusResult CorvaneRestApiServices::LogOut(bool applicationTerminate)
{
    // The other programs still use the session while this one is not ending.
    if (!Global::SAMLToken().isEmpty() && !applicationTerminate)
        return {.state = ApiReturnState::Success, .status = true, .errorCode = {}, .errorDescription = {}};
    return LogOut();
}

// Passes no messages, so the facade writes nothing for a logout. The record is the client's own,
// or the Error record of forward() when no client serves the server's version.
StatusResult CorvaneRestApiServices::LogOut()
{
    return forward({}, {}, [](RestApiProtocol& c) { return c.logOut(); });
}

// Changes AUTHOR and OPERATOR but not the USERID field, so the Debug line at the end shows the
// USERID from before next to the new author and operator.
void CorvaneRestApiServices::SetUserID(const QString& userID)
{
    setAuthorAndOperator(userID);
    // For a call without a result, forward() skips the lambda when there is no client and reports
    // nothing; the fields set above keep their new values all the same.
    forward({}, {}, [&](RestApiProtocol& c) { c.setUserID(userID); });
    log(QStringLiteral("**USERID: ") + USERID + QStringLiteral("  Author: ") + AUTHOR +
                              QStringLiteral("  Operator: ") + OPERATOR, LogLevel::Debug);
}

// The counterpart of SetUserID(): it replaces USERID and PASSWORD and leaves the author and the
// operator alone. A later Login() reads the new USERID through domainUser().
void CorvaneRestApiServices::SetLoginID(const QString& userID, const QString& pwd)
{
    USERID = userID;
    PASSWORD = pwd;
    forward({}, {}, [&](RestApiProtocol& c) { c.setLoginID(userID, pwd); });
    // Names the user fields only; the password is left out of the message.
    log(QStringLiteral("USERID: ") + USERID + QStringLiteral(" Author: ") + AUTHOR +
                               QStringLiteral("  Operator: ") + OPERATOR, LogLevel::Debug);
}

// The pattern for the plain operations below. The source location defaults to the place where
// forward() is called, so both messages are logged under this method and not under the template.
FolderIDResult CorvaneRestApiServices::GetFolderID(const QString& _documentID)
{
    return forward(enter("GetFolderID"), exit("GetFolderID"),
                   [&](RestApiProtocol& c) { return c.getFolderID(_documentID); });
}

FolderPathResult CorvaneRestApiServices::GetFolderPath(const QString& _folderID)
{
    return forward(enter("GetFolderPath"), exit("GetFolderPath"),
                   [&](RestApiProtocol& c) { return c.getFolderPath(_folderID); });
}

DocumentProfileResult CorvaneRestApiServices::GetDocumentProfile(const QString& _documentID)
{
    return forward(enter("GetDocumentProfile"), exit("GetDocumentProfile"),
                   [&](RestApiProtocol& c) { return c.getDocumentProfile(_documentID); });
}

AttachmentListResult CorvaneRestApiServices::GetEmailAttachments(const QString& _documentID)
{
    return forward(enter("GetEmailAttachments"), exit("GetEmailAttachments"),
                   [&](RestApiProtocol& c) { return c.getEmailAttachments(_documentID); });
}

// Takes no arguments and hands back only the outcome; the configuration itself is not part of the
// record.
StatusResult CorvaneRestApiServices::downloadConfig()
{
    return forward(enter("downloadConfig"), exit("downloadConfig"),
                   [](RestApiProtocol& c) { return c.downloadConfig(); });
}

// The second parameter has no name because it is not read; it only keeps its place in the
// signature for the callers.
EditDateAndSizeResult CorvaneRestApiServices::GetDocumentEditDateAndSize(const QString& _documentID,
                                                                         const QString& /*_xauthToken*/)
{
    return forward(enter("GetDocumentEditDateAndSize"),
                   exit("GetDocumentEditDateAndSize"),
                   [&](RestApiProtocol& c) { return c.getDocumentEditDateAndSize(_documentID); });
}

DownloadResult CorvaneRestApiServices::downloadAttachment(const QString& _attachmentID, const QString& _documentID,
                                                          const QString& downloadDirectory,
                                                          const QString& unicodeFileName,
                                                          const QString& unicodeFileExt)
{
    return forward(enter("downloadAttachment"), exit("downloadAttachment"),
                   [&](RestApiProtocol& c) {
                       // The attachment id goes before the document id. All five arguments are
                       // strings, so the compiler would accept a swapped pair.
                       return c.downloadAttachment(_attachmentID, _documentID, downloadDirectory, unicodeFileName,
                                                   unicodeFileExt);
                   });
}

DownloadResult CorvaneRestApiServices::downloadDocumentToSpecificPath(const QString& _documentID,
                                                                      const QString& downloadDirectory,
                                                                      const QString& unicodeFileName,
                                                                      const QString& unicodeFileExt)
{
    // The logged name begins with a capital D, unlike the method's, which matters when searching
    // the log for it.
    return forward(enter("DownloadDocumentToSpecificPath"),
                   exit("DownloadDocumentToSpecificPath"), [&](RestApiProtocol& c) {
                       return c.downloadDocumentToSpecificPath(_documentID, downloadDirectory, unicodeFileName,
                                                               unicodeFileExt);
                   });
}

// Passes no directory, so the choice of target is left to the client;
// downloadDocumentToSpecificPath() is the variant that names one.
DownloadResult CorvaneRestApiServices::DownloadDocument(const QString& _documentID, const QString& unicodeFileName,
                                                        const QString& unicodeFileExt)
{
    return forward(enter("DownloadDocument"), exit("DownloadDocument"),
                   [&](RestApiProtocol& c) { return c.downloadDocument(_documentID, unicodeFileName, unicodeFileExt); });
}

// The server name is handed on as the caller gave it; an empty one is not filled in from
// SERVER_NAME.
DLKFileResult CorvaneRestApiServices::DownloadDLKFile(const QString& _documentID, const QString& servername)
{
    return forward(enter("DownloadDLKFile"), exit("DownloadDLKFile"),
                   [&](RestApiProtocol& c) { return c.downloadDLKFile(_documentID, servername); });
}

// The operator and the author are the caller's arguments. The AUTHOR and OPERATOR fields are not
// used in their place, even when an argument is empty.
GetDocumentResult CorvaneRestApiServices::GetDocument(const QString& _documentID, bool readOnly,
                                                      const QString& unicodeFileName, const QString& unicodeFileExt,
                                                      const QString& operatorName, const QString& authorName)
{
    return forward(enter("GetDocument"), exit("GetDocument"), [&](RestApiProtocol& c) {
        return c.getDocument(_documentID, readOnly, unicodeFileName, unicodeFileExt, operatorName, authorName);
    });
}

// Looks up the name for the given id and, unlike getUser(), leaves the author and the operator
// unchanged.
UserNameResult CorvaneRestApiServices::getCurrentUserName(const QString& userID)
{
    return forward(enter("getCurrentUserName"), exit("getCurrentUserName"),
                   [&](RestApiProtocol& c) { return c.getCurrentUserName(userID); });
}

// Empty texts keep the facade's log silent here, since log() does not write an empty message.
StatusResult CorvaneRestApiServices::LockDocument(const QString& _documentID)
{
    return forward({}, {}, [&](RestApiProtocol& c) { return c.lockDocument(_documentID); });
}

DocumentListResult CorvaneRestApiServices::GetAllCheckoutdocumentsforUser(const QString& /*_xauthToken*/)
{
    return forward(begin("GetAllCheckoutdocumentsforUser"),
                   end("GetAllCheckoutdocumentsforUser"),
                   [](RestApiProtocol& c) { return c.getAllCheckoutdocumentsforUser(); });
}

// Takes the operator before the author, in the same order as GetDocument(), but has no read-only
// flag.
CheckoutResult CorvaneRestApiServices::CheckoutDocument(const QString& _documentID, const QString& unicodeFileName,
                                                        const QString& unicodeFileExt, const QString& operatorName,
                                                        const QString& authorName)
{
    return forward(begin("CheckoutDocument"), end("CheckoutDocument"), [&](RestApiProtocol& c) {
        return c.checkoutDocument(_documentID, unicodeFileName, unicodeFileExt, operatorName, authorName);
    });
}

LatestVersionResult CorvaneRestApiServices::getLatestVersion(const QString& _documentID)
{
    return forward(begin("getLatestVersion"), end("getLatestVersion"),
                   [&](RestApiProtocol& c) { return c.getLatestVersion(_documentID); });
}

// Goes through getLatestVersion(), so the log shows that method's Begin and End. A false answer
// has two meanings, told apart by the state: with Success another version is the latest, with any
// other state the question stayed open.
CorvaneRestApiServices::IsLatestVersionResult CorvaneRestApiServices::isLatestVersion(const QString& _documentID)
{
    const LatestVersionResult latest = getLatestVersion(_documentID);
    // The empty test comes first because an empty answer would otherwise match an empty id. Asked
    // about "DOC!7.2", an answer of "doc!7.2" with Success gives true, and "doc!7.3" gives false.
    const bool isLatest = !latest.latestVersion.isEmpty() &&
                          latest.latestVersion.toLower() == _documentID.toLower() &&
                          latest.state == ApiReturnState::Success;
    return {.state = latest.state,
            .isLatest = isLatest,
            .latestVersionDocId = latest.latestVersion,
            .errorCode = latest.errorCode,
            .errorDescription = latest.errorDescription};
}

CheckedOutResult CorvaneRestApiServices::IsDocumentCheckedOut(const QString& _documentID)
{
    return forward(begin("IsDocumentCheckedOut"), end("IsDocumentCheckedOut"),
                   [&](RestApiProtocol& c) { return c.isDocumentCheckedOut(_documentID); });
}

// Only returns the list; the facade's own DATABASE() value is not changed by it.
DatabaseListResult CorvaneRestApiServices::GetDatabases()
{
    return forward(begin("GetDatabases"), end("GetDatabases"),
                   [](RestApiProtocol& c) { return c.getDatabases(); });
}

ACLAndDefaultSecurityResult CorvaneRestApiServices::GetACLAndDefaultSecurity(const QString& _documentID)
{
    return forward(begin("GetACLAndDefaultSecurity"), end("GetACLAndDefaultSecurity"),
                   [&](RestApiProtocol& c) { return c.getACLAndDefaultSecurity(_documentID); });
}

// A question only. UploadDocumentAsNewVersion() does not ask it, so a caller that wants the answer
// first has to call this itself.
AllowedResult CorvaneRestApiServices::IsNewVersionAllowed(const QString& _documentID)
{
    return forward(begin("IsNewVersionAllowed"), end("IsNewVersionAllowed"),
                   [&](RestApiProtocol& c) { return c.isNewVersionAllowed(_documentID); });
}

AllowedResult CorvaneRestApiServices::IsUnLockAllowed(const QString& _documentID)
{
    return forward(begin("IsUnLockAllowed"), end("IsUnLockAllowed"),
                   [&](RestApiProtocol& c) { return c.isUnLockAllowed(_documentID); });
}

AllowedWithMessageResult CorvaneRestApiServices::AddContentOperationAllowed(const QString& _folderID,
                                                                            const QString& /*_xauthToken*/)
{
    return forward(begin("AddContentOperationAllowed"),
                   end("AddContentOperationAllowed"),
                   [&](RestApiProtocol& c) { return c.addContentOperationAllowed(_folderID); });
}

// Also serves UnlockDocument(), which passes an empty date, false for SaveAndSync, an empty
// profile and an empty description, so the client has to accept those values.
StatusMessageResult CorvaneRestApiServices::ReplaceOriginal(const QString& _documentID, const QString& filePath,
                                                            const QString& createDate, bool SaveAndSync,
                                                            const DocumentProfile& docProfile,
                                                            const QString& fileDescription)
{
    return forward(begin("ReplaceOriginal"), end("ReplaceOriginal"), [&](RestApiProtocol& c) {
        return c.replaceOriginal(_documentID, filePath, createDate, SaveAndSync, docProfile, fileDescription);
    });
}

CheckInResult CorvaneRestApiServices::UploadEML(const QString& _folderID, const QString& filePath,
                                                const QString& createDate, const QString& fileDescr,
                                                const EmailMetaData& emailMetaData)
{
    return forward(begin("UploadEML"), end("UploadEML"), [&](RestApiProtocol& c) {
        return c.uploadEML(_folderID, filePath, createDate, fileDescr, emailMetaData);
    });
}

// The facade does not touch the files itself; deleteTempFile and deletePRF only travel to the
// client. They stand apart in the argument list, and both are bool, so their order needs care.
CheckInResult CorvaneRestApiServices::UploadAsNewDocument(const QString& _folderID, const QString& documentID,
                                                          const QString& filePath, const QString& createDate,
                                                          bool deleteTempFile, const QString& fileDescr,
                                                          const DocumentProfile& docProfile, bool deletePRF)
{
    return forward(begin("UploadAsNewDocument"), end("UploadAsNewDocument"),
                   [&](RestApiProtocol& c) {
                       return c.uploadAsNewDocument(_folderID, documentID, filePath, createDate, deleteTempFile,
                                                    fileDescr, docProfile, deletePRF);
                   });
}

// Has the same arguments as UploadAsNewDocument() except the folder, because the new version is
// attached to an existing document id.
NewVersionResult CorvaneRestApiServices::UploadDocumentAsNewVersion(const QString& _documentID,
                                                                    const QString& filePath,
                                                                    const QString& createDate, bool deleteTempFile,
                                                                    const QString& fileDescr,
                                                                    const DocumentProfile& docProfile, bool deletePRF)
{
    return forward(begin("UploadDocumentAsNewVersion"),
                   end("UploadDocumentAsNewVersion"), [&](RestApiProtocol& c) {
                       return c.uploadDocumentAsNewVersion(_documentID, filePath, createDate, deleteTempFile,
                                                           fileDescr, docProfile, deletePRF);
                   });
}

// Writes its own Begin and End so that they enclose either branch. On the replace branch the
// messages of ReplaceOriginal() appear between them.
StatusResult CorvaneRestApiServices::UnlockDocument(const QString& _documentID, bool unlock,
                                                    const QString& _filePath)
{
    log(begin("UnlockDocument"));
    log(QStringLiteral("Checking UnLock Document permission..."));
    StatusResult result;
    if (unlock) {
        // The flag is the constant true, since this branch is reached only for a real unlock; the
        // client's unlock call is not made with false from here.
        result = forward({}, {},
                         [&](RestApiProtocol& c) { return c.unlockDocument(_documentID, true, _filePath); });
    } else {
        log(QStringLiteral("**UnLock disabled..."));
        // Without unlocking, the edited file still becomes the document's content.
        const StatusMessageResult replaced = ReplaceOriginal(_documentID, _filePath, {}, false, {}, {});
        // The two calls return different record types, so only the state and the status are
        // carried over. A failed replace therefore shows as its state with an empty description;
        // the full text is available only from ReplaceOriginal() itself.
        result = {.state = replaced.state, .status = replaced.status, .errorCode = {}, .errorDescription = {}};
    }
    log(end("UnlockDocument"));
    return result;
}

StatusResult CorvaneRestApiServices::addPrintHistory(const QString& _documentID)
{
    return forward(begin("addPrintHistory"), end("addPrintHistory"),
                   [&](RestApiProtocol& c) { return c.addPrintHistory(_documentID); });
}
