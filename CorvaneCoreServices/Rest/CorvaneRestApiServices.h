#pragma once

#include "Platform/ExtendedError.h"
#include "Platform/HTTPURLResponse.h"
#include "Platform/URLRequest.h"
#include "Rest/RestApiFactory.h"
#include "Rest/RestApiProtocol.h"
#include "Foundation/Enumerations.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <type_traits>

class CorvaneRestApvEduridr;
class SessionProtocol;

// The one object through which the programs make server calls. Each server
// operation asks RestApiFactory for a fresh client of the server's REST version,
// calls it once and passes its record back unchanged; only the operations whose
// comments say so do more. The user fields are taken from the session when the
// object is made. One thread at a time may use an instance. Every facade hands
// its session to the one legacy client, which gives it up when the facade goes.
class CorvaneRestApiServices {
public:
    using GetCompletion = std::function<void(std::optional<QByteArray> data, std::optional<HTTPURLResponse> response,
                                             std::optional<ExtendedError> error)>;

    struct IsLatestVersionResult {
        ApiReturnState state = ApiReturnState::None;
        bool isLatest = false;
        QString latestVersionDocId;
        QString errorCode;
        QString errorDescription;
    };

    // The session serves get() only; the clients use the process's session.
    explicit CorvaneRestApiServices(SessionProtocol& session);
    ~CorvaneRestApiServices();
    // The legacy client knows a facade by its address.
    CorvaneRestApiServices(const CorvaneRestApiServices&) = delete;
    CorvaneRestApiServices& operator=(const CorvaneRestApiServices&) = delete;

    // Also replaces the legacy client's session, for every facade.
    void initSession(SessionProtocol& session);
    SessionProtocol& AccessSession() const { return *m_session; }

    // Sends the request and returns at once. The completion runs once, on the
    // session's thread: with the body and the response for a status from 200 to
    // 299, else with no body, the response if any and NetworkError.
    void get(const URLRequest& url, GetCompletion completion);

    // The signed-in user's title; becomes the author and the operator whatever the state.
    UserTitleResult getUser();
    // Whether USERID names a domain user ("DOMAIN\user" or "user@domain"). Sets
    // the author and the operator to the user part; the second form also
    // rewrites the session's user id as "domain\user".
    bool domainUser();

