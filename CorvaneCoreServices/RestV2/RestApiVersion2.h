#pragma once

#include "Platform/SessionProtocol.h"
#include "Platform/StreamedBody.h"
#include "Platform/URLSession.h"
#include "Rest/RestApiProtocol.h"
#include "Rest/RestErrorBody.h"
#include "Rest/RestExchange.h"
#include "Rest/RestReply.h"
#include "Rest/StoredDocument.h"
#include "Rest/UploadEntry.h"
#include "Rest/UploadRequest.h"
#include "Session/ApiHelper.h"
#include "Session/Global.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <source_location>

class LoginManager;
class ResponseBodyFile;

// The log lines of the v2 request frame: the response at DEBUG and a transport
// error at ERROR under "REST:V2", the parsed body under the same tag, unless an
// operation says otherwise.
struct RestV2ReplyLogging {
    const char* tag = "REST:V2";
    LogLevel responseLevel = LogLevel::Debug;
    LogLevel transportErrorLevel = LogLevel::Error;
    // The tag of the parsed body; none: `tag`.
    const char* bodyTag = nullptr;
};

// The line that names a request's URL.
struct RestV2UrlLogging {
    const char* prefix = "REST API URL - ";
    const char* tag = "REST:V2";
};

// The client of version 2 of the server's REST interface. One instance serves
// one call of the REST facade: constructing it finds the session's customer
// and library (signing in first when the session has no token), and each
// operation then sends one request and blocks its caller until the answer has
// been read. Operations call each other through the object, so a subclass
// may stand in for any of them.
class RestApiVersion2 : public RestApiProtocol {
public:
    using ErrorInfo = RestErrorBody::Info;

    struct CustomerLibraryResult {
        ApiReturnState state = ApiReturnState::None;
        QString customerID;
        QString libraryID;
        QString errorCode;
        QString errorDescription;
    };

    // Reads the session state. The client serves calls only once make() has
    // run its initialize(session).
    explicit RestApiVersion2(SessionProtocol& session = URLSession::shared());
    ~RestApiVersion2() override;
    RestApiVersion2(const RestApiVersion2&) = delete;
    RestApiVersion2& operator=(const RestApiVersion2&) = delete;

    // A client of `Client` (this class or one that stands in for some of its
    // operations) with its initialize(session) run once it is whole, so that
    // a stand-in's own initialize() is the one that runs.
    template <typename Client = RestApiVersion2>
    static std::unique_ptr<Client> make(SessionProtocol& session = URLSession::shared())
    {
        auto client = std::make_unique<Client>(session);
        RestApiVersion2& made = *client;
        made.validCustomerID_LibraryID = made.initialize(session);
        return client;
    }

    // Makes this the client that the REST factory hands out for version 2.
    static void install();

    // ---- Session initialisation and discovery ----
    // Base address, token (signing in when there is none) and discovery; true
    // when discovery succeeded.
    virtual bool initialize(SessionProtocol& session);
    // True when discovery succeeded and both customer and library are known.
    virtual bool validateParams() const;
    virtual CustomerLibraryResult getCustom_lib_Id(const QString& authToken);

    // ---- The error body of a refused request ----
    virtual ErrorInfo getErrorInfo(const QJsonValue& json) const;
    virtual QString getErrorCode(const QJsonObject& errorInfo) const;
    // The detailed and the code message joined by " - ", else the message, else the code message.
    virtual QString getErrorMessage(const QJsonObject& errorInfo) const;

    // ---- User identity, sign-in and sign-out ----
    UserTitleResult getCurrentUserInformation() override;
    UserNameResult getCurrentUserName(const QString& userID) override;
    LoginResult login() override;
    LoginResult networkLogin() override;
    StatusResult logOut() override;
    virtual bool logOut(const QString& xauthToken, bool applicationTerminate = false);
    void setUserID(const QString& userID) override;
    void setLoginID(const QString& userID, const QString& pwd) override;

