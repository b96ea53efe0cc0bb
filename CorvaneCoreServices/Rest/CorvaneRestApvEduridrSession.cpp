/*
 * Signs a user in and out and fetches the user a token belongs to. The sign-in calls PUT a name, a
 * password and the application name without a token; the others carry the token their caller
 * passes. The client stores no token and leaves the reply unread, so the completion has to keep
 * whatever later calls need.
 */
#include "Rest/CorvaneRestApvEduridr.h"

#include "Session/Global.h"

namespace {

// The password travels in the body, which run() does not log; it logs the URL text.
QJsonObject signInBody(const QString& user, const QString& password)
{
    return {{"user_id", user}, {"password", password}, {"application_name", Global::ApplicationName()}};
}

}  // namespace

void CorvaneRestApvEduridr::Login(const Completion& completion)
{
    // The user and password are read from Global while the call is being built, so they must be
    // set before Login() is called.
    run(Lease(*this),
        {.method = "PUT",
         .path = {REST_LOGIN},
         .body = signInBody(Global::UserID(), Global::Password()),
         .entry = QStringLiteral("Begin Login"),
         .end = QStringLiteral("End Login")},
        completion, std::source_location::current());
}

void CorvaneRestApvEduridr::NetworkLogin(const QString& userid, const QString& password, const Completion& completion)
{
    run(Lease(*this),
        {.method = "PUT",
         .path = {REST_NETWORK_LOGIN},
         .body = signInBody(userid, password),
         .entry = QStringLiteral("Begin NetworkLogin"),
         .end = QStringLiteral("End NetworkLogin")},
        completion, std::source_location::current());
}

void CorvaneRestApvEduridr::LogOut(const QString& xauthToken, const Completion& completion)
{
    // Nothing local is cleared here. The URL message is raised to Info, where the default is
    // Debug.
    run(Lease(*this),
        {.method = "PUT",
         .path = {REST_LOGOUT},
         .token = TokenForm::Header,
         .xauthToken = xauthToken,
         .body = QJsonObject(),
         .entry = QStringLiteral("Begin LogOut "),
         .end = QStringLiteral("End LogOut "),
         .urlLevel = LogLevel::Info},
        completion, std::source_location::current());
}

void CorvaneRestApvEduridr::GetCurrentUserInformation(const QString& xauthToken, const Completion& completion)
{
    // The log shows the afterBuild message before sending and the inClosure message once the reply
    // is in, just before the completion runs.
    run(Lease(*this),
        {.path = {QStringLiteral("users/me")},
         .token = TokenForm::Cookie,
         .xauthToken = xauthToken,
         .entry = QStringLiteral("Begin GetCurrentUserInformation "),
         .end = QStringLiteral("End GetCurrentUserInformation "),
         .afterBuild = QStringLiteral("Running session.dataTask()..."),
         .inClosure = QStringLiteral("inside dataTask...")},
        completion, std::source_location::current());
}

// Sends the same request as GetCurrentUserInformation; only the messages differ.
void CorvaneRestApvEduridr::GetLoggedInUserProfile(const QString& _xauthToken, const Completion& completion)
{
    run(Lease(*this),
        {.path = {QStringLiteral("users/me")},
         .token = TokenForm::Cookie,
         .xauthToken = _xauthToken,
         .entry = QStringLiteral("Begin GetLoggedInUserProfile "),
         .end = QStringLiteral("End GetLoggedInUserProfile "),
         .afterBuild = QStringLiteral("Accessing user profile...")},
        completion, std::source_location::current());
}
