/*
 * Brings a version-2 REST session to the point where requests can be framed: a token is found or
 * obtained, then the server is asked who the user is. initialize sets the session, token and base
 * URL first, because the discovery that follows relies on them. Both the sign-in path and the path
 * with a ready token call getCustom_lib_Id, whose reply goes through readDiscovery to
 * readAuthenticated. That last step fills the shared customer, library and author members and may
 * replace the base URL with one the server offers. The wait for a token blocks the calling thread.
 */
#include "RestV2/RestApiVersion2.h"

#include "Foundation/DebugDescription.h"
#include "Login/LoginManager.h"
#include "Rest/RestBaseUrl.h"
#include "Session/CorvaneConfiguration.h"
#include "Session/SignInPorts.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kTag = "REST:V2";
constexpr const char* kVersion = "v2";
// The sign-in wait gives up here, whatever the configured login time-out.
constexpr std::chrono::seconds kTokenWaitCap{360};
constexpr std::chrono::seconds kTokenPollInterval{2};

// Success tells that the poll ended before the cap, with a token or because the login time-out
// passed; TimedOut tells that the cap was reached. Whoever needs the token must read it afterwards
// and not infer it from this value.
enum class TokenWait { Success, TimedOut };

// Rounds down, so 2.9 becomes 2. Negative, infinite and not-a-number input gives 0, because
// converting a non-finite double to an integer is undefined in C++.
long long wholeSeconds(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(std::floor(seconds)) : 0;
}

// Reloads the shared credentials at once and then every two seconds until a
// token has come or the login time-out has passed; gives up at the cap. The
// poll runs on the waiting thread, so nothing of it outlives the wait.
TokenWait pollForToken()
{
    const auto clock = SignInClock::installed();
    const SignInClock::TimePoint start = clock->now();
    const SignInClock::TimePoint cap = start + kTokenWaitCap;
    // A time-out of 0 or an unusable one still allows one look: the credentials are loaded once,
    // then elapsed 0 meets limit 0 and the loop ends.
    const long long limit = wholeSeconds(Global::Config().LoginTimeOutInterval());
    for (SignInClock::TimePoint next = start;;) {
        Global::GetUserCredentials();
        if (!Global::SAMLToken().isEmpty()) {
            CORVANE_LOG(QStringLiteral("$$Token available"), LogLevel::Info, kTag);
            return TokenWait::Success;
        }
        const long long elapsed = wholeSeconds(std::chrono::duration<double>(clock->now() - start).count());
        CORVANE_LOG(QStringLiteral("##Waiting for SYNC-token...Elapsed time - [%1] seconds").arg(elapsed),
                    LogLevel::Debug, kTag);
        // Checked after the look, so a token that arrives at the last moment still counts. With a
        // limit of 5 and quick reloads, the looks come at 0, 2, 4 and 6 seconds, and the one at 6
        // ends the wait.
        if (elapsed >= limit) {
            CORVANE_LOG(QStringLiteral("@@Token timeout"), LogLevel::Info, kTag);
            return TokenWait::Success;
        }
        // The next look is counted from the previous planned time and not from now, so slow
        // reloads do not push the schedule back.
        next += kTokenPollInterval;
        // After the look at 358 seconds the next would fall on 360, the cap itself. The thread
        // sleeps until then and gives up without another look, so a longer configured time-out
        // does not extend the wait.
        if (next >= cap) {
            clock->sleepUntil(cap);
            return TokenWait::TimedOut;
        }
        clock->sleepUntil(next);
    }
}

QString describe(const RestApiVersion2::CustomerLibraryResult& r)
{
    return QStringLiteral("(state: %1, customerID: %2, libraryID: %3, errorCode: %4, errorDescription: %5)")
        .arg(QString::number(rawValue(r.state)), debugDescription(r.customerID), debugDescription(r.libraryID),
             debugDescription(r.errorCode), debugDescription(r.errorDescription));
}

// True for an empty object too; chosenLibrary then passes over it because it has no alias.
bool allTexts(const QJsonObject& object)
{
    return std::all_of(object.begin(), object.end(), [](const QJsonValue& value) { return value.isString(); });
}

QString digitsOf(double number)
{
    const double whole = std::trunc(number);
    // Below this bound a double holds each whole number exactly, so 1234.0 becomes "1234" with no
    // exponent or decimal point. Fractions and larger values take the 17-digit form, where 12.5
    // gives "12.5".
    if (whole == number && std::abs(number) < 9.0e15)
        return QString::number(static_cast<long long>(number));
    return QString::number(number, 'g', 17);
}

