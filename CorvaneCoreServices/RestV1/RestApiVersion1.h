#pragma once

#include "Platform/SessionProtocol.h"
#include "Platform/StreamedBody.h"
#include "Platform/URLSession.h"
#include "Rest/RestApiProtocol.h"
#include "Rest/RestErrorBody.h"
#include "Rest/RestReply.h"
#include "Rest/StoredDocument.h"
#include "Rest/UploadRequest.h"
#include "Session/ApiHelper.h"
#include "Session/Global.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <source_location>

class LoginManager;
class ResponseBodyFile;

// The client of servers that offer only version 1 of the REST interface. The
// factory makes one for each call, so every value it takes from the session
// state is copied once, when it is made. Each operation sends one request under
// "https://<server>/api/v1" and blocks until the reply has been handled.
class RestApiVersion1 : public RestApiProtocol {
public:
    explicit RestApiVersion1(SessionProtocol& session = URLSession::shared());
    ~RestApiVersion1() override;
    RestApiVersion1(const RestApiVersion1&) = delete;
    RestApiVersion1& operator=(const RestApiVersion1&) = delete;

    // Makes the version-1 client the one the factory gives for API version "v1" or none.
    static void install();

    // Takes the session and the current token and forms the base URL.
    void initialize(SessionProtocol& session);

    QString ServerName() const { return SERVER_NAME; }
    void setServerName(const QString& value) { SERVER_NAME = value; }

    using ErrorInfo = RestErrorBody::Info;
    // The code and description of an error body: of its "error" object, else of its top level.
    ErrorInfo getErrorInfo(const QJsonValue& json) const;
    // The member "code" when it is text.
    QString getErrorCode(const QJsonObject& errorInfo) const;
    // The first non-empty text of "detailed_error_message", "message" and "code_message".
    QString getErrorMessage(const QJsonObject& errorInfo) const;

    UserTitleResult getCurrentUserInformation() override;
    UserNameResult getCurrentUserName(const QString& userID) override;
    LoginResult login() override;
    LoginResult networkLogin() override;
    StatusResult logOut() override;
    void setUserID(const QString& userID) override;
    void setLoginID(const QString& userID, const QString& pwd) override;
    FolderIDResult getFolderID(const QString& _documentID) override;
    FolderPathResult getFolderPath(const QString& _folderID) override;
    DocumentProfileResult getDocumentProfile(const QString& _documentID) override;
    AttachmentListResult getEmailAttachments(const QString& _documentID) override;
    StatusResult downloadConfig() override;
    EditDateAndSizeResult getDocumentEditDateAndSize(const QString& _documentID) override;
    DownloadResult downloadAttachment(const QString& _attachmentID, const QString& _documentID,
                                      const QString& downloadDirectory, const QString& unicodeFileName,
                                      const QString& unicodeFileExt) override;
    DownloadResult downloadDocumentToSpecificPath(const QString& _documentID, const QString& downloadDirectory,
                                                  const QString& unicodeFileName, const QString& unicodeFileExt) override;
    DownloadResult downloadDocument(const QString& _documentID, const QString& unicodeFileName,
                                    const QString& unicodeFileExt) override;
    DLKFileResult downloadDLKFile(const QString& _documentID, const QString& servername) override;
    GetDocumentResult getDocument(const QString& _documentID, bool readOnly, const QString& unicodeFileName,
                                  const QString& unicodeFileExt, const QString& operatorName,
                                  const QString& authorName) override;
    StatusResult lockDocument(const QString& _documentID) override;
    StatusResult unlockDocument(const QString& _documentID, bool unlock, const QString& _filePath) override;
    StatusResult addPrintHistory(const QString& _documentID) override;
    DocumentListResult getAllCheckoutdocumentsforUser() override;
    CheckoutResult checkoutDocument(const QString& _documentID, const QString& unicodeFileName,
                                    const QString& unicodeFileExt, const QString& operatorName,
                                    const QString& authorName) override;
    LatestVersionResult getLatestVersion(const QString& _documentID) override;
    CheckedOutResult isDocumentCheckedOut(const QString& _documentID) override;
    DatabaseListResult getDatabases() override;
    ACLAndDefaultSecurityResult getACLAndDefaultSecurity(const QString& _documentID) override;
    AllowedResult isNewVersionAllowed(const QString& _documentID) override;
    AllowedResult isUnLockAllowed(const QString& _documentID) override;
    AllowedWithMessageResult addContentOperationAllowed(const QString& _folderID) override;
    StatusMessageResult replaceOriginal(const QString& _documentID, const QString& filePath, const QString& createDate,
                                        bool SaveAndSync, const DocumentProfile& docProfile,
                                        const QString& fileDescription) override;
    CheckInResult uploadEML(const QString& _folderID, const QString& filePath, const QString& createDate,
                            const QString& fileDescr, const EmailMetaData& emailMetaData) override;
    CheckInResult uploadAsNewDocument(const QString& _folderID, const QString& documentID, const QString& filePath,
                                      const QString& createDate, bool deleteTempFile, const QString& fileDescr,
                                      const DocumentProfile& docProfile, bool deletePRF) override;
    NewVersionResult uploadDocumentAsNewVersion(const QString& _documentID, const QString& filePath,
                                                const QString& createDate, bool deleteTempFile,
                                                const QString& fileDescr, const DocumentProfile& docProfile,
                                                bool deletePRF) override;