    // ---- Server operations ----
    // Like getUser(), with its own messages.
    UserTitleResult GetLoggedInUserProfile();
    // The network login for a domain user, else the password login.
    LoginResult Login();
    LoginResult NetworkLogin();
    // While the session holds a token and the program is not ending, answers
    // success without asking the server.
    StatusResult LogOut(bool applicationTerminate);
    StatusResult LogOut();
    // Sets the author and the operator before the client's call.
    void SetUserID(const QString& userID);
    // Sets USERID and PASSWORD before the client's call.
    void SetLoginID(const QString& userID, const QString& pwd);
    FolderIDResult GetFolderID(const QString& _documentID);
    FolderPathResult GetFolderPath(const QString& _folderID);
    DocumentProfileResult GetDocumentProfile(const QString& _documentID);
    AttachmentListResult GetEmailAttachments(const QString& _documentID);
    StatusResult downloadConfig();
    // The token argument is not used: the client sends the session's own.
    EditDateAndSizeResult GetDocumentEditDateAndSize(const QString& _documentID, const QString& _xauthToken);
    DownloadResult downloadAttachment(const QString& _attachmentID, const QString& _documentID,
                                      const QString& downloadDirectory, const QString& unicodeFileName,
                                      const QString& unicodeFileExt);
    DownloadResult downloadDocumentToSpecificPath(const QString& _documentID, const QString& downloadDirectory,
                                                  const QString& unicodeFileName, const QString& unicodeFileExt);
    DownloadResult DownloadDocument(const QString& _documentID, const QString& unicodeFileName,
                                    const QString& unicodeFileExt);
    DLKFileResult DownloadDLKFile(const QString& _documentID, const QString& servername);
    GetDocumentResult GetDocument(const QString& _documentID, bool readOnly, const QString& unicodeFileName,
                                  const QString& unicodeFileExt, const QString& operatorName,
                                  const QString& authorName);
    UserNameResult getCurrentUserName(const QString& userID);
    StatusResult LockDocument(const QString& _documentID);
    // The token argument is not used.
    DocumentListResult GetAllCheckoutdocumentsforUser(const QString& _xauthToken);
    CheckoutResult CheckoutDocument(const QString& _documentID, const QString& unicodeFileName,
                                    const QString& unicodeFileExt, const QString& operatorName,
                                    const QString& authorName);
    LatestVersionResult getLatestVersion(const QString& _documentID);
    // True when the server's latest version is the given id apart from letter
    // case and the answer was a success.
    IsLatestVersionResult isLatestVersion(const QString& _documentID);
    CheckedOutResult IsDocumentCheckedOut(const QString& _documentID);
    DatabaseListResult GetDatabases();
    ACLAndDefaultSecurityResult GetACLAndDefaultSecurity(const QString& _documentID);
    AllowedResult IsNewVersionAllowed(const QString& _documentID);
    AllowedResult IsUnLockAllowed(const QString& _documentID);
    // The token argument is not used.
    AllowedWithMessageResult AddContentOperationAllowed(const QString& _folderID, const QString& _xauthToken);
    StatusMessageResult ReplaceOriginal(const QString& _documentID, const QString& filePath, const QString& createDate,
                                        bool SaveAndSync, const DocumentProfile& docProfile,
                                        const QString& fileDescription);
    CheckInResult UploadEML(const QString& _folderID, const QString& filePath, const QString& createDate,
                            const QString& fileDescr, const EmailMetaData& emailMetaData);
    CheckInResult UploadAsNewDocument(const QString& _folderID, const QString& documentID, const QString& filePath,
                                      const QString& createDate, bool deleteTempFile, const QString& fileDescr,
                                      const DocumentProfile& docProfile, bool deletePRF);
    NewVersionResult UploadDocumentAsNewVersion(const QString& _documentID, const QString& filePath,
                                                const QString& createDate, bool deleteTempFile,
                                                const QString& fileDescr, const DocumentProfile& docProfile,
                                                bool deletePRF);
    // Unlocks, or with `unlock` false replaces the document's content from the
    // file instead and reports the replace's state and status without its error texts.
    StatusResult UnlockDocument(const QString& _documentID, bool unlock, const QString& _filePath);
    StatusResult addPrintHistory(const QString& _documentID);

    // ---- Fields ----
    QString SERVER_NAME;
    QString USERID;
    QString PASSWORD;
    QString DOWNLOAD_PATH;
    QString DATABASE_SUBDIR;
    QString DOCUMENTID;
    QString AUTHOR;
    QString OPERATOR;
    QString UserFullName;
    QString BASE_URL;

    QString ServerName() const { return SERVER_NAME; }
    void setServerName(const QString& value) { SERVER_NAME = value; }
    const QString& DATABASE() const { return m_database; }
    static inline const QString REST_X_AUTH_TOKEN = QStringLiteral("X-Auth-Token");

private:
    // Both log at the position of their caller.
    template <typename Call>
    auto forward(const QString& enter, const QString& exit, Call&& call,
                 std::source_location where = std::source_location::current());
    void setAuthorAndOperator(const QString& user);
    // A message of the facade; the empty text is not written.
    static void log(const QString& message, LogLevel level = LogLevel::Info,
                    std::source_location where = std::source_location::current(),
                    std::source_location statement = std::source_location::current());

    SessionProtocol* m_session;
    QString m_database;
    // Taken after the user fields: making the legacy client loads the stored
    // credentials, which the first facade of a process must not read.
    CorvaneRestApvEduridr& ApvEduridr;
};

// Entry message, a fresh client, its call, exit message; an empty message is not
// written. While the server's version has no client the record says so.
template <typename Call>
auto CorvaneRestApiServices::forward(const QString& enter, const QString& exit, Call&& call, std::source_location where)
{
    using Result = std::invoke_result_t<Call, RestApiProtocol&>;
    log(enter, LogLevel::Info, where);
    const std::unique_ptr<RestApiProtocol> client = RestApiFactory::getRestApi();
    if constexpr (std::is_void_v<Result>) {
        if (client)
            call(*client);
        log(exit, LogLevel::Info, where);
    } else {
        Result result;
        if (client) {
            result = call(*client);
        } else {
            result.state = ApiReturnState::Error;
            result.errorDescription = QStringLiteral("No REST client serves the server's API version");
        }
        log(exit, LogLevel::Info, where);
        return result;
    }
}
