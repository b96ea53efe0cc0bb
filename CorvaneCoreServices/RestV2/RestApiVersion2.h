#pragma once

#include "Platform/SessionProtocol.h"
#include "Platform/URLSession.h"
#include "Rest/RestApiProtocol.h"
#include "Rest/RestExchange.h"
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

class LoginManager;

// The log lines of the v2 request frame: the response at DEBUG under "REST:V2", unless discovery says otherwise.
struct RestV2ReplyLogging {
    const char* tag = "REST:V2";
    LogLevel responseLevel = LogLevel::Debug;
};

// The client of version 2 of the server's REST interface. One instance serves
// one call of the REST facade: constructing it finds the session's customer
// and library (signing in first when the session has no token), and each
// operation then sends one request and blocks its caller until the answer has
// been read. Operations call each other through the object, so a subclass
// may stand in for any of them.
class RestApiVersion2 : public RestApiProtocol {
public:
    struct ErrorInfo {
        QString errorCode;
        QString errorDescription;
    };

    struct CustomerLibraryResult {
        ApiReturnState state = ApiReturnState::None;
        QString customerID;
        QString libraryID;
        QString errorCode;
        QString errorDescription;
    };

    // Reads the session state, then runs initialize(session).
    explicit RestApiVersion2(SessionProtocol& session = URLSession::shared());
    ~RestApiVersion2() override;
    RestApiVersion2(const RestApiVersion2&) = delete;
    RestApiVersion2& operator=(const RestApiVersion2&) = delete;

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
    };

    // Where the frame writes its own part of a result.
    struct StateView {
        ApiReturnState& state;
        QString& errorCode;
        QString& errorDescription;
    };
    template <typename Result>
    static StateView stateOf(Result& result)
    {
        return StateView{result.state, result.errorCode, result.errorDescription};
    }

    using ReplyLogging = RestV2ReplyLogging;

    // <baseURL>/customers/<customerId>/libraries/<library>/<resource...>, each
    // segment path-encoded; none when a segment may not travel or the text is
    // not a URL.
    std::optional<QUrl> libraryScopedUrl(const QString& library, const QStringList& resource) const;
    // <baseURL>/customers/<customerId>/<resource...>, likewise.
    std::optional<QUrl> customerScopedUrl(const QStringList& resource) const;
    // Logs the URL and gives the frame's request: the verb, "Content-Type:
    // application/json", "Accept: */*" and the token in the form asked for.
    URLRequest frameRequest(const QUrl& url, const QByteArray& method, TokenForm form) const;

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
                                  QList<int> successStatuses = {200}, ReplyLogging logging = {})
    {
        const auto outcome = std::make_shared<FrameOutcome<Result>>(FrameOutcome<Result>{std::move(initial), {}});
        RestExchange::sendAndWait(
            *session, request,
            [this, outcome, readSuccess = std::move(readSuccess), successStatuses = std::move(successStatuses),
             logging](std::optional<QByteArray> data, std::optional<HTTPURLResponse> response,
                      std::optional<URLError> error) {
                if (response)
                    outcome->statusCode = response->statusCode;
                Result& result = outcome->result;
                const std::optional<QJsonValue> json = readBody(stateOf(result), data, response, error, logging);
                if (!json)
                    return;
                if (response && successStatuses.contains(response->statusCode))
                    readSuccess(result, *json, *response);
                else
                    mapRefusal(stateOf(result), response, *json);
            });
        return std::move(*outcome);
    }

    template <typename Result>
    Result runFrame(const URLRequest& request, Result initial, ReplyReader<Result> readSuccess,
                    QList<int> successStatuses = {200})
    {
        return exchange(request, std::move(initial), std::move(readSuccess), std::move(successStatuses)).result;
    }

    // The first steps of every completion handler: the response dumped, a
    // transport error taken, the body parsed. None when the handler has
    // nothing more to read (no body, or one that is not JSON).
    std::optional<QJsonValue> readBody(StateView result, const std::optional<QByteArray>& data,
                                       const std::optional<HTTPURLResponse>& response,
                                       const std::optional<URLError>& error, ReplyLogging logging = {}) const;
    // The state and error texts of a reply that is not a success.
    void mapRefusal(StateView result, const std::optional<HTTPURLResponse>& response, const QJsonValue& json) const;

    // The answer of an operation whose version-2 form is not built yet.
    template <typename Result>
    static Result notBuilt(const char* operation)
    {
        Result result;
        result.state = ApiReturnState::Error;
        result.errorDescription = notBuiltText(operation);
        return result;
    }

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
    bool signInAndDiscover();
    bool discoverWithToken();
    void readDiscovery(CustomerLibraryResult& result, const QJsonValue& json);
    void readAuthenticated(CustomerLibraryResult& result, const QJsonObject& data);
    void logDiscoveredIds() const;
    // GET users/<user> in the cookie form; a 401, or a 403 when `forbiddenEndsSession`, ends the session.
    template <typename Result>
    Result queryUser(const QString& user, ReplyReader<Result> readSuccess, bool forbiddenEndsSession);
    void logFailedPrecondition() const;
    static QString notBuiltText(const char* operation);
};