    // ---- Upload requests (RestApiVersion1UploadRequests.cpp) ----
    // Each sends `fileStream`, the file opened once by the entry point, in one
    // multipart request; `fileSize` is announced as the profile's "size". Only
    // a 201 is a success.
    virtual NewVersionResult createNewVersion(const QString& _documentID, const QString& filePath,
                                              const QString& databaseName, const QString& fileName,
                                              const QString& fileDescription,
                                              const std::shared_ptr<const OpenedFile>& fileStream,
                                              bool deleteTempFile, const QString& authorName,
                                              const QString& operatorName, const QString& createDate,
                                              qint64 fileSize, const QString& docClass, const QString& docType,
                                              const QString& fileExtension, const QString& fileDescr = {},
                                              const DocumentProfile& docProfile = {}, bool deletePRF = true);
    virtual CheckInResult createNewDocument(const QString& _folderID, const QString& documentID,
                                            const QString& filePath, const QString& createDate, bool deleteTempFile,
                                            const QString& fileDescr, const DocumentProfile& docProfile,
                                            const QString& fileDescription, const QString& databaseName,
                                            const QString& docClass, const QString& docType, qint64 fileSize,
                                            const std::shared_ptr<const OpenedFile>& fileStream,
                                            const QString& fileName);
    virtual StatusMessageResult replace(const QString& _documentID, const QString& filePath,
                                        const QString& createDate, bool SaveAndSync,
                                        const DocumentProfile& docProfile, const QString& fileDescription,
                                        const QString& databaseName, const QString& docClass,
                                        const QString& docType, qint64 fileSize,
                                        const std::shared_ptr<const OpenedFile>& fileStream,
                                        const QString& fileName);
    virtual CheckInResult upload(const QString& _folderID, const QString& filePath, const QString& createDate,
                                 const QString& fileDescription, const EmailMetaData& emailMetaData,
                                 const std::shared_ptr<const OpenedFile>& fileStream, const QString& databaseName,
                                 const QString& fileName, const QString& docClass, const QString& docType,
                                 qint64 fileSize);

