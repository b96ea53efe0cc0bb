/*
 * Routes one request's text parameters to an Automation call, a password sign-in or a change of
 * settings. RedirectToAutomation() takes exactly one of these branches per request. The sign-in
 * and the settings work on the session kept in Global, and both change the server through
 * takeServer(), which drops the old tokens and password before the new address is set. A password
 * therefore has to be stored after the server, not before it.
 */
#include "AgentAutomationRequests.h"

#include "PreferencesSettings.h"

#include "AutomationSwitches/Automation.h"
#include "Foundation/RawValue.h"
#include "Login/LoginManager.h"
#include "Platform/NotificationCenter.h"
#include "Platform/URLSession.h"
#include "Rest/CorvaneRestApiServices.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

namespace {

const QString kAutomationTag = QStringLiteral("AT");
const QString kYes = QStringLiteral("YES");

void logAutomation(const QString& message, std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, LogLevel::Info, kAutomationTag, where);
}

}  // namespace

void AgentAutomationRequests::RedirectToAutomation(const QMap<QString, QString>& params)
{
    Automation automation;
    const auto value = [&params](const char* key) { return params.value(QLatin1String(key)); };
    // The first switch that reads exactly "YES" wins: a request with both Retry and
    // ResolveConflict set only retries. A missing switch reads as empty, and a request without a
    // matching one is treated as new settings.
    if (value("PendingCheckinDocumentList") == kYes) {
        logAutomation(QStringLiteral("RedirectToAutomation PendingCheckinDocumentList"));
        automation.getPendingCheckinDocumentList();
    } else if (value("Retry") == kYes) {
        logAutomation(QStringLiteral("RedirectToAutomation retry"));
        automation.retryCheckin(value("docid"), value("filePath"));
    } else if (value("ResolveConflict") == kYes) {
        logAutomation(QStringLiteral("RedirectToAutomation resolve conflict"));
        automation.resolveConflict(value("docid"), value("filePath"), value("checkinOption"), value("folderid"),
                                   value("filename"));
    } else if (value("PrefrenceSetting") == kYes) {
        automation.getPrefrenceSetting();
    } else if (value("Authentication") == kYes) {
        signIn(params);
    } else {
        setPrefrenceSetting(params);
    }
}

void AgentAutomationRequests::signIn(const QMap<QString, QString>& params)
{
    const QString userId = params.value(QStringLiteral("user_id"));
    const QString password = params.value(QStringLiteral("password"));
    const QString server = params.value(QStringLiteral("ServerURL"));
    // Tested before the session is touched, so an incomplete request leaves the user, the server
    // and the password as they were.
    if (userId.isEmpty() || password.isEmpty() || server.isEmpty())
        return;
    // Made first: making the login manager loads the shared session, which
    // would put back what the request brings.
    const std::shared_ptr<LoginManager> loginManager = LoginManager::shared();
    Global::setUserID(userId.trimmed());
    // Has to precede setPassword(): a change of server clears the stored password, and the new one
    // would be lost with it.
    takeServer(server.trimmed());
    // A password is kept as typed.
    Global::setPassword(password);
    // Login() is handed no credentials, so it depends on the session values set above. This branch
    // has no refresh token to report and passes an empty one.
    if (loginManager->API_Version() == QLatin1String("v1")) {
        const LoginResult result = CorvaneRestApiServices(URLSession::shared()).Login();
        Automation().writeLoginCredentials(result.state == ApiReturnState::Success, result.token, QString(),
                                           result.errorDescription);
        return;
    }
    const LoginManager::TokenResult result = loginManager->postOAuth2TokenRequest_ExplicitLogin(userId, password);
    // Success is judged by the access token alone: an empty one is written as a failed sign-in
    // together with the error text.
    Automation().writeLoginCredentials(!result.accessToken.isEmpty(), result.accessToken, result.refreshToken,
                                       result.errMessage);
}

void AgentAutomationRequests::setPrefrenceSetting(const QMap<QString, QString>& params)
{
    // Kept as an iterator so that the log can tell a missing option ("nil") from an empty one.
    const auto checkInOption = params.constFind(QStringLiteral("CheckInOption"));
    const QString deleteOriginal = params.value(QStringLiteral("DeleteOriginalEmail"), QStringLiteral("0"));
    const QString mailClient = params.value(QStringLiteral("defaultMailClient"));
    const QString server = params.value(QStringLiteral("ServerURL"));
    logAutomation(QStringLiteral("checkinOption is set to  ") + QString::number(rawValue(Global::CheckInOptionsType())));
    CORVANE_LOG(QStringLiteral("checkinOption ") +
                    (checkInOption == params.cend() ? QStringLiteral("nil") : *checkInOption),
                LogLevel::Info, "");
    // The harness numbers the options its own way: 2 is a new document, 3 a new version.
    static const QMap<QString, std::pair<CheckInOptions, const char*>> kCheckInOptions{
        {QStringLiteral("1"), {CheckInOptions::ReplaceOriginal, "checkinOption setting ReplaceOriginal"}},
        {QStringLiteral("2"), {CheckInOptions::NewDocument, "checkinOption setting NewDocument"}},
        {QStringLiteral("3"), {CheckInOptions::NewVersion, "checkinOption setting NewVersion"}},
    };
    // An option outside the table, such as "4", leaves the current setting alone, as a missing one
    // does; the mail client below is handled the same way.
    if (checkInOption != params.cend() && kCheckInOptions.contains(*checkInOption)) {
        // value() returns a copy of the pair; binding it to a const reference keeps that copy
        // alive to the end of the block.
        const auto& [option, message] = kCheckInOptions.value(*checkInOption);
        logAutomation(QString::fromLatin1(message));
        Global::setCheckInOptionsType(option);
    }
    static const QMap<QString, MailClient> kMailClients{{QStringLiteral("1"), MailClient::DefaultMailClient},
                                                        {QStringLiteral("2"), MailClient::AppleMail},
                                                        {QStringLiteral("3"), MailClient::MicrosoftOutlook}};
    if (kMailClients.contains(mailClient))
        Global::setDefaultMailClient(kMailClients.value(mailClient));
    logAutomation(QStringLiteral("Delete Original Message After Filing"));
    // Unlike the other settings, this one is written on each request: a missing parameter counts
    // as "0" and turns it off, and a text other than "0" turns it on.
    Global::setDeleteOriginalMessageAfterFiling(deleteOriginal != QLatin1String("0"));
    if (!server.isEmpty())
        takeServer(server);
    PreferencesSettings::resetForAutomation();
}

void AgentAutomationRequests::takeServer(const QString& server)
{
    // The texts are compared exactly, so one more slash at the end already counts as another
    // server and ends the session. For the same text the tokens and the password stay.
    if (server == Global::ServerURL())
        return;
    logAutomation(QStringLiteral("The server changes: the session of the old one ends"));
    // The old credentials go before the address changes, so the new server is at no point paired
    // with them. handOverSession() follows both steps and so passes on the finished state.
    Global::setSAMLToken(QString());
    Global::setRefreshToken(QString());
    Global::clearPassword();
    Global::setServerURL(server);
    Global::handOverSession();
    // The login manager follows the session's server only when told.
    NotificationCenter::defaultCenter().post(LoginManager::notificationName);
}
