/*
 * Sets up the version 2 client from the global session state and registers it with the factory.
 * The constructor only copies values; make() then runs initialize and stores its outcome, which
 * validateParams later combines with the discovered ids.
 */
#include "RestV2/RestApiVersion2.h"

#include "Login/LoginManager.h"
#include "Rest/RestApiFactory.h"

namespace {

constexpr const char* kTag = "REST:V2";

}  // namespace

RestApiVersion2::RestApiVersion2(SessionProtocol& urlSession)
    : USERID(Global::UserID())
    , PASSWORD(Global::Password())
    , DOWNLOAD_PATH(Global::getDownloadDirectory())
    , AUTHOR(Global::UserID())
    , OPERATOR(Global::UserID())
    , UserFullName(Global::UserID())
    , SERVER_NAME(Global::ServerURL())
    , session(&urlSession)
    , loginManager(LoginManager::shared())
    , helper(std::make_unique<ApiHelper>())
    , xauthToken(Global::SAMLToken())
{
}

RestApiVersion2::~RestApiVersion2() = default;

void RestApiVersion2::install()
{
    // The factory receives a maker, not an instance, so each call of it builds and initializes a
    // new client.
    RestApiFactory::installClientMaker(LoginManager::ApiVersion::V2, [](SessionProtocol& session) {
        return make(session);
    });
}

bool RestApiVersion2::validateParams() const
{
    return validCustomerID_LibraryID && !customerId.isEmpty() && !libraryId.isEmpty();
}

// Changes who is recorded as author and operator; the sign-in name in USERID stays as it was.
void RestApiVersion2::setUserID(const QString& userID)
{
    AUTHOR = userID;
    OPERATOR = userID;
    CORVANE_LOG(QStringLiteral(" **USERID: ") + USERID + QStringLiteral("  Author: ") + AUTHOR
                    + QStringLiteral("  Operator: ") + OPERATOR,
                LogLevel::Debug, kTag);
}

// The counterpart of setUserID: replaces the sign-in credentials and leaves author and operator
// alone.
void RestApiVersion2::setLoginID(const QString& userID, const QString& pwd)
{
    USERID = userID;
    PASSWORD = pwd;
    CORVANE_LOG(QStringLiteral("USERID: ") + USERID + QStringLiteral(" Author: ") + AUTHOR
                    + QStringLiteral("  Operator: ") + OPERATOR,
                LogLevel::Debug, "V2");
}

void RestApiVersion2::logFailedPrecondition() const
{
    CORVANE_LOG(QStringLiteral("Failed to get Customer ID/Library ID"), LogLevel::Debug, kTag);
}