    // ---- Upload profiles (RestApiVersion1Profile.cpp) ----
    // The profile object: `docProfile` with the carried-over members of `docRecieved` laid over it.
    virtual QJsonObject formProfileData(const QJsonObject& docRecieved, const QJsonObject& docProfile);
    // Sets "doc_profile"."file_edit_date" from the file's modification time; an empty object stays empty.
    virtual void updateFileDates(const QString& filePath, QJsonObject& docProfile);
    virtual QString limitstringLength(const QString& orgString);

protected:
    // The fields in the order they are set when the client is made: the login
    // manager before the session's values, since making it may reload them.
    SessionProtocol* session;
    const std::shared_ptr<LoginManager> loginManager;
    const std::unique_ptr<ApiHelper> helper;
    QString xauthToken;
    QString baseURL;

public:
    const QString downloadConfigURL = QStringLiteral("config/OfficeIntegration/com.corvane.configuration");
    QString USERID;
    QString PASSWORD;
    QString DOWNLOAD_PATH;
    QString DATABASE_SUBDIR;
    const QString DATABASE;
    QString DOCUMENTID;
    QString AUTHOR;
    QString OPERATOR;
    QString UserFullName;
    const QString REST_LOGIN = QStringLiteral("session/login");
    const QString REST_LOGOUT = QStringLiteral("session/logout");
    const QString REST_NETWORK_LOGIN = QStringLiteral("session/network-login");
    const QString REST_SAML_LOGIN = QStringLiteral("session/saml-login");
    const QString REST_KERBEROS_LOGIN = QStringLiteral("session/kerberos-login");
    const QString REST_X_AUTH_TOKEN = QStringLiteral("X-Auth-Token");
    QString SERVER_NAME;

protected:
    static constexpr const char* kLogTag = "REST:V1";

    // ---- The request frame ----
    enum class TokenForm { None, Header, Cookie };

    // What a completion handler received; each part may be missing.
    struct Reply {
        std::optional<QByteArray> data;
        std::optional<HTTPURLResponse> response;
        std::optional<URLError> error;

        // The HTTP status; 0 when no HTTP response came.
        int status() const { return response ? response->statusCode : 0; }
    };

    using StateView = RestReply::StateView;

    // The lines in which the operations of the reply-first group differ.
    struct ReplyFirst {
        // "Inside dataTask..." and "Inside data..." (the user queries).
        bool userQuery = false;
        // The parsed reply is logged only for the success status (the network login).
        bool replyLineOnSuccessOnly = false;
        int successStatus = 200;
        // A top-level member of the reply whose value the log masks.
        QString secretMember;
        LogLevel transportErrorLevel = LogLevel::Error;
        // The transport error's description once more, at Debug.
        bool repeatTransportError = false;
    };

    // How a reply-first operation refuses a 401 and any other reply.
    struct Refusal {
        // The status line before the state and the error info, not after them.
        bool unauthorizedLineFirst = true;
        bool failureLineFirst = true;
        // As in StatusFirst.
        std::function<QString(const QJsonValue& json)> describeFailure;
        // A 404 is Failure with the not-found text, the error body unread.
        bool notFoundIsDocumentNotFound = false;
        // The status line of a refusal other than 401.
        QString failureLine = QStringLiteral("Http Response != 200");
    };

    // The lines in which the operations of the status-first group differ.
    struct StatusFirst {
        // "Http Response == 401" before the state and the body, not after the error info.
        bool unauthorizedLineFirst = false;
        // The description of a refusal other than 401 by the operation's own
        // lookup (which may also fill its message); the error body is read
        // only when that finds none.
        std::function<QString(const QJsonValue& json)> describeFailure;
    };

    // The answer of an operation whose id or path makes no URL: nothing was sent.
    template <typename Result>
    static Result invalidUrl()
    {
        Result result;
        result.state = ApiReturnState::Error;
        return result;
    }

    // <baseURL>/<segment>/..., each segment path-encoded; none when one may
    // not travel or the text is not a URL.
    std::optional<QUrl> operationUrl(const QStringList& segments) const;
    // Logs the URL and gives the request: the verb, "Content-Type:
    // application/json", "Accept" ("*/*" on GET, else "application/json") and
    // the token in the form asked for.
    URLRequest frameRequest(const QUrl& url, const QByteArray& method, TokenForm form, LogLevel urlLevel = LogLevel::Debug,
                            std::source_location where = std::source_location::current()) const;
    // Sends the request and runs `handle` on the session's thread; returns once it has run.
    void exchange(const URLRequest& request, const std::function<void(const Reply& reply)>& handle) const;

