#pragma once

#include "Foundation/Enumerations.h"
#include "Foundation/RawValue.h"
#include "Platform/NotificationCenter.h"

#include <QMap>
#include <QString>

#include <memory>
#include <mutex>

class SessionProtocol;

// The one object of each program that knows the server: the REST version it
// offers and its base address, whether it signs users in by OAuth2, and the
// addresses of its sign-in and token endpoints. Made on first use of shared()
// and discovered again on every change of server.
//
// Every member may be used from any thread. The results of a discovery are
// replaced under the object's lock; the request itself runs without it.
class LoginManager : public std::enable_shared_from_this<LoginManager> {
public:
    enum class ApiVersion { V1, V2 };

    struct DiscoveryResult {
        ApiReturnState state = ApiReturnState::None;
        bool oauth = false;
        QMap<QString, QString> apiVersions;  // version name -> base address
        QString errorCode;
        QString errorDescription;
    };

    struct VersionChoice {
        QString versionName;
        QString urlString;
    };

    static inline const QString notificationName = QStringLiteral("ServerURLChanged");
    static inline const QString scope = QStringLiteral("user");
    static inline const QString encryptionMethod = QStringLiteral("S256");
    static inline const QString grantType = QStringLiteral("authorization_code");
    static inline const QString loopbackRedirect = QStringLiteral("http://127.0.0.1:17871/callback");

    ~LoginManager();
    LoginManager(const LoginManager&) = delete;
    LoginManager& operator=(const LoginManager&) = delete;

    // The instance of the process, made (with a discovery when a server is
    // configured) on first use or after dispose(). Threads that ask while it is
    // being made wait for that one instance.
    static std::shared_ptr<LoginManager> shared();
    // Forgets the instance; holders of the old one keep using it.
    static void dispose();
    // Lets the session state reach the shared instance (Global::getServerName,
    // the settings' API version). Each program calls it once at start-up.
    static void installSessionAccess();
    // True on the thread that is making the shared instance: what that making
    // asks of the session state must not come back here.
    static bool isBeingMadeOnThisThread();

    // Loads the client identifier, discovers the server's versions, keeps the
    // choice and builds the sign-in address. False only when the discovery failed.
    bool initialize();
    // The handler of "ServerURLChanged": takes the session's server, rebuilds the
    // addresses and discovers again.
    void updateServer();
    // One discovery request, waited for.
    DiscoveryResult getAPIVersions();
    // The version to use among those offered; reads no field of the instance.
    static VersionChoice getLatestVersionAPI(const QMap<QString, QString>& apiversions, bool oauth);
    // Discovers again and keeps the chosen base address; the kept one when none is chosen.
    QString getBaseURL();
    // The host between "https://" and "/vell" of a fresh base address, else the session's server.
    QString getServerName();
    // The code verifier of the last code-flow address; empty before the first one.
    QString getCodeVerifier() const;

    QString ServerName() const;
    void setServerName(const QString& value);
    QString BASE_URL() const;
    // Empty while no version is known.
    QString API_Version() const;
    bool OAUTH() const;
    QString LoginURL() const;
    // Whether LoginURL starts the token flow, whose tokens come back in the
    // address the sign-in page ends on. Decided when the address is built, so
    // the windows that load it follow the same flow.
    bool usesTokenFlow() const;

    QString api_versions_REST_url() const;
    QString access_token_url() const;
    QString oauth_authorize_url() const;
    QString login_authorize_url() const;
    QString redirect_uri() const;
    QString clientID() const;
    QString response_type() const;
    QString codeChallenge() const;

private:
    explicit LoginManager(SessionProtocol& session);
    void start();
    void rebuildAddresses();
    void buildLoginURL(bool discoveredOAuth);
    void buildTokenFlowURL();
    void buildCodeFlowURL();

    SessionProtocol& m_session;
    NotificationCenter::Token m_observer = 0;

    mutable std::mutex m_mutex;
    QString m_serverName;
    QString m_baseurl;
    QString m_latestApiVersion;
    bool m_oauth = false;
    QString m_apiVersionsRestUrl;
    QString m_accessTokenUrl;
    QString m_oauthAuthorizeUrl;
    QString m_loginAuthorizeUrl;
    QString m_redirectUri = loopbackRedirect;
    QString m_randomSTR;
    QString m_base64STR;
    QString m_clientID = QStringLiteral("VellforMac");
    QString m_responseType = QStringLiteral("token");
    QString m_loginURL;
    bool m_usesTokenFlow = false;
};

template <> struct RawValueTable<LoginManager::ApiVersion> {
    using enum LoginManager::ApiVersion;
    static constexpr auto entries = std::to_array<TextEntry<LoginManager::ApiVersion>>({{V1, u"v1"}, {V2, u"v2"}});
};