// The preferred library, else the alias of the first library that has one, else "".
QString chosenLibrary(const QJsonObject& vell)
{
    const QJsonValue preferred = vell.value(QStringLiteral("preferred_library"));
    if (preferred.isString() && !preferred.toString().isEmpty()) {
        CORVANE_LOG(QStringLiteral("REST:V2: **Preferred_Library exists "), LogLevel::Debug, "");
        return preferred.toString();
    }
    CORVANE_LOG(QStringLiteral("REST:V2: **Preferred_Library missing "), LogLevel::Debug, "");
    const QJsonArray libraries = vell.value(QStringLiteral("libraries")).toArray();
    if (libraries.isEmpty()) {
        CORVANE_LOG(QStringLiteral("REST:V2: **No Libraries found. "), LogLevel::Debug, "");
        return {};
    }
    CORVANE_LOG(QStringLiteral("REST:V2: Libraries exists...Enumerating Libraries... "), LogLevel::Debug, "");
    for (const QJsonValue& element : libraries) {
        const QJsonObject library = element.toObject();
        // One value that is not text rules out the whole entry, even if its alias is usable:
        // {"alias": "A", "size": 3} is skipped and the search goes on.
        if (!element.isObject() || !allTexts(library))
            continue;
        CORVANE_LOG(QStringLiteral("REST:V2: Library - ") + debugDescription(library) + QLatin1Char(' '),
                    LogLevel::Debug, "");
        if (library.contains(QStringLiteral("alias"))) {
            CORVANE_LOG(QStringLiteral("REST:V2: **Library exists "), LogLevel::Debug, "");
            return library.value(QStringLiteral("alias")).toString();
        }
    }
    // Reached when no entry qualified. The caller accepts an empty library and does not treat it
    // as a failed discovery.
    return {};
}

// The "url" of the first element named exactly "v2" that has a text url.
std::optional<QString> offeredVersionUrl(const QJsonArray& versions)
{
    for (const QJsonValue& element : versions) {
        const QJsonObject version = element.toObject();
        const QJsonValue url = version.value(QStringLiteral("url"));
        // The comparison is exact, so "V2" does not match. An entry with the right name but no
        // text url is passed over, and a later "v2" entry can still be chosen.
        if (version.value(QStringLiteral("name")) == QJsonValue(QLatin1String(kVersion)) && url.isString())
            return url.toString();
    }
    return std::nullopt;
}

bool isArrayOfObjects(const QJsonValue& value)
{
    const QJsonArray array = value.toArray();
    // The isArray test is needed because toArray turns other values into an empty array, which
    // all_of accepts. A real empty array passes.
    return value.isArray() && std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return v.isObject(); });
}

}  // namespace

// Returns true when discovery succeeded. On false, the members tell more: loginPromptCancelled
// after a cancelled dialog, or the error code and text after a failed discovery with a ready
// token.
bool RestApiVersion2::initialize(SessionProtocol& newSession)
{
    // Keeps the address and not a copy, so the session must outlive its use by this object.
    session = &newSession;
    CORVANE_LOG(QStringLiteral("Begin initialize "), LogLevel::Info, kTag);
    xauthToken = Global::SAMLToken();
    // Discovery asks at /api with no version in the path, since the reply is what lists the
    // versions on offer.
    api_versions_REST_url = QStringLiteral("https://") + ServerName() + QStringLiteral("/api");
    const QString offered = loginManager->BASE_URL();
    // An address from the login manager is preferred but goes through RestBaseUrl::checked with
    // the server's name. Without one, the address is built from the server's name and the version.
    if (offered.isEmpty()) {
        CORVANE_LOG(QStringLiteral("BaseURL empty. constructing it... "), LogLevel::Info, kTag);
        baseURL = RestBaseUrl::built(SERVER_NAME, QLatin1String(kVersion));
        CORVANE_LOG(QStringLiteral("Formed baseURL - ") + baseURL + QLatin1Char(' '), LogLevel::Info, kTag);
    } else {
        baseURL = RestBaseUrl::checked(offered, SERVER_NAME, QLatin1String(kVersion), kTag);
    }

    bool valid = false;
    // An empty token is the one case that opens the login dialog; otherwise discovery is tried at
    // once with the token at hand.
    if (xauthToken.isEmpty())
        valid = signInAndDiscover();
    else
        valid = discoverWithToken();

    CORVANE_LOG(QStringLiteral("**ValidIDs: ") + debugDescription(valid) + QStringLiteral(" CustomerID: ") + customerId
                    + QStringLiteral("  LibraryID: ") + libraryId,
                LogLevel::Info, kTag);
    CORVANE_LOG(QStringLiteral("End initialize "), LogLevel::Info, kTag);
    return valid;
}