    // The reply-first frame up to the status decision: the response dumped, a
    // transport error taken, the body parsed and logged. None when nothing is
    // left to decide (no body, or one that is not JSON).
    std::optional<QJsonValue> readReplyFirst(StateView result, const Reply& reply, const ReplyFirst& lines,
                                             std::source_location where = std::source_location::current()) const;
    // The status-first frame: true for a 200 whose body the operation then
    // reads; a 401 or any other reply has been mapped to its state and texts.
    bool readStatusFirst(StateView result, const Reply& reply, const StatusFirst& lines,
                         std::source_location where = std::source_location::current()) const;
    // The reply-first frame whole: the success status hands the parsed reply to
    // `readSuccess`, any other reply is refused as `refusal` says. Gives the
    // HTTP status (0 when no HTTP response came).
    int exchangeReplyFirst(StateView result, const URLRequest& request, const ReplyFirst& lines,
                           const Refusal& refusal, const std::function<void(const QJsonValue& json)>& readSuccess,
                           std::source_location where = std::source_location::current()) const;
    void refuse(StateView result, const Reply& reply, const QJsonValue& json, const Refusal& refusal,
                const std::source_location& where) const;
    // The reference text and the reply's own top-level text of a failure
    // about a document, into `message` and the description.
    std::function<QString(const QJsonValue& json)> describeDocumentFailure(const QString& documentID,
                                                                           QString& message,
                                                                           const QString& fileDescription = {}) const;
    // A GET of the queries of one document, folder or e-mail, the reply read first.
    struct DocumentQuery {
        QString beginLine;
        QString endLine;
        QStringList segments;
        Refusal refusal;
        ReplyFirst lines = {};
        TokenForm form = TokenForm::Header;
        // Written after the URL line, when not empty.
        QString progressLine = {};
    };
    void queryDocument(StateView result, const DocumentQuery& query,
                       const std::function<void(const QJsonValue& json)>& readSuccess,
                       std::source_location where = std::source_location::current()) const;
    // The lock's POST and the unlock's DELETE of "documents/<id>/lock" with the body "{}".
    struct LockLines {
        QString beginLine;
        QString endLine;
        // The Debug line of a 200, made from its body.
        std::function<QString(const QByteArray& body)> successLine;
    };
    StatusResult changeLock(const QString& documentID, const QByteArray& method, const LockLines& lockLines,
                            std::source_location where = std::source_location::current());
    // The status-first frame of the three document actions: only 200 succeeds.
    StatusResult exchangeAction(const URLRequest& request, const std::function<QString(const QByteArray& body)>& successLine,
                                const std::source_location& where);
    // The user queries' request of "users/<user>"; only a 401 ends the session.
    void queryUser(StateView result, const QString& user, const std::function<void(const QJsonValue& json)>& readSuccess,
                   std::source_location where = std::source_location::current()) const;

    void readFolderID(FolderIDResult& result, const QJsonValue& json) const;
    // The profile's GET, shared by the profile and the edit date and size.
    DocumentQuery profileQuery(const QString& documentID, const Refusal& refusal) const;

    // The state and texts of a refusal read from the error body.
    void takeErrorInfo(StateView result, ApiReturnState state, const QJsonValue& json) const;

    // ---- Replies whose success body is a file ----
    // How an operation reads a refusal other than 401. With `message` set, the
    // document's own description of it comes first ("#<number>.v<version> |
    // <library> | <file description>" into the message); else only the error body is read.
    struct BodyRefusal {
        QString documentID;
        QString fileDescription;
        QString* message = nullptr;
        bool unauthorizedLineFirst = false;
    };
    // Sends a request whose 200 body goes to `body` as it arrives, never into
    // memory. The reply's Content-Disposition value when its body lies complete
    // in `body`; none otherwise, the result then saying why.
    std::optional<QString> exchangeForBody(URLRequest request, const std::shared_ptr<ResponseBodyFile>& body,
                                           StateView result, bool& status, const BodyRefusal& refusal,
                                           std::source_location where = std::source_location::current()) const;

    struct ExportOperation {
        const char* beginText;
        const char* endText;
        const char* noun;  // "document" or "attachment", as the lines name what is fetched
        QString pathLogLead;
        QString downloadDirectory;  // empty: the export folder
        bool keepExisting;
        // The operation that runs it, whose lines these are.
        std::source_location where = std::source_location::current();
    };
    DownloadResult exportDownload(const ExportOperation& operation, const QString& documentID,
                                  const QString& unicodeFileName, const QString& unicodeFileExt);

