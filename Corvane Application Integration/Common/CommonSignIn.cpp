// Making sure the application holds a session token the server accepts.
#include "Common/Common.h"

#include "Foundation/XCTestHelper.h"
#include "Rest/CorvaneRestApiServices.h"
#include "Session/SourceLog.h"

namespace {

const QString kTag = QStringLiteral("cvAI:CMMN");

void log(const QString& message, LogLevel level = LogLevel::Warning,
         std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, level, kTag, where);
}

QString validated(const QString& token)
{
    log(QStringLiteral("Return : Validated UserID & Token"));
    return token;
}

QString validatedWithUser(CorvaneRestApiServices& corvaneRestApi)
{
    corvaneRestApi.SetUserID(Global::UserID());
    return validated(Global::SAMLToken());
}

// The sign-in window, when the caller lets one be shown.
void showSignInWindow(Global::ModalResponse* response)
{
    if (response)
        *response = Global::showSAMLLogin();
}

}  // namespace

QString Common::LoginWithoutUI(CorvaneRestApiServices& corvaneRestApi) const
{
    return signIn(corvaneRestApi, nullptr);
}

QString Common::Login(CorvaneRestApiServices& corvaneRestApi, Global::ModalResponse& response) const
{
    return signIn(corvaneRestApi, &response);
}

QString Common::signIn(CorvaneRestApiServices& corvaneRestApi, Global::ModalResponse* response) const
{
    log(QStringLiteral("Begin Login"), LogLevel::Info);
    if (XCTestHelper::isRunningTests()) {
        log(QStringLiteral("Return : Running Unit Tests"));
        return XCTestHelper::testRunToken;
    }
    Global::GetUserCredentials();
    const bool saml = Global::TypeOfLogin() == LoginType::SAML;
    if (saml) {
        if (Global::SAMLToken().isEmpty()) {
            if (!response)
                return QString();
            showSignInWindow(response);
            if (Global::SAMLToken().isEmpty())
                return QString();
        }
        // The profile request ends the session when the server refuses the token.
        corvaneRestApi.GetLoggedInUserProfile();
        if (!Global::SAMLToken().isEmpty())
            return validatedWithUser(corvaneRestApi);
    } else {
        const UserTitleResult profile = corvaneRestApi.GetLoggedInUserProfile();
        if (!Global::SAMLToken().isEmpty() && !profile.userTitle.isEmpty())
            return validatedWithUser(corvaneRestApi);
    }

    const LoginResult login = corvaneRestApi.Login();
    if (login.token.isEmpty() && saml) {
        showSignInWindow(response);
        if (!Global::SAMLToken().isEmpty())
            return validated(Global::SAMLToken());
    }
    if (response && !login.loginStatus)
        *response = Global::ModalResponseCancel;
    // A sign-in that brought no token (a server that hands none out, a failed
    // profile request) leaves the session and the other programs' copy as they were.
    if (!login.token.isEmpty()) {
        Global::setSAMLToken(login.token);
        Global::setRefreshToken(QString());
        Global::handOverSession();
    }
    log(QStringLiteral("End Login"), LogLevel::Info);
    return login.token;
}