    // ---- Folders, profiles, downloads, locks and the rest ----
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
                                                  const QString& unicodeFileName,
                                                  const QString& unicodeFileExt) override;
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
    StatusMessageResult replaceOriginal(const QString& _documentID, const QString& filePath,
                                        const QString& createDate, bool SaveAndSync,
                                        const DocumentProfile& docProfile, const QString& fileDescription) override;
    CheckInResult uploadEML(const QString& _folderID, const QString& filePath, const QString& createDate,
                            const QString& fileDescr, const EmailMetaData& emailMetaData) override;
    CheckInResult uploadAsNewDocument(const QString& _folderID, const QString& documentID, const QString& filePath,
                                      const QString& createDate, bool deleteTempFile, const QString& fileDescr,
                                      const DocumentProfile& docProfile, bool deletePRF) override;
    NewVersionResult uploadDocumentAsNewVersion(const QString& _documentID, const QString& filePath,
                                                const QString& createDate, bool deleteTempFile,
                                                const QString& fileDescr, const DocumentProfile& docProfile,
                                                bool deletePRF) override;

    // ---- Upload requests (RestApiVersion2Uploads.cpp, RestApiVersion2Replace.cpp) ----
    // Each sends `fileStream`, the file opened once by the entry point, in one
    // multipart request; `fileSize` is announced as the profile's "size".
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
                                            const QString& fileName, bool deletePRF = true);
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

    // ---- Upload profiles (RestApiVersion2Profile.cpp) ----
    // Sets "doc_profile"."file_edit_date" from the file's modification time; an empty body stays empty.
    virtual void updateFileDates(const QString& filePath, QJsonObject& docProfile);
    // The request body: `docProfile` with the carried-over members of `docRecieved` laid over it.
    virtual QJsonObject formProfileData(const QJsonObject& docRecieved, const QJsonObject& docProfile);
    // As updateFileDates, and "file_create_date" likewise.
    virtual void updateFileDates_email(const QString& filePath, QJsonObject& docProfile);
    virtual QString limitstringLength(const QString& orgString);

    QString ServerName() const { return SERVER_NAME; }
    void setServerName(const QString& value) { SERVER_NAME = value; }

    // ---- Public fields ----
    QString BASE_URL;
    const QString downloadConfigURL = QStringLiteral(
        "settings/0b15a755-1d09-46cb-b4aa-ad5311362197/office.config.com.corvane.configuration/file");
    QString USERID;
    QString PASSWORD;
    QString DOWNLOAD_PATH;
    QString DATABASE_SUBDIR;
    const QString DATABASE;
    QString DOCUMENTID;
    QString AUTHOR;
    QString OPERATOR;
    QString UserFullName;
    const QString REST_X_AUTH_TOKEN = QStringLiteral("X-Auth-Token");
    QString SERVER_NAME;

