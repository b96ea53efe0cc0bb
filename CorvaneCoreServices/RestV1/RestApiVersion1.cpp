/*
 * Sets up the version-1 client and reads its error bodies. install registers a maker with the
 * factory, and each client made copies the session's values, then settles its token and base URL
 * in initialize. Operations build their addresses on that base URL. The error readers turn a
 * refused reply into a code and a text.
 */
#include "RestV1/RestApiVersion1.h"

#include "Login/LoginManager.h"
#include "Rest/RestApiFactory.h"
#include "Rest/RestBaseUrl.h"
#include "Session/Global.h"

using RestErrorBody::textMember;

namespace {

constexpr const char* kTag = "REST:V1";

}  // namespace

RestApiVersion1::RestApiVersion1(SessionProtocol& session)
    : session(&URLSession::shared())
    , loginManager(LoginManager::shared())
    , helper(std::make_unique<ApiHelper>())
    , xauthToken(Global::SAMLToken())
    , USERID(Global::UserID())
    , PASSWORD(Global::Password())
    , DOWNLOAD_PATH(Global::getDownloadDirectory())
    , AUTHOR(Global::UserID())
    , OPERATOR(Global::UserID())
    , UserFullName(Global::UserID())
    , SERVER_NAME(Global::ServerURL())
{
    // Has to come last: it reads the login manager and, through ServerName(), the server name,
    // both set above. It also replaces the shared session with the one passed in.
    initialize(session);
}

RestApiVersion1::~RestApiVersion1() = default;

void RestApiVersion1::install()
{
    RestApiFactory::installClientMaker(LoginManager::ApiVersion::V1, [](SessionProtocol& session) {
        return std::make_unique<RestApiVersion1>(session);
    });
}

void RestApiVersion1::initialize(SessionProtocol& session)
{
    CORVANE_LOG(QStringLiteral("Begin initialize "), LogLevel::Info, kTag);
    this->session = &session;
    xauthToken = Global::SAMLToken();
    // The discovered address carries the password and the token, so it is
    // taken only when it stays on the session's server; a refused one is
    // replaced as an empty one is.
    const QString offered = loginManager->BASE_URL();
    baseURL = RestBaseUrl::checked(offered, ServerName(), QStringLiteral("v1"), kTag);
    // True whenever the check gave back something other than the offered address, so a replaced
    // address is logged along with the one now used.
    if (baseURL != offered) {
        CORVANE_LOG(QStringLiteral("BaseURL empty. constructing it... "), LogLevel::Info, kTag);
        CORVANE_LOG(QStringLiteral("Formed baseURL - ") + baseURL + QLatin1Char(' '), LogLevel::Info, kTag);
    }
    CORVANE_LOG(QStringLiteral("End initialize "), LogLevel::Info, kTag);
}

RestApiVersion1::ErrorInfo RestApiVersion1::getErrorInfo(const QJsonValue& json) const
{
    return RestErrorBody::read(
        json, kTag, [this](const QJsonObject& errorInfo) { return getErrorCode(errorInfo); },
        [this](const QJsonObject& errorInfo) { return getErrorMessage(errorInfo); });
}

QString RestApiVersion1::getErrorCode(const QJsonObject& errorInfo) const { return textMember(errorInfo, "code"); }

QString RestApiVersion1::getErrorMessage(const QJsonObject& errorInfo) const
{
    // The order is the preference: {"message": "Denied", "code_message": "E1"} gives "Denied", and
    // an empty or non-text member falls through to the next.
    for (const char* member : {"detailed_error_message", "message", "code_message"}) {
        if (const QString text = textMember(errorInfo, member); !text.isEmpty())
            return text;
    }
    return {};
}

void RestApiVersion1::setUserID(const QString& userID)
{
    // Changes only the names written into profiles; the sign-in name in USERID stays, and
    // setLoginID does the reverse.
    AUTHOR = userID;
    OPERATOR = userID;
    CORVANE_LOG(QStringLiteral("**USERID: ") + USERID + QStringLiteral("  Author: ") + AUTHOR +
                    QStringLiteral("  Operator: ") + OPERATOR,
                LogLevel::Debug, kTag);
}

void RestApiVersion1::setLoginID(const QString& userID, const QString& pwd)
{
    USERID = userID;
    PASSWORD = pwd;
    CORVANE_LOG(QStringLiteral("USERID: ") + USERID + QStringLiteral(" Author: ") + AUTHOR +
                    QStringLiteral("  Operator: ") + OPERATOR,
                LogLevel::Debug, kTag);
}