bool RestApiVersion2::signInAndDiscover()
{
    CORVANE_LOG(QStringLiteral("##Token empty. ShowloginDialog"), LogLevel::Info, kTag);
    const Global::ModalResponse response = Global::showLoginDialog();
    if (response == Global::ModalResponseStop) {
        CORVANE_LOG(QStringLiteral("User cancelled ShowloginDialog"), LogLevel::Info, kTag);
        // Lets the caller tell a user's own cancel from other failures, since both return false.
        loginPromptCancelled = true;
        return false;
    }
    if (response != Global::ModalResponseOK)
        return false;

    CORVANE_LOG(QStringLiteral("Login successful"), LogLevel::Info, kTag);
    CORVANE_LOG(QStringLiteral("Polling for token..."), LogLevel::Info, kTag);
    // The outcome of the wait is logged and decides nothing. The token is read again below, and
    // the discovery reply settles whether the sign-in was good.
    const TokenWait wait = pollForToken();
    CORVANE_LOG(QStringLiteral("**disp result: [%1]")
                    .arg(wait == TokenWait::Success ? QStringLiteral("success") : QStringLiteral("timedOut")),
                LogLevel::Info, kTag);
    xauthToken = Global::SAMLToken();
    // Logs whether a token is there, not the token's text.
    CORVANE_LOG(QStringLiteral("get CustomerID and LibraryID - TOKEN: ") + debugDescription(!xauthToken.isEmpty()),
                LogLevel::Info, kTag);
    const CustomerLibraryResult result = getCustom_lib_Id(xauthToken);
    const bool valid = result.state == ApiReturnState::Success;
    CORVANE_LOG(QStringLiteral("get CustomerID / LibraryID: ") + describe(result), LogLevel::Info, kTag);
    CORVANE_LOG(QStringLiteral("get CustomerID and LibraryID: ") + debugDescription(valid), LogLevel::Info, kTag);
    return valid;
}

bool RestApiVersion2::discoverWithToken()
{
    const CustomerLibraryResult result = getCustom_lib_Id(xauthToken);
    switch (result.state) {
    case ApiReturnState::Success:
        return true;
    case ApiReturnState::Failure:
    case ApiReturnState::Error:
        // Copied into members because the caller receives a plain bool and the local result is
        // gone after the return.
        errorCode = result.errorCode;
        errorDescription = result.errorDescription;
        return false;
    // Logs and returns false; no dialog is opened from this method.
    case ApiReturnState::UnAuthorized:
        CORVANE_LOG(QStringLiteral("**apiResultProccessing UnAuthorized - show login dialog"), LogLevel::Info, kTag);
        return false;
    default:
        return false;
    }
}

