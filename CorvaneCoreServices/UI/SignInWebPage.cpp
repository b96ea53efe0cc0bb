/*
 * Sorts each navigation of the sign-in page by scheme and address. A callback URL is passed to
 * UrlChannel and the plain-http loopback redirect is captured; both are then cancelled, and
 * everything else loads. Both cancelling branches emit their signal before the policy returns
 * false.
 */
#include "UI/SignInWebPage.h"

#include "Login/LoginManager.h"
#include "Messaging/NotificationController.h"
#include "Platform/UrlChannel.h"
#include "Platform/UrlQuery.h"
#include "Session/Global.h"
#include "UI/WebDialogBridge.h"
#include "UI/WebEngineEnvironment.h"
#include "Session/SourceLog.h"

namespace {

const char* const kTag = "LM";
const char* const kCaptureTag = "VUD:URL:OPEN";

// The default argument is evaluated where the function is called, so the entry carries the
// caller's place and not this helper's.
void logSchemeMismatch(const QString& scheme, std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(QStringLiteral("**URL Scheme mismatch: ") + scheme, LogLevel::Info, kTag, where);
}

void logEnd()
{
    CORVANE_LOG(QStringLiteral("End decidePolicyFor-navigationAction"), LogLevel::Info, kTag);
}

}  // namespace

// The page shares ownership of the login manager, which must not be null: captureRedirect() calls
// it unchecked.
SignInWebPage::SignInWebPage(std::shared_ptr<LoginManager> loginManager, QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
    , m_loginManager(std::move(loginManager))
{
}

QString SignInWebPage::loggable(const QUrl& url)
{
    return WebDialogBridge::loggable(url);
}

QMap<QString, QString> SignInWebPage::redirectParameters(const QUrl& url)
{
    // For example, "state=a+b%2Bc" gives "a b+c" for state.
    return UrlQuery::parameters(url, UrlQuery::PlusSign::Blank);
}

// Scheme, host, port and path must all match; the query and fragment are cut off first because the
// server's answer varies there.
bool SignInWebPage::isLoopbackRedirect(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment) == QUrl(LoginManager::loopbackRedirect);
}

// The unnamed last argument, the main-frame flag, is ignored: a sub-frame that goes to one of the
// two special addresses ends the sign-in too.
bool SignInWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool)
{
    // The engine asks again for each server redirect of a navigation under way.
    if (type == NavigationTypeRedirect)
        CORVANE_LOG(QStringLiteral("***Start provisional navigation : ") + loggable(url), LogLevel::Debug, kTag);
    CORVANE_LOG(QStringLiteral("Begin decidePolicyFor-navigationAction"), LogLevel::Info, kTag);
    CORVANE_LOG(QStringLiteral("**Navigation Request URL: ") + loggable(url), LogLevel::Info, kTag);
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty()) {
        logSchemeMismatch(scheme);
        logEnd();
        return true;
    }
    if (scheme == QLatin1String(WebEngineEnvironment::callbackScheme)) {
        CORVANE_LOG(QStringLiteral("urlScheme - ") + scheme, LogLevel::Debug, kTag);
        CORVANE_LOG(QStringLiteral("Opening app URL"), LogLevel::Debug, kTag);
        // The whole address goes on, query included, in its percent-encoded form.
        UrlChannel::open(url.toString(QUrl::FullyEncoded));
        emit callbackHandedOver();
        CORVANE_LOG(QStringLiteral("End decidePolicyFor-navigationAction (CANCEL)"), LogLevel::Debug, kTag);
        return false;
    }
    // Ordinary https pages leave here, so a mismatch entry in the log is normal and no error. Only
    // plain http goes on to the loopback test.
    if (scheme != QLatin1String("http")) {
        logSchemeMismatch(scheme);
        logEnd();
        return true;
    }
    // Every navigation to the redirect address ends the sign-in here, also one
    // that carries only the server's error: nothing serves that address.
    if (isLoopbackRedirect(url)) {
        captureRedirect(url);
        return false;
    }
    logEnd();
    return true;
}

void SignInWebPage::captureRedirect(const QUrl& url)
{
    const QMap<QString, QString> parameters = redirectParameters(url);
    CORVANE_LOG(QStringLiteral("Opening app URL - ") + loggable(url), LogLevel::Debug, kTag);
    CORVANE_LOG(QStringLiteral("URL schema - ") + LoginManager::loopbackRedirect + QStringLiteral(". Dumping url - ") +
                    loggable(url),
                LogLevel::Debug, kCaptureTag);
    CORVANE_LOG(QStringLiteral("**Get OAuth2Token..."), LogLevel::Info, kCaptureTag);
    // A redirect that does not carry the state of this sign-in was not started
    // by it: another page may have forged it, so nothing of it is taken.
    const QString token = m_loginManager->takeSignInRedirect(parameters);
    // Only whether a token came is logged, not its value.
    CORVANE_LOG(QStringLiteral("**Found OAuth2Token - [") + (token.isEmpty() ? QStringLiteral("NO") : QStringLiteral("YES")) +
                    QStringLiteral("].Resetting login window state..."),
                LogLevel::Info, kCaptureTag);
    // The state is reset with or without a token, and before the signal, so directly connected
    // slots run after the reset.
    NotificationController::setloginWindowState(QStringLiteral("0"));
    emit redirectCaptured(!token.isEmpty());
}
