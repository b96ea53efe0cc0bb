#pragma once

#include "Foundation/Enumerations.h"
#include "Foundation/RawValue.h"
#include "Session/Global.h"
#include "Platform/NotificationCenter.h"

#include <QMap>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <mutex>
#include <source_location>

class SessionProtocol;
class QUrl;
struct URLRequest;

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

    // What a program needs before a server operation: go on only with a token.
    struct ConnectionResult {
        bool connected = false;
        QString token;
        // stop unless a sign-in ran; else the answer of the last one.
        Global::ModalResponse response = Global::ModalResponseStop;
    };

    struct VersionChoice {
        QString versionName;
        QString urlString;
    };

    // What the code exchange and the password grant give back. An empty error
    // text means nothing failed in a way worth telling the user.
    struct TokenResult {
        QString accessToken;
        QString refreshToken;
        QString errMessage;
    };

    // What a renewal gives back: the new access token, or empty. A rejected
    // grant (the server answered 400 or 401) means the refresh token is no good;
    // any other failure may pass, so the tokens are worth keeping.
    struct Renewal {
        QString accessToken;
        bool grantRejected = false;
    };

    static inline const QString notificationName = QStringLiteral("ServerURLChanged");
    static inline const QString scope = QStringLiteral("user");
    static inline const QString encryptionMethod = QStringLiteral("S256");
    static inline const QString grantType = QStringLiteral("authorization_code");
    static inline const QString loopbackRedirect = QStringLiteral("http://127.0.0.1:17871/callback");
    static inline const QString formContentType =
        QStringLiteral("application/x-www-form-urlencoded; charset=utf-8");
    static constexpr std::chrono::milliseconds defaultRequestTimeout = std::chrono::seconds(60);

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
    // the settings' API version, the silent renewal of the access token).
    // Each program calls it once at start-up.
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
    // The OAuth2 state the last sign-in address carried; empty before the first one.
    QString getSignInState() const;

    // ---- The token endpoint ----
    // Takes the query items of a sign-in redirect, exchanges its code, tells the
    // user of a failure and returns the access token (empty: not signed in).
    virtual QString getOAuth2Token(const QMap<QString, QString>& paramsDictionary);
    // The query items of the embedded sign-in's redirect, which a page of the
    // sign-in could forge: exchanged only when they carry the state of this
    // manager's sign-in address. A redirect of another state is not taken and
    // the user is told, as of a refusal. The access token, or empty.
    QString takeSignInRedirect(const QMap<QString, QString>& paramsDictionary);
    // The query items of a code-flow browser callback, which any local program
    // could forge: exchanged only while a browser sign-in is pending and only
    // when they carry the state that sign-in was started with. The state is
    // cleared first, so a callback is taken once. Empty when it was not taken.
    QString takeBrowserSignInCallback(const QMap<QString, QString>& paramsDictionary);
    // Hands a browser sign-in over to whichever program will receive its
    // callback: "Authorization" 0, this instance's verifier and state, and the
    // identifier of the running program. A callback address of http on the
    // loopback interface is served by this program itself, until the callback
    // was taken or the login time-out has passed; when it cannot listen there
    // (another program holds the port) nothing is handed over and the reason
    // comes back. Empty once the sign-in may start.
    QString beginBrowserSignIn();
    // Posted in-process once the served loopback callback has been taken, on
    // the listener's thread; "signedIn" tells whether it brought a session.
    static inline const QString browserSignInEndedNotification = QStringLiteral("BrowserSignInEnded");
    // Signs in with a user name and password; neither is trimmed.
    virtual TokenResult postOAuth2TokenRequest_ExplicitLogin(const QString& userid, const QString& password);
    // A new access token from the session's refresh token; empty when none came.
    virtual QString renewAccessToken();
    // The same, telling a rejected grant apart from a failure that may pass.
    // Its lines name the renewal that calls it (`operation`).
    Renewal renewAccessTokenReportingRejection(std::source_location operation = std::source_location::current());

    // Bounds each token request (no byte moving for this long); 60 s unless a test changes it.
    std::chrono::milliseconds requestTimeout() const;
    void setRequestTimeout(std::chrono::milliseconds value);

    // Makes sure the program holds a session the server accepts, renewing the
    // token or bringing up a sign-in when it does not, and hands the session
    // over. Blocks while it asks the server; call it on the main thread.
    ConnectionResult isConnectedtoVell();
    // Logs the session out at the server; whether the server confirmed it. The
    // session's tokens stay: emptying them is the caller's step.
    bool disconnect();
    // Takes "access_token" and "refresh_token" from the address's fragment into
    // the session, handing it over after each; whether an access token was
    // found. It checks nothing: addresses from outside go through the take...
    // members below.
    bool findToken(const QUrl& changedURL);
    // An address the embedded token-flow sign-in page went to: its tokens are
    // taken only when it is an https address of the configured server and its
    // fragment carries the state of this manager's sign-in address. Whether an
    // access token was taken.
    bool takeTokenFlowRedirect(const QUrl& pageURL);
    // The callback of a token-flow browser sign-in, which any local program
    // could forge: its tokens are taken only at the configured callback address,
    // while a browser sign-in is pending ("Authorization" 0 and a handed-over
    // state), when its fragment carries that state, and once, reporting 1 or -1
    // there. Whether an access token was found.
    bool takeBrowserTokenCallback(const QUrl& callbackURL);
    // What the agent hands every address of the browser callback scheme to:
    // refuses any other address, then takes a code-flow callback (a "code", or
    // the authorization page's "error", in the query) as
    // takeBrowserSignInCallback() and a token-flow one as
    // takeBrowserTokenCallback(). Whether the user is signed in by it.
    bool takeBrowserCallback(const QUrl& callbackURL);

    QString ServerName() const;
    void setServerName(const QString& value);
    QString BASE_URL() const;
    // Empty while no version is known.
    QString API_Version() const;
    bool OAUTH() const;
    QString LoginURL() const;
    // Why the last discovery found no server to sign in at (no server set, the
    // server's failure); empty once a discovery succeeded. A sign-in window
    // without an address to load shows it.
    QString discoveryFailure() const;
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
    virtual TokenResult postOAuth2TokenRequest(const QString& code);
    void adoptHandedOverVerifier();
    URLRequest tokenRequest(const QUrl& url, const QByteArray& body) const;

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
    QString m_state;
    std::chrono::milliseconds m_requestTimeout = defaultRequestTimeout;
    QString m_base64STR;
    QString m_clientID = QStringLiteral("VellforMac");
    QString m_responseType = QStringLiteral("token");
    QString m_loginURL;
    QString m_discoveryFailure;
    bool m_usesTokenFlow = false;
};

template <> struct RawValueTable<LoginManager::ApiVersion> {
    using enum LoginManager::ApiVersion;
    static constexpr auto entries = std::to_array<TextEntry<LoginManager::ApiVersion>>({{V1, u"v1"}, {V2, u"v2"}});
};
