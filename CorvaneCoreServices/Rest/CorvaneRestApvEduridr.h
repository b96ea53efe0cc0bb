#pragma once

#include "Foundation/EmailMetaData.h"
#include "Foundation/Enumerations.h"
#include "Platform/SessionProtocol.h"
#include "Platform/URLSession.h"
#include "Rest/RestApiProtocol.h"
#include "Session/ApiHelper.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <source_location>

class CorvaneRestApiServices;

// The older completion-handler client of version 1 of the server's REST
// interface, one instance per process. Each operation sends one request on the
// client's session, blocks its caller until the reply is in and hands data,
// response and error to its completion as they came, unread. The completion runs
// exactly once before the operation returns; a request that cannot be formed (an
// id or a server name that makes no URL, a profile that JSON cannot express) is
// not sent and reaches it as a `BadURL` error.
//
// The session and the base URL form one pair that initSession() replaces; every
// operation takes the pair once at its start and runs wholly on it.
class CorvaneRestApvEduridr {
public:
    using Completion = SessionCompletionHandler;

    // Made on first use, on the process's URL session, after loading the stored
    // credentials: so SERVER_NAME may stay empty while BASE_URL names the stored server.
    static CorvaneRestApvEduridr& shared();

    CorvaneRestApvEduridr(const CorvaneRestApvEduridr&) = delete;
    CorvaneRestApvEduridr& operator=(const CorvaneRestApvEduridr&) = delete;

    // Reloads the stored credentials, then takes the session and a base URL built
    // from the session's server. SERVER_NAME stays as it was.
    void initSession(SessionProtocol& session = URLSession::shared());
    // The same for a facade, whose session lives only as long as the facade.
    void initSession(SessionProtocol& session, const CorvaneRestApiServices& holder);
    // Called as the facade goes: when the client still holds the facade's session
    // it goes back to the process's session, and the call returns once no
    // operation runs on the facade's session any more.
    void releaseSession(const CorvaneRestApiServices& holder);

    // ---- Fields; safe to read and write from any thread ----
    QString SERVER_NAME() const;
    void setSERVER_NAME(const QString& value);
    QString ServerName() const { return SERVER_NAME(); }
    void setServerName(const QString& value) { setSERVER_NAME(value); }
    // "https://<server>/api/v1/" in lower case; every request path follows it directly.
    QString BASE_URL() const;
    void setBASE_URL(const QString& value);

    static inline const QString REST_LOGIN = QStringLiteral("session/login");
    static inline const QString REST_LOGOUT = QStringLiteral("session/logout");
    static inline const QString REST_NETWORK_LOGIN = QStringLiteral("session/network-login");
    static inline const QString REST_SAML_LOGIN = QStringLiteral("session/saml-login");
    static inline const QString REST_KERBEROS_LOGIN = QStringLiteral("session/kerberos-login");
    static inline const QString REST_X_AUTH_TOKEN = QStringLiteral("X-Auth-Token");

    // ---- The session (CorvaneRestApvEduridrSession.cpp) ----
    // The user and password of the session state.
    void Login(const Completion& completion);
    void NetworkLogin(const QString& userid, const QString& password, const Completion& completion);
    void LogOut(const QString& xauthToken, const Completion& completion);
    void GetCurrentUserInformation(const QString& xauthToken, const Completion& completion);
    void GetLoggedInUserProfile(const QString& _xauthToken, const Completion& completion);

    // ---- Document queries and permissions (CorvaneRestApvEduridrQueries.cpp) ----
    void GetFolderID(const QString& _documentID, const QString& _xauthToken, const Completion& completion);
    void GetDocumentProfile(const QString& _documentID, const QString& _xauthToken, const Completion& completion);
    void GetDocumentEditDateAndSize(const QString& _documentID, const QString& _xauthToken,
                                    const Completion& completion);
    void IsDocumentCheckedOut(const QString& _documentID, const QString& _xauthToken, const Completion& completion);
    void getLatestVersion(const QString& _documentID, const QString& _xauthToken, const Completion& completion);
    void GetACLAndDefaultSecurity(const QString& _documentID, const QString& _xauthToken,
                                  const Completion& completion);
    void IsNewVersionAllowed(const QString& _documentID, const QString& _xauthToken, const Completion& completion);
    void IsUnLockAllowed(const QString& _documentID, const QString& _xauthToken, const Completion& completion);
    void AddContentOperationAllowed(const QString& _folderID, const QString& _xauthToken,
                                    const Completion& completion);
    void GetDatabases(const QString& _xauthToken, const Completion& completion);

    // ---- Lock, check-out and downloads (CorvaneRestApvEduridrDocuments.cpp) ----
    // The file names and the server name take no part in the requests.
    void LockDocument(const QString& _documentID, const QString& _xauthToken, const Completion& completion);
    void UnlockDocument(const QString& documentID, const QString& xauthToken, const Completion& completion);
    void CheckoutDocument(const QString& _documentID, const QString& _xauthToken, const QString& unicodeFileName,
                          const QString& unicodeFileExt, const Completion& completion);
    // The user goes in the JSON body of the GET, never in the URL.
    void GetAllCheckoutdocumentsforUser(const QString& _xauthToken, const QString& operatorName,
                                        const Completion& completion);
    void DownloadDocument(const QString& _documentID, const QString& _xauthToken, const QString& unicodeFileName,
                          const QString& unicodeFileExt, const Completion& completion);
    void downloadDLKFile(const QString& _documentID, const QString& _xauthToken, const QString& servername,
                         const Completion& completion);