    // What tells the fetch for opening and the check-out apart once the request is made.
    struct StoredOperation {
        QString documentID;
        QString unicodeFileName;
        QString unicodeFileExt;
        bool readOnly;
        QString operatorName;
        QString authorName;
        bool stripSpecialCharacters;
        // A check-out's body, whose temporary names the document.
        bool checkOut = false;
        // The operation that runs it, whose lines these are.
        std::source_location where = std::source_location::current();
    };
    std::optional<StoredDocument::Stored> fetchStored(URLRequest request, StateView result, bool& status,
                                                      const BodyRefusal& refusal, const StoredOperation& operation);

    // ---- The multipart uploads (RestApiVersion1UploadFrame.cpp) ----
    // <baseURL>/<segments> of an upload, logged; none when the ids make no URL.
    std::optional<QUrl> uploadUrl(const QStringList& segments,
                                  std::source_location where = std::source_location::current()) const;
    // The profile object of a new version, new document or replace: the built
    // attributes, what `docProfile` carries over and the file's edit date.
    QJsonObject uploadProfile(const QJsonObject& attributes, const DocumentProfile& docProfile, const QString& filePath);
    // "database", "name", "author", "operator", "class", "extension" and "size".
    static QJsonObject documentAttributes(const QString& databaseName, const QString& name, const QString& author,
                                          const QString& operatorName, const QString& docClass,
                                          const QString& docType, qint64 fileSize);
    // Sends an upload: a 201 goes to `readSuccess`, a 401 is UnAuthorized with
    // the error body's texts, anything else is refused as `refusal` says.
    void sendUpload(StateView result, const QJsonObject& profileObject, const QUrl& url, const QByteArray& method,
                    const std::shared_ptr<const OpenedFile>& file, const QString& fileName, const Refusal& refusal,
                    const std::function<void(const QJsonValue& json)>& readSuccess,
                    std::source_location where = std::source_location::current()) const;
    // What tells the uploads of a new version and of a new document apart once the profile is built.
    struct NewContent {
        QJsonObject profileObject;
        QUrl url;
        std::shared_ptr<const OpenedFile> file;
        QString fileName;
        // The document a refusal's message names.
        QString refusedDocumentID;
        QString fileDescription;
        QString filePath;
        bool deleteTempFile;
        // The Debug line of a 201.
        QString successLine;
        bool logsNewId;
    };
    // Sends new content as a POST: a 201 with the new id into `idField` is
    // Success, the message naming the new id, the file removed when asked;
    // any other refusal is Failure with the error body's texts, its message
    // naming the refused document.
    template <typename Result>
    Result sendNewContent(QString Result::*idField, const NewContent& upload,
                          std::source_location where = std::source_location::current()) const
    {
        Result result;
        Refusal refusal;
        refusal.describeFailure = [&](const QJsonValue&) {
            result.message = uploadMessage(upload.refusedDocumentID, upload.fileDescription);
            return QString();
        };
        sendUpload(RestReply::stateOf(result), upload.profileObject, upload.url, "POST", upload.file, upload.fileName,
                   refusal,
                   [&](const QJsonValue& json) {
                       RestReply::logAt(where, LogLevel::Debug, kLogTag, [&] { return upload.successLine; });
                       const std::optional<QString> id = UploadRequest::uploadedId(json);
                       if (!id)
                           return;
                       result.*idField = *id;
                       result.state = ApiReturnState::Success;
                       result.status = true;
                       result.message = uploadMessage(*id, upload.fileDescription);
                       if (upload.logsNewId)
                           RestReply::logAt(where, LogLevel::Debug, kLogTag,
                                            [&] { return QStringLiteral("New DocumentID : ") + *id; });
                       if (upload.deleteTempFile)
                           Global::cleanup(upload.filePath, true);
                   },
                   where);
        return result;
    }
    // "#<number>.v<version> | <library> | <description>"
    QString uploadMessage(const QString& documentID, const QString& fileDescription) const;

private:
    struct LoginRequest;
    LoginResult sendLogin(const LoginRequest& login, std::source_location where = std::source_location::current());
    void readLoginReply(LoginResult& result, const Reply& reply, const LoginRequest& login,
                        const std::source_location& where);
    // The bare server name from the base address, into SERVER_NAME and the session.
    void takeServerName();
};