// Asks the version address with the given token and lets readDiscovery judge the reply. Besides
// returning a result, a successful call changes the members of this object, so it is more than a
// query.
RestApiVersion2::CustomerLibraryResult RestApiVersion2::getCustom_lib_Id(const QString& authToken)
{
    CORVANE_LOG(QStringLiteral("Begin getCustom_lib_Id "), LogLevel::Info, kTag);
    // An address that was not set becomes an empty QUrl, which fails the check below just as a
    // malformed one does. A default result is then returned and nothing is sent.
    const QUrl url = api_versions_REST_url ? QUrl(*api_versions_REST_url, QUrl::StrictMode) : QUrl();
    if (!url.isValid() || url.host().isEmpty())
        return {};

    URLRequest request = RestExchange::makeRequest(url, "GET");
    request.headers.add(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    request.headers.add(QStringLiteral("Accept"), QStringLiteral("*/*"));
    request.headers.add(REST_X_AUTH_TOKEN, authToken);

    const CustomerLibraryResult result =
        exchange<CustomerLibraryResult>(
            request, {},
            [this](CustomerLibraryResult& r, const QJsonValue& json, const HTTPURLResponse&) {
                readDiscovery(r, json);
            },
            {200}, ReplyLogging{""})
            .result;
    CORVANE_LOG(QStringLiteral("Result: ") + describe(result), LogLevel::Debug, kTag);
    CORVANE_LOG(QStringLiteral("End getCustom_lib_Id "), LogLevel::Info, kTag);
    return result;
}

void RestApiVersion2::readDiscovery(CustomerLibraryResult& result, const QJsonValue& json)
{
    const QJsonObject data = json.toObject().value(QStringLiteral("data")).toObject();
    const QJsonValue authStatus = data.value(QStringLiteral("auth_status"));
    // Qt's toObject gives an empty object for a value of another kind, so the chained reads above
    // do no harm. This check then rejects such replies and leaves the result as it began.
    if (!json.isObject() || !json.toObject().value(QStringLiteral("data")).isObject() || !authStatus.isString())
        return;
    const QString status = authStatus.toString();
    // The body's status decides, not the HTTP status: a 200 reply can still mean UnAuthorized.
    // Case does not matter, and two spellings of the negative status are accepted. For other texts
    // the state stays untouched.
    if (status.compare(QLatin1String("authenticated"), Qt::CaseInsensitive) == 0) {
        CORVANE_LOG(QStringLiteral("***Authenticated"), LogLevel::Info, kTag);
        readAuthenticated(result, data);
    } else if (status.compare(QLatin1String("not-authenticated"), Qt::CaseInsensitive) == 0
               || status.compare(QLatin1String("non-authenticated"), Qt::CaseInsensitive) == 0) {
        CORVANE_LOG(QStringLiteral("***Not-authenticated"), LogLevel::Info, kTag);
        result.state = ApiReturnState::UnAuthorized;
        const ErrorInfo info = getErrorInfo(json);
        result.errorCode = info.errorCode;
        result.errorDescription = info.errorDescription;
        logDiscoveredIds();
    } else {
        logDiscoveredIds();
    }
}

// Reads the needed values first and assigns members afterwards, so a reply lacking a numeric
// customer_id, a "vell" object or a text user id leaves the earlier ids unchanged.
void RestApiVersion2::readAuthenticated(CustomerLibraryResult& result, const QJsonObject& data)
{
    const QJsonValue user = data.value(QStringLiteral("user"));
    const QJsonValue customer = user.toObject().value(QStringLiteral("customer_id"));
    const QJsonValue vell = data.value(QStringLiteral("vell"));
    if (!user.isObject() || !customer.isDouble() || !vell.isObject())
        return;
    const QString library = chosenLibrary(vell.toObject());
    const QJsonValue userId = user.toObject().value(QStringLiteral("id"));
    if (!userId.isString())
        return;
    CORVANE_LOG(QStringLiteral("REST:V2: customerId ") + digitsOf(customer.toDouble()), LogLevel::Debug, "");
    CORVANE_LOG(QStringLiteral("REST:V2: libId ") + library, LogLevel::Debug, "");

    customerId = digitsOf(customer.toDouble()).trimmed();
    libraryId = library.trimmed();
    AUTHOR = userId.toString().trimmed();
    // The signed-in user stands as both author and operator in the uploads that read these two
    // members.
    OPERATOR = AUTHOR;
    // Set before the versions are looked at, so a missing or malformed list does not undo the
    // discovery; the base URL chosen in initialize then stays.
    result.state = ApiReturnState::Success;
    result.customerID = customerId;
    result.libraryID = libraryId;

    const QJsonValue versions = data.value(QStringLiteral("versions"));
    if (!isArrayOfObjects(versions))
        return;
    // The server's own "v2" address replaces the one from initialize after the same check.
    // Requests framed later from baseURL therefore depend on discovery having run first.
    if (const std::optional<QString> offered = offeredVersionUrl(versions.toArray()))
        baseURL = RestBaseUrl::checked(*offered, SERVER_NAME, QLatin1String(kVersion), kTag);
    logDiscoveredIds();
}

// Logs the members and not the current result. After a reply that was not authenticated, they
// still show whatever an earlier discovery left there.
void RestApiVersion2::logDiscoveredIds() const
{
    CORVANE_LOG(QStringLiteral("***CustomerID - ") + customerId + QStringLiteral("  libraryID - ") + libraryId,
                LogLevel::Info, kTag);
}
