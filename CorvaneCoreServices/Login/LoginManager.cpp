/*
 * Finds out which REST versions the configured server offers, keeps the chosen version and base
 * address, and builds from them the address a sign-in starts at. Control runs from shared()
 * through start() to initialize(), which waits for one discovery request, picks a version and then
 * builds a token-flow or code-flow address; a "ServerURLChanged" notification repeats this through
 * updateServer(). The order matters: the server name comes first, the endpoint addresses derive
 * from it, and the login address needs the endpoints, client identifier and version.
 * g_instanceMutex guards the shared instance, while each object's m_mutex guards its results and
 * is released during the request. Two small adapters let the session state reach the shared
 * instance without a direct dependency on it.
 */
#include "Login/LoginManager.h"

#include "Foundation/Constants.h"
#include "Login/ApiHelperAccess.h"
#include "Login/DiscoveryReply.h"
#include "Login/Pkce.h"
#include "Platform/SessionProtocol.h"
#include "Platform/TimingMarks.h"
#include "Platform/URLSession.h"
#include "Platform/UrlQuery.h"
#include "Session/Global.h"
#include "Session/LoginManagerAccess.h"
#include "Session/SignInPorts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <semaphore>

namespace {

const QString kTag = QStringLiteral("LM");

// Held while the shared instance is made, so concurrent first users get the
// same one. Recursive, because the making may ask the session state, which
// may ask for the instance again on the same thread.
std::recursive_mutex g_instanceMutex;
std::shared_ptr<LoginManager> g_instance;
// Set while start() runs inside shared(). It is per thread, so other threads read false and wait
// at g_instanceMutex, while the making thread can tell that a call has come back to it.
thread_local bool t_makingInstance = false;

QString describe(const QMap<QString, QString>& versions)
{
    QStringList entries;
    for (auto it = versions.begin(); it != versions.end(); ++it)
        entries << debugDescription(it.key()) + QStringLiteral(": ") + debugDescription(it.value());
    return QLatin1Char('[') + entries.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString describe(const LoginManager::DiscoveryResult& r)
{
    // One arg() call takes all five values and replaces the markers in a single pass. With chained
    // calls, a "%2" inside text from the server would itself be taken for a marker.
    return QStringLiteral("(state: %1, oauth: %2, apiVersions: %3, errorCode: %4, errorDescription: %5)")
        .arg(QString::number(rawValue(r.state)), debugDescription(r.oauth), describe(r.apiVersions),
             debugDescription(r.errorCode), debugDescription(r.errorDescription));
}

QString describe(const LoginManager::VersionChoice& choice)
{
    return QStringLiteral("(versionName: %1, urlString: %2)")
        .arg(debugDescription(choice.versionName), debugDescription(choice.urlString));
}

// The session state reaches the shared instance through this.
class SessionAccess : public LoginManagerAccess {
public:
    QString getServerName() const override
    {
        // While the instance is being made, its own getServerName() would start a further
        // discovery from inside the first, so the session's setting answers instead.
        if (LoginManager::isBeingMadeOnThisThread())
            return Global::ServerURL();
        // Each call here sends a fresh discovery request and blocks until it is answered, because
        // LoginManager::getServerName() goes through getBaseURL().
        return LoginManager::shared()->getServerName();
    }

    std::optional<QString> API_Version() const override
    {
        if (LoginManager::isBeingMadeOnThisThread())
            return std::nullopt;
        // This reads the version kept by the last discovery and sends no request once the instance
        // exists. An empty version becomes nullopt, so callers can tell "not known" from a name.
        const QString version = LoginManager::shared()->API_Version();
        return version.isEmpty() ? std::nullopt : std::optional<QString>(version);
    }
};

// The session's silent renewal goes through the shared instance.
class SharedInstanceRenewer : public AccessTokenRenewer {
public:
    AccessTokenRenewal renewAccessToken() const override
    {
        const LoginManager::Renewal renewal = LoginManager::shared()->renewAccessTokenReportingRejection();
        // A token counts as success whatever the flag says. Without one, the flag decides:
        // Rejected means the refresh token is no good, and Unreachable stands for every other
        // failure, after which the tokens are worth keeping.
        if (!renewal.accessToken.isEmpty())
            return {AccessTokenRenewal::Outcome::Renewed, renewal.accessToken};
        return {renewal.grantRejected ? AccessTokenRenewal::Outcome::Rejected : AccessTokenRenewal::Outcome::Unreachable,
                QString()};
    }
};

}  // namespace

// ---- The instance of the process ----

std::shared_ptr<LoginManager> LoginManager::shared()
{
    const std::lock_guard lock(g_instanceMutex);
    if (!g_instance) {
        // The pointer is stored before start() runs, for two reasons: weak_from_this() works only
        // once a shared_ptr owns the object, and a nested shared() on this thread must find this
        // instance instead of making a second one.
        g_instance = std::shared_ptr<LoginManager>(new LoginManager(URLSession::shared()));
        t_makingInstance = true;
        g_instance->start();
        t_makingInstance = false;
    }
    return g_instance;
}

void LoginManager::dispose()
{
    std::shared_ptr<LoginManager> old;
    {
        const std::lock_guard lock(g_instanceMutex);
        // After the swap g_instance is null, so the next shared() makes and discovers a new
        // instance.
        old.swap(g_instance);
    }
    // `old` may be the last holder: it goes here, outside the lock.
}

void LoginManager::installSessionAccess()
{
    LoginManagerAccess::install(std::make_shared<SessionAccess>());
    AccessTokenRenewer::install(std::make_shared<SharedInstanceRenewer>());
}

bool LoginManager::isBeingMadeOnThisThread() { return t_makingInstance; }

// Only stores the session. Work that needs weak_from_this() belongs in start(), since no
// shared_ptr owns the object yet during construction.
LoginManager::LoginManager(SessionProtocol& session)
    : m_session(session)
{
}

LoginManager::~LoginManager() { NotificationCenter::defaultCenter().removeObserver(m_observer); }

void LoginManager::start()
{
    CORVANE_LOG(QStringLiteral("Begin init"), LogLevel::Info, kTag);
    Global::GetUserCredentials();
    {
        const std::lock_guard lock(m_mutex);
        m_serverName = Global::ServerURL();
    }
    Global::setServerName(ServerName());
    rebuildAddresses();
    // The observer holds a weak pointer, so the registration does not keep a disposed instance
    // alive. If the notification arrives after the last holder is gone, lock() gives null and
    // nothing happens.
    const std::weak_ptr<LoginManager> self = weak_from_this();
    m_observer = NotificationCenter::defaultCenter().addObserver(notificationName, [self] {
        if (const auto manager = self.lock())
            manager->updateServer();
    });
    CORVANE_LOG(QStringLiteral("LoginManager init - ") + ServerName() + QStringLiteral(" API Versions REST URL - ") +
                    api_versions_REST_url(),
                LogLevel::Info, "");
    // The result is not needed here: a failed discovery still leaves a usable instance, with the
    // reason in discoveryFailure(), and a later change of server tries again.
    initialize();
    CORVANE_LOG(QStringLiteral("End init"), LogLevel::Info, kTag);
}

// Must run after each change of m_serverName and before initialize(), because the discovery
// request goes to m_apiVersionsRestUrl and the sign-in address starts with one of the two
// authorize addresses.
void LoginManager::rebuildAddresses()
{
    const std::lock_guard lock(m_mutex);
    const QString base = Constants::HTTPS() + m_serverName;
    m_apiVersionsRestUrl = base + QStringLiteral("/api");
    m_accessTokenUrl = base + QStringLiteral("/auth/oauth2/token");
    m_oauthAuthorizeUrl = base + QStringLiteral("/auth/oauth2/authorize");
    m_loginAuthorizeUrl = base + QStringLiteral("/login/oauth2/authorize");
}

void LoginManager::updateServer()
{
    CORVANE_LOG(QStringLiteral("ServerURL changed - Notified"), LogLevel::Info, kTag);
    setServerName(Global::ServerURL());
    rebuildAddresses();
    initialize();
}

// ---- Discovery ----

bool LoginManager::initialize()
{
    CORVANE_LOG(QStringLiteral("Begin initialize"), LogLevel::Info, kTag);
    const QString server = ServerName();
    if (server.isEmpty()) {
        CORVANE_LOG(QStringLiteral("***Missing Server name. Cannot connect to server. Please check the server URL "
                                   "in Preferences and try again."),
                    LogLevel::Warning, kTag);
        {
            const std::lock_guard lock(m_mutex);
            m_discoveryFailure = QStringLiteral("No server is set: \"ServerURL\" of the configuration is empty.");
        }
        CORVANE_LOG(QStringLiteral("End initialize"), LogLevel::Info, kTag);
        // True although nothing was discovered: with no server there was no request that could
        // fail. Callers learn the reason from discoveryFailure().
        return true;
    }
    // Fetched before the lock is taken, so the call into the session state runs without m_mutex.
    // It must be stored before buildLoginURL(), which puts it into the address.
    const QString clientID = Global::getClientID();
    {
        const std::lock_guard lock(m_mutex);
        m_clientID = clientID;
    }

    const DiscoveryResult r = getAPIVersions();
    if (r.state == ApiReturnState::Success && !r.apiVersions.isEmpty()) {
        CORVANE_LOG(QStringLiteral("Get latest version API from server..."), LogLevel::Info, kTag);
        const VersionChoice choice = getLatestVersionAPI(r.apiVersions, r.oauth);
        // Held to the end of the block, so that version, base address and OAuth flag are replaced
        // in one step.
        const std::lock_guard lock(m_mutex);
        if (!choice.versionName.isEmpty()) {
            CORVANE_LOG(QStringLiteral("LatestVersionAPI - non empty"), LogLevel::Info, kTag);
            m_latestApiVersion = choice.versionName;
            m_baseurl = choice.urlString;
        } else {
            CORVANE_LOG(QStringLiteral("LatestVersionAPI - empty"), LogLevel::Info, kTag);
            // Reached when the choice is empty. For example, with only "v2" offered and "v3"
            // wished for, getLatestVersionAPI() falls back to "v1", does not find it and returns
            // nothing; version 1 at the server's "/api/v1" is then assumed.
            m_latestApiVersion = QStringLiteral("v1");
            m_baseurl = (Constants::HTTPS() + m_serverName + QStringLiteral("/api/v1")).toLower();
        }
        m_oauth = r.oauth;
    }
    if (r.state == ApiReturnState::Error) {
        // A program may have installed no helper; the failure is then logged and kept without an
        // alert.
        if (const auto helper = ApiHelperAccess::installed())
            helper->showDetailedNotificationAlertWithoutIcon(false, Constants::CorvaneTitle(),
                                                             Constants::FailedToNegotiateAPIVersion(),
                                                             r.errorDescription);
        CORVANE_LOG(QStringLiteral("Error - Failed to negotiate API Version from server - ") + describe(r),
                    LogLevel::Warning, kTag);
        // Drops the previous choice, so BASE_URL() and API_Version() read empty after a failure
        // and do not describe a server that no longer answers. The fallback text covers an error
        // without a description, such as the unusable address in getAPIVersions().
        const std::lock_guard lock(m_mutex);
        m_baseurl.clear();
        m_latestApiVersion.clear();
        m_oauth = false;
        m_discoveryFailure = r.errorDescription.isEmpty() ? QStringLiteral("The server gave no usable answer.")
                                                          : r.errorDescription;
        return false;
    }

    {
        const std::lock_guard lock(m_mutex);
        m_discoveryFailure.clear();
    }
    // Called after the version is stored, because the flow depends on it, and with m_mutex
    // released, because buildLoginURL() locks it again and a std::mutex cannot be taken twice by
    // one thread.
    buildLoginURL(r.oauth);
    // The state proves that a callback belongs to this sign-in: it stays out of the log.
    CORVANE_LOG(QStringLiteral("LOGIN_URL ") + UrlQuery::loggable(QUrl(LoginURL()), {QStringLiteral("state")}),
                LogLevel::Debug, kTag);
    CORVANE_LOG(QStringLiteral("End initialize"), LogLevel::Info, kTag);
    return true;
}

// Turns the asynchronous data task into a blocking call: the handler fills the shared Exchange and
// releases its semaphore, and this thread waits for that before returning the result.
LoginManager::DiscoveryResult LoginManager::getAPIVersions()
{
    const TimingMarks::Span span("discovery");
    CORVANE_LOG(QStringLiteral("Begin getAPIVersions"), LogLevel::Info, kTag);
    // Shared with the handler, which may in principle outlive a caller that gave up.
    struct Exchange {
        DiscoveryResult result;
        std::binary_semaphore done{0};
    };
    const auto exchange = std::make_shared<Exchange>();

    const QUrl url(api_versions_REST_url(), QUrl::StrictMode);
    // The host is checked as well, since an address can parse as valid without naming one. The
    // result then carries the Error state but no code or description.
    if (!url.isValid() || url.host().isEmpty()) {
        CORVANE_LOG(QStringLiteral("Error - URL failed"), LogLevel::Warning, kTag);
        exchange->result.state = ApiReturnState::Error;
        return exchange->result;
    }
    URLRequest request(url, "GET");
    // Fixed for discovery; setRequestTimeout() does not change it.
    request.timeoutInterval = std::chrono::seconds(60);
    request.headers.add(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    request.headers.add(QStringLiteral("Accept"), QStringLiteral("*/*"));
    request.headers.add(QStringLiteral("X-Auth-Token"), Global::SAMLToken());

    // Copied into the handler, which therefore uses neither this object nor its lock and stays
    // valid if it runs late.
    const QString serverName = ServerName();
    const auto handler = [exchange, serverName](std::optional<QByteArray> data, std::optional<HTTPURLResponse> response,
                                                std::optional<URLError> error) {
        // The result must be written before the release: the semaphore is what makes the write
        // visible to the waiting thread.
        exchange->result = DiscoveryReply::read(data, response, error, serverName);
        exchange->done.release();
    };
    m_session.dataTask(request, handler)->resume();
    // Waits without a limit of its own, so the handler must be called on failure too, and on a
    // thread other than this one unless it has already run.
    exchange->done.acquire();
    CORVANE_LOG(QStringLiteral("End getAPIVersions"), LogLevel::Info, kTag);
    return exchange->result;
}

LoginManager::VersionChoice LoginManager::getLatestVersionAPI(const QMap<QString, QString>& apiversions, bool oauth)
{
    CORVANE_LOG(QStringLiteral("Begin getLatestVersionAPI"), LogLevel::Info, kTag);
    // A QMap keeps its names in ascending order of their character codes; the
    // greatest comes last.
    QStringList sorted;
    // Walks backwards for the log, greatest name first. The iterator steps down before it is read
    // because end() lies past the last entry.
    for (auto it = apiversions.end(); it != apiversions.begin();) {
        --it;
        sorted << QStringLiteral("(key: %1, value: %2)").arg(debugDescription(it.key()), debugDescription(it.value()));
    }
    CORVANE_LOG(QLatin1Char('[') + sorted.join(QStringLiteral(", ")) + QLatin1Char(']'), LogLevel::Debug, kTag);

    // Gives an empty choice for a name that is not offered; callers take an empty versionName as
    // "none chosen".
    const auto entry = [&](const QString& name) {
        return apiversions.contains(name) ? VersionChoice{name, apiversions.value(name)} : VersionChoice{};
    };
    // The wish is lowered before the lookup, so "V2" finds "v2". A wish that is not offered falls
    // back to "v1", and to an empty choice if that is missing too.
    const auto byWish = [&](const QString& wish) {
        const QString lowered = wish.toLower();
        return entry(apiversions.contains(lowered) ? lowered : QStringLiteral("v1"));
    };

    VersionChoice result;
    // A configured wish outranks everything else. Without one, an OAuth server gets the greatest
    // name, and any other server gets "v2" if offered, else "v1". Offered "v1" and "v3", the
    // choice is "v3" with OAuth and "v1" without.
    const QString wish = Global::getApiVersion();
    if (!wish.isEmpty())
        result = byWish(wish);
    else if (apiversions.isEmpty())
        result = {};
    else if (oauth)
        result = entry(apiversions.lastKey());
    else if (apiversions.contains(QStringLiteral("v2")))
        result = entry(QStringLiteral("v2"));
    else
        result = byWish(QString());
    CORVANE_LOG(QStringLiteral("End getLatestVersionAPI - ") + describe(result), LogLevel::Info, kTag);
    return result;
}

QString LoginManager::getBaseURL()
{
    const DiscoveryResult r = getAPIVersions();
    if (r.state == ApiReturnState::Success && !r.apiVersions.isEmpty()) {
        CORVANE_LOG(QStringLiteral("Get latest version API from server..."), LogLevel::Info, kTag);
        const VersionChoice choice = getLatestVersionAPI(r.apiVersions, r.oauth);
        if (!choice.versionName.isEmpty()) {
            CORVANE_LOG(QStringLiteral("LatestVersionAPI - non empty"), LogLevel::Info, kTag);
            // Only the base address is replaced; the version, OAuth flag and sign-in address stay
            // as initialize() left them.
            const std::lock_guard lock(m_mutex);
            m_baseurl = choice.urlString;
        }
    }
    return BASE_URL();
}

QString LoginManager::getServerName()
{
    const QString server = Global::ServerURL();
    const QString base = getBaseURL();
    if (base.isEmpty())
        return server;
    const QString scheme = Constants::HTTPS();
    const qsizetype schemeAt = base.indexOf(scheme);
    const qsizetype markerAt = base.indexOf(QStringLiteral("/vell"));
    // The last test matters for a host that begins with "vell": the scheme's second slash then
    // matches the marker at 7, before the host starts at 8. The length would be -1, which mid()
    // reads as "all the rest".
    if (schemeAt < 0 || markerAt < 0 || markerAt < schemeAt + scheme.size())
        return server;
    const QString candidate = base.mid(schemeAt + scheme.size(), markerAt - schemeAt - scheme.size());
    return candidate.isEmpty() ? server : candidate;
}

// ---- The sign-in address ----

void LoginManager::buildLoginURL(bool discoveredOAuth)
{
    // Held across the whole build, so the address, state, verifier and flow flag belong together.
    // The two builders rely on this lock and must use the fields directly; a locking reader such
    // as ServerName() would deadlock in them.
    const std::lock_guard lock(m_mutex);
    // Version 1 uses the token flow even when the server reports OAuth2; the code flow needs both
    // a different version and OAuth2.
    if (m_latestApiVersion.toLower() == QLatin1String("v1") || !discoveredOAuth)
        buildTokenFlowURL();
    else
        buildCodeFlowURL();
}

void LoginManager::buildTokenFlowURL()
{
    // The server hands the state back beside the tokens: only an address that
    // carries it was reached through this sign-in and not forged by a page.
    m_state = Pkce::makeState();
    m_responseType = QStringLiteral("token");
    m_loginURL = m_loginAuthorizeUrl + QStringLiteral("?client_id=") + m_clientID + QStringLiteral("&scope=") + scope +
                 QStringLiteral("&response_type=") + m_responseType + QStringLiteral("&state=") + m_state;
    m_usesTokenFlow = true;
}

void LoginManager::buildCodeFlowURL()
{
    // The configured callback counts only while browser sign-in is enabled and it is not empty;
    // otherwise the loopback address is used. beginBrowserSignIn() later reads the result to
    // decide whether it must listen there.
    const QString callback = Global::getChromeBrowserAuthenticationCallbackURL();
    m_redirectUri =
        Global::isChromeBrowserAuthenticationEnabled() && !callback.isEmpty() ? callback : loopbackRedirect;
    // The verifier stays here and only its challenge goes into the address; the code exchange
    // later proves with it that the same program began the sign-in. Verifier, challenge and state
    // must be renewed together, since an answer matches only the set it was started with.
    m_randomSTR = Pkce::generateRandomString(Pkce::kVerifierLength);
    m_base64STR = Pkce::codeChallenge(m_randomSTR);
    m_state = Pkce::makeState();
    const QString& state = m_state;
    m_responseType = QStringLiteral("code");
    m_loginURL = m_oauthAuthorizeUrl + QStringLiteral("?client_id=") + m_clientID + QStringLiteral("&scope=") + scope +
                 QStringLiteral("&code_challenge=") + m_base64STR + QStringLiteral("&code_challenge_method=") +
                 encryptionMethod + QStringLiteral("&response_type=") + m_responseType +
                 QStringLiteral("&redirect_uri=") + m_redirectUri + QStringLiteral("&state=") + state;
    m_usesTokenFlow = false;
}

// ---- Readers ----

namespace {

// The argument is a reference, so nothing is read until the lock is held, and the returned copy is
// made before the lock is released. Passing the field by value would read it unguarded.
template <typename Value>
Value locked(std::mutex& mutex, const Value& value)
{
    const std::lock_guard lock(mutex);
    return value;
}

}  // namespace

// Each reader locks for itself, so two calls in a row may see the results of two different
// discoveries.
QString LoginManager::getCodeVerifier() const { return locked(m_mutex, m_randomSTR); }
QString LoginManager::getSignInState() const { return locked(m_mutex, m_state); }
std::chrono::milliseconds LoginManager::requestTimeout() const { return locked(m_mutex, m_requestTimeout); }
void LoginManager::setRequestTimeout(std::chrono::milliseconds value)
{
    const std::lock_guard lock(m_mutex);
    m_requestTimeout = value;
}
QString LoginManager::ServerName() const { return locked(m_mutex, m_serverName); }
void LoginManager::setServerName(const QString& value)
{
    const std::lock_guard lock(m_mutex);
    m_serverName = value;
}
QString LoginManager::BASE_URL() const { return locked(m_mutex, m_baseurl); }
// Empty before the first successful discovery and again after a failed one.
QString LoginManager::API_Version() const { return locked(m_mutex, m_latestApiVersion); }
bool LoginManager::OAUTH() const { return locked(m_mutex, m_oauth); }
QString LoginManager::LoginURL() const { return locked(m_mutex, m_loginURL); }
QString LoginManager::discoveryFailure() const { return locked(m_mutex, m_discoveryFailure); }
bool LoginManager::usesTokenFlow() const { return locked(m_mutex, m_usesTokenFlow); }
QString LoginManager::api_versions_REST_url() const { return locked(m_mutex, m_apiVersionsRestUrl); }
QString LoginManager::access_token_url() const { return locked(m_mutex, m_accessTokenUrl); }
QString LoginManager::oauth_authorize_url() const { return locked(m_mutex, m_oauthAuthorizeUrl); }
QString LoginManager::login_authorize_url() const { return locked(m_mutex, m_loginAuthorizeUrl); }
// Holds the loopback address until a code-flow address is built; the token flow sends no redirect
// address and leaves this one alone.
QString LoginManager::redirect_uri() const { return locked(m_mutex, m_redirectUri); }
// Gives the built-in default until initialize() has loaded the identifier for a configured server.
QString LoginManager::clientID() const { return locked(m_mutex, m_clientID); }
QString LoginManager::response_type() const { return locked(m_mutex, m_responseType); }
// Belongs to the last code-flow address and is empty before the first one; building a token-flow
// address does not change it.
QString LoginManager::codeChallenge() const { return locked(m_mutex, m_base64STR); }