protected:
    // ---- The request frame ----
    enum class TokenForm { Header, Cookie };

    // What a completion handler of the frame gives the operation to read.
    template <typename Result>
    using ReplyReader = std::function<void(Result& result, const QJsonValue& json, const HTTPURLResponse& response)>;

    template <typename Result>
    struct FrameOutcome {
        Result result;
        // The reply's status; none when no HTTP response came.
        std::optional<int> statusCode;
        // The parsed body; none when no body came or it was not JSON.
        std::optional<QJsonValue> json;
    };

    // Where the frame writes its own part of a result.
    using StateView = RestReply::StateView;
    template <typename Result>
    static StateView stateOf(Result& result)
    {
        return RestReply::stateOf(result);
    }

    using ReplyLogging = RestV2ReplyLogging;
    using UrlLogging = RestV2UrlLogging;

    // <baseURL>/customers/<customerId>/libraries/<library>/<resource...>, each
    // segment path-encoded; none when a segment may not travel or the text is
    // not a URL.
    std::optional<QUrl> libraryScopedUrl(const QString& library, const QStringList& resource) const;
    // <baseURL>/customers/<customerId>/<resource...>, likewise.
    std::optional<QUrl> customerScopedUrl(const QStringList& resource) const;
    // Logs the URL and gives the frame's request: the verb, "Content-Type:
    // application/json", "Accept: */*" and the token in the form asked for.
    // The frame's lines are those of the operation at `where`, as in what follows.
    URLRequest frameRequest(const QUrl& url, const QByteArray& method, TokenForm form, UrlLogging logging = {},
                            std::source_location where = std::source_location::current()) const;

    // The result of a failed precondition check: Error with the client's error texts.
    template <typename Result>
    Result failedPrecondition() const
    {
        Result result;
        result.state = ApiReturnState::Error;
        result.errorCode = errorCode;
        result.errorDescription = errorDescription;
        logFailedPrecondition();
        return result;
    }

    // The result when no URL can be built (an id that may not travel): Error, nothing sent.
    template <typename Result>
    static Result invalidUrl()
    {
        Result result;
        result.state = ApiReturnState::Error;
        return result;
    }

    // Sends the request and fills the result by the frame's rules: transport
    // error, body that is not JSON, then `readSuccess` for a success status and
    // the status mapping with the error body for any other.
    template <typename Result>
    FrameOutcome<Result> exchange(const URLRequest& request, Result initial, ReplyReader<Result> readSuccess,
                                  QList<int> successStatuses = {200}, ReplyLogging logging = {},
                                  std::source_location where = std::source_location::current())
    {
        const auto outcome = std::make_shared<FrameOutcome<Result>>(FrameOutcome<Result>{std::move(initial), {}, {}});
        RestExchange::sendAndWait(
            *session, request,
            [this, outcome, readSuccess = std::move(readSuccess), successStatuses = std::move(successStatuses),
             logging, where](std::optional<QByteArray> data, std::optional<HTTPURLResponse> response,
                      std::optional<URLError> error) {
                if (response)
                    outcome->statusCode = response->statusCode;
                Result& result = outcome->result;
                const std::optional<QJsonValue> json = readBody(stateOf(result), data, response, error, logging, where);
                if (!json)
                    return;
                outcome->json = json;
                if (response && successStatuses.contains(response->statusCode))
                    readSuccess(result, *json, *response);
                else
                    mapRefusal(stateOf(result), response, *json, where);
            });
        return std::move(*outcome);
    }

    template <typename Result>
    Result runFrame(const URLRequest& request, Result initial, ReplyReader<Result> readSuccess,
                    QList<int> successStatuses = {200}, std::source_location where = std::source_location::current())
    {
        return exchange(request, std::move(initial), std::move(readSuccess), std::move(successStatuses), {}, where)
            .result;
    }

    // The first steps of every completion handler: the response dumped, a
    // transport error taken, the body parsed. None when the handler has
    // nothing more to read (no body, or one that is not JSON).
    std::optional<QJsonValue> readBody(StateView result, const std::optional<QByteArray>& data,
                                       const std::optional<HTTPURLResponse>& response,
                                       const std::optional<URLError>& error, ReplyLogging logging = {},
                                       std::source_location where = std::source_location::current()) const;
    // The state and error texts of a reply that is not a success.
    void mapRefusal(StateView result, const std::optional<HTTPURLResponse>& response, const QJsonValue& json,
                    std::source_location where = std::source_location::current()) const;

    // ---- The multipart upload (RestApiVersion2UploadFrame.cpp) ----
    template <typename Result>
    using UploadReader = std::function<void(Result& result, const QJsonValue& json)>;

    // How one upload reads its reply; 401 and 403 take the frame's mapping.
    template <typename Result>
    struct UploadReplies {
        QList<int> successStatuses;
        UploadReader<Result> readSuccess;
        // Any other status, and a reply without an HTTP response.
        UploadReader<Result> readOther;
    };

    struct UploadTarget {
        QString library;
        // The path below the library.
        QStringList resource;
        QByteArray method;
        // How the URL is introduced in the log, and under which tag.
        QString urlLogText;
        const char* urlLogTag = "REST:V2";
    };

    // The request: the target, "Content-Type: multipart/form-data; boundary=...",
    // "Accept: application/json", "Connection: Keep-Alive", the token header and
    // the body streamed from `file`. None when the ids give no URL.
    std::optional<URLRequest> uploadRequest(const UploadTarget& target, const QJsonObject& body,
                                            const std::shared_ptr<const OpenedFile>& file,
                                            const QString& fileName, std::source_location where = std::source_location::current()) const;

    // Sends one upload request and waits for its reply; nothing is sent again.
    template <typename Result>
    Result sendUpload(const URLRequest& request, UploadReplies<Result> replies, std::source_location where = std::source_location::current())
    {
        const auto result = std::make_shared<Result>();
        RestExchange::sendAndWait(
            *session, request,
            [this, result, replies = std::move(replies), where](std::optional<QByteArray> data,
                                                                std::optional<HTTPURLResponse> response,
                                                                std::optional<URLError> error) {
                const std::optional<QJsonValue> json = readBody(stateOf(*result), data, response, error, {}, where);
                if (!json)
                    return;
                const int status = response ? response->statusCode : 0;
                if (replies.successStatuses.contains(status))
                    replies.readSuccess(*result, *json);
                else if (status == 401 || status == 403)
                    mapRefusal(stateOf(*result), response, *json, where);
                else
                    replies.readOther(*result, *json);
            });
        return *result;
    }

    // The reading of a success of the builders of new content: the id the
    // server gives, the message naming it, the uploaded file removed when asked.
    // A reply without an id leaves the result as it was.
    template <typename Result>
    UploadReader<Result> createdReader(QString Result::*idField, const QString& fileDescription,
                                       const QString& filePath, bool deleteTempFile, bool deletePRF,
                                       bool logsNewId) const
    {
        return [this, idField, fileDescription, filePath, deleteTempFile, deletePRF, logsNewId](
                   Result& result, const QJsonValue& json) {
            const std::optional<QString> id = UploadRequest::uploadedId(json);
            if (!id)
                return;
            result.state = ApiReturnState::Success;
            result.status = true;
            result.*idField = *id;
            if (logsNewId)
                logNewId(*id);
            result.message = uploadMessage(*id, fileDescription);
            if (deleteTempFile)
                Global::cleanup(filePath, deletePRF);
        };
    }
    // Another status of those builders: the frame's mapping, and the message naming `documentID`.
    template <typename Result>
    UploadReader<Result> refusedReader(const QString& documentID, const QString& fileDescription,
                                       std::source_location where = std::source_location::current()) const
    {
        return [this, documentID, fileDescription, where](Result& result, const QJsonValue& json) {
            mapRefusal(stateOf(result), std::nullopt, json, where);
            result.message = uploadMessage(documentID, fileDescription);
        };
    }
    static void logNewId(const QString& id, std::source_location where = std::source_location::current());
    // An upload entry point's lines; an unreadable file leaves the result as it was made.
    static UploadEntry::Lines entryLines(QString begin, QString end, QStringList beforeOpen, QString size,
                                         QString afterBegin = {});
    // The profile members of a new version and of a replace.
    static QJsonObject versionAttributes(const QString& name, const QString& author, const QString& operatorName,
                                         const QString& docClass, const QString& filePath, qint64 fileSize);

    // "doc_profile" with `attributes` and what `docProfile` carries over, the
    // trustees it names and the file's edit date.
    QJsonObject uploadBody(const QJsonObject& attributes, const DocumentProfile& docProfile, const QString& filePath);
    // A replace or e-mail upload refused with another status: Failure, the
    // reply's own text when it has one, else its error object; the message names the document.
    void readRefusedFile(StateView result, QString& message, const QString& documentID, const QString& fileName,
                         const QString& fileDescription, const QJsonValue& json) const;
    // "#<number>.v<version> | <library> | <description>"
    QString uploadMessage(const QString& documentID, const QString& fileDescription) const;
    // A refusal that came with a JSON body and a status other than 200, 401
    // and 403, or without an HTTP response.
    template <typename Result>
    static bool refusedOtherwise(const FrameOutcome<Result>& outcome)
    {
        return outcome.json && outcome.statusCode != 200 && outcome.statusCode != 401 && outcome.statusCode != 403;
    }
    // Such a refusal of a document: when the reply carries a text of its own at
    // its top level, that text and the message "#<number>.v<version> |
    // <library> | " take the place of the error body's code and description.
    void describeDocumentRefusal(const QString& documentID, const QJsonValue& json, QString& message,
                                 StateView result) const;

    // ---- Replies whose success body is a file ----
    // What the reply handling of a download sets besides the state and the error texts.
    struct BodyResultView {
        StateView state;
        bool& status;
        // Set from "#<number>.v<version> | <library> | <file description>" for a
        // refusal other than 401 and 403; null where the result has no message.
        QString* message = nullptr;
    };
    template <typename Result>
    static BodyResultView bodyResultOf(Result& result, QString* message = nullptr)
    {
        return BodyResultView{stateOf(result), result.status, message};
    }
    // Sends a request whose 200 body goes to `body` as it arrives, never into
    // memory, and reads a refusal's error body. The reply's Content-Disposition
    // value when its body lies complete in `body`; none otherwise, the result
    // then saying why.
    std::optional<QString> exchangeForBody(URLRequest request, const std::shared_ptr<ResponseBodyFile>& body,
                                           BodyResultView result, const QString& documentID,
                                           const QString& fileDescription,
                                           std::source_location where = std::source_location::current());

    // ---- Fields of the client ----
    SessionProtocol* session;
    const std::shared_ptr<LoginManager> loginManager;
    const std::unique_ptr<ApiHelper> helper;
    QString xauthToken;
    QString baseURL;
    QString customerId;
    QString libraryId;
    QString errorDescription = QStringLiteral("Your session token has expired or is no longer active.");
    QString errorCode;
    std::optional<QString> api_versions_REST_url;
    bool validCustomerID_LibraryID = false;
    bool loginPromptCancelled = false;