    // ---- Uploads (CorvaneRestApvEduridrUploads.cpp) ----
    // A profile part and a file part with the bytes given. A non-empty
    // `docProfile` is sent instead of the profile built from the arguments.
    // `filePath`, `SaveAndSync`, `deleteTempFile` and `fileDescr` take no part in
    // the requests; no file is read or deleted.
    void ReplaceOriginal(const QString& _documentID, const QString& _xauthToken, const QString& filePath,
                         const QString& fileDescription, const QString& databaseName, const QString& fileName,
                         const QByteArray& fileStream, const QString& authorName, const QString& operatorName,
                         std::int64_t fileSize, const QString& docClass, const QString& docType, bool SaveAndSync,
                         const DocumentProfile& docProfile, const Completion& completion);
    void UploadEML(const QString& _folderID, const QString& _xauthToken, const QString& filePath,
                   const QString& fileDescription, const QString& databaseName, const QString& fileName,
                   const QByteArray& fileStream, const QString& authorName, const QString& operatorName,
                   std::int64_t fileSize, const QString& docClass, const QString& docType, const QString& fileDescr,
                   const EmailMetaData& emailMetaData, const Completion& completion);
    void UploadAsNewDocument(const QString& _folderID, const QString& _xauthToken, const QString& filePath,
                             const QString& databaseName, const QString& fileName, const QString& fileDescription,
                             const QByteArray& fileStream, const QString& authorName, const QString& operatorName,
                             std::int64_t fileSize, const QString& docClass, const QString& docType,
                             bool deleteTempFile, const QString& fileDescr, const DocumentProfile& docProfile,
                             const Completion& completion);
    // With an empty `docProfile` the document's current profile is fetched first
    // and, when the server gives one, sent with this version's entries set; a
    // caller's profile gets the size and "is_declared" false in its "doc_profile".
    void UploadDocumentAsNewVersion(const QString& _documentID, const QString& _xauthToken, const QString& filePath,
                                    const QString& databaseName, const QString& fileName,
                                    const QString& fileDescription, const QByteArray& fileStream,
                                    const QString& authorName, const QString& operatorName, std::int64_t fileSize,
                                    const QString& docClass, const QString& docType, const QString& fileExtension,
                                    const QString& fileDescr, const DocumentProfile& docProfile,
                                    const Completion& completion);

    // The multipart layout of every upload of the suite.
    QString generateBoundary() const;
    QByteArray createBody(const QJsonObject& parameters, const QString& boundaryDelimiter,
                          const std::optional<QByteArray>& profileData, const std::optional<QByteArray>& data,
                          const QString& filename) const;

private:
    CorvaneRestApvEduridr();

    // ---- The pair an operation runs on (CorvaneRestApvEduridr.cpp) ----
    class Lease {
    public:
        explicit Lease(CorvaneRestApvEduridr& client);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        SessionProtocol& session() const { return *m_session; }
        const QString& baseUrl() const { return m_baseUrl; }

    private:
        CorvaneRestApvEduridr& m_client;
        SessionProtocol* m_session;
        QString m_baseUrl;
        const void* m_holder;
    };

    void bind(SessionProtocol& session, const void* holder);

    // ---- The request pattern (CorvaneRestApvEduridrFrame.cpp) ----
    enum class TokenForm { None, Header, Cookie };

    // The request's path after the base URL: `before`, the id as one path
    // segment (when there is one), `after`.
    struct Path {
        QString before = {};
        std::optional<QString> id = {};
        QString after = {};
    };

    // One request of the pattern and the messages around it. An empty message is not written.
    struct Call {
        QByteArray method = "GET";
        Path path = {};
        TokenForm token = TokenForm::None;
        QString xauthToken = {};
        std::optional<QJsonObject> body = {};
        QString entry = {};
        QString end = {};
        LogLevel urlLevel = LogLevel::Debug;
        // Messages at Debug after the URL message.
        QStringList further = {};
        // Whether the URL message and the further ones come before the URL is parsed.
        bool messagesBeforeParse = false;
        QString afterBuild = {};
        QString inClosure = {};
    };

    // One multipart upload and its messages.
    struct Upload {
        QByteArray method = "POST";
        Path path = {};
        QStringList entries = {};
        QString operationMessage = {};
        bool logsProfile = true;
        QString end = {};
    };

    void run(const Lease& lease, const Call& call, const Completion& completion, std::source_location where);
    void upload(const Lease& lease, const Upload& call, const std::function<QJsonObject()>& profile,
                const QString& xauthToken, const QString& fileName, const QByteArray& fileStream,
                const Completion& completion, std::source_location where);
    // GetDocumentProfile on the pair of an operation under way.
    void GetDocumentProfile(const Lease& lease, const QString& _documentID, const QString& _xauthToken,
                            const Completion& completion);
    // The current profile of the document when the server gives a usable one.
    std::optional<QJsonObject> fetchedProfile(const Lease& lease, const QString& _documentID,
                                              const QString& _xauthToken, std::source_location where);

    mutable std::mutex m_mutex;
    SessionProtocol* m_session;
    const void* m_holder = nullptr;
    QString m_baseUrl;
    QString m_serverName;
    // Operations under way, by the holder of the session they run on.
    std::map<const void*, int> m_running;
    // Counts the operations that ended, for releaseSession() to wait on.
    std::atomic<unsigned> m_leasesEnded{0};
    const ApiHelper m_helper;
};