private:
    // What tells the three downloads apart.
    struct ExportOperation {
        const char* beginText;
        const char* endText;
        QString documentID;
        QStringList resource;  // below the library
        QString downloadDirectory;
        bool keepExisting = false;  // a file already at the path stays
        bool logsDownloading = true;
        // The operation that runs it, whose lines these are.
        std::source_location where = std::source_location::current();
    };
    DownloadResult exportDownload(const ExportOperation& operation, const QString& unicodeFileName,
                                  const QString& unicodeFileExt);
    URLRequest checkoutRequest(const QUrl& url, std::source_location where = std::source_location::current()) const;
    // What tells the fetch for opening and the check-out apart once the request is made.
    struct StoredOperation {
        QString documentID;
        QString unicodeFileName;
        QString unicodeFileExt;
        bool readOnly = false;
        QString operatorName;
        QString authorName;
        bool stripSpecialCharacters = true;
        QString unicodeNoticeLead;
        // A check-out's body, whose temporary names the document.
        bool checkOut = false;
        // The operation that runs it, whose lines these are.
        std::source_location where = std::source_location::current();
    };
    // Sends the request and stores its body as the checkout folder's copy of
    // the document; none when the reply brought no body to store (the result says why).
    std::optional<StoredDocument::Stored> fetchStored(URLRequest request, BodyResultView result,
                                                      const StoredOperation& operation);
    using StatusReader = std::function<void(StatusResult& result, const QByteArray& body, const HTTPURLResponse& response)>;

    // Sends the request and reads the status before the body: a 200 goes to
    // `readSuccess` with the body as it came, whatever it holds; the body of
    // any other status is read as the error body.
    StatusResult exchangeStatusFirst(const URLRequest& request, const StatusReader& readSuccess,
                                     std::source_location where = std::source_location::current());
    // A request that changes a document: the verb, `fields` in their order,
    // then the token header, and the JSON body.
    URLRequest actionRequest(const QUrl& url, const QByteArray& method, const QList<HTTPHeaders::Field>& fields,
                             const QByteArray& body) const;
    // <library of the id>/documents/<id>/<suffix>.
    std::optional<QUrl> documentUrl(const QString& documentID, const QString& suffix) const;
    // Lock and unlock: one request on the document's lock, "{}" as its body;
    // `endText` is written only once the request has run.
    StatusResult changeLock(const QString& documentID, const QByteArray& method, const QString& urlLogPrefix,
                            const QString& endText, const std::function<QString(const QByteArray& body)>& successText,
                            std::source_location where = std::source_location::current());

    bool signInAndDiscover();
    bool discoverWithToken();
    void readDiscovery(CustomerLibraryResult& result, const QJsonValue& json);
    void readAuthenticated(CustomerLibraryResult& result, const QJsonObject& data);
    void logDiscoveredIds() const;
    // GET users/<user> in the cookie form; a 401, or a 403 when `forbiddenEndsSession`, ends the session.
    template <typename Result>
    Result queryUser(const QString& user, ReplyReader<Result> readSuccess, bool forbiddenEndsSession,
                     std::source_location where = std::source_location::current());
    void logFailedPrecondition() const;
    // GET <resource>/<document id> in the cookie form, its URL and `subject` logged; none when no URL can be built.
    std::optional<URLRequest> documentObjectRequest(const QString& documentID, const char* resource,
                                                    const QString& subject, UrlLogging urlLogging = {},
                                                    const char* subjectTag = "REST:V2",
                                                    std::source_location where = std::source_location::current()) const;
    // The "data" object of <resource>/<document id> into `member`; `endText` logged once a request went out.
    template <typename Result>
    Result documentObject(const QString& documentID, const char* resource, const QString& subject,
                          QJsonObject Result::*member, const char* endText, std::source_location where = std::source_location::current());
    // GET <object>/operations: whether the server permits the operation that `key` names.
    template <typename Result>
    FrameOutcome<Result> permittedOperation(const QUrl& url, const char* key, const char* readLog,
                                            UrlLogging urlLogging = {}, std::source_location where = std::source_location::current());
    // The same for a document; `endText` logged once a request went out.
    AllowedResult documentOperationAllowed(const QString& documentID, const char* key, const char* readLog,
                                           const char* endText, std::source_location where = std::source_location::current());
    // The exchange of isDocumentCheckedOut, which tells a missing document by
    // its status alone, before the body is read.
    CheckedOutResult checkedOutState(const URLRequest& request, std::source_location where = std::source_location::current());
};
