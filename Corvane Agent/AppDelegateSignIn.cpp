// Sign-in for the programs that cannot show the sign-in window themselves,
// and the end of a browser sign-in, whose callback the desktop hands the agent.
#include "AppDelegate.h"

#include "Foundation/Constants.h"
#include "Login/LoginManager.h"
#include "Messaging/NotificationController.h"
#include "Platform/NotificationCenter.h"
#include "Platform/ProgramIdentity.h"
#include "Session/ApiHelper.h"
#include "Session/CorvaneConfiguration.h"
#include "Session/Global.h"
#include "Session/SignInPorts.h"
#include "Session/SourceLog.h"

#include <QPointer>
#include <QTimer>

namespace {

const QString kSignInTag = QStringLiteral("VUD:APP:LM");
const QString kOpenTag = QStringLiteral("VUD:URL:OPEN");

void logSignIn(const QString& message, std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, LogLevel::Info, kSignInTag, where);
}

void logOpen(const QString& message, std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, LogLevel::Info, kOpenTag, where);
}

}  // namespace

bool AppDelegate::doLogin()
{
    logSignIn(QStringLiteral("***Begin doLogin"));
    Global::GetUserCredentials();
    const std::shared_ptr<LoginManager> loginManager = LoginManager::shared();
    logSignIn(QStringLiteral("Checking server name - ") + Global::ServerName());
    bool signedIn = false;
    if (Global::ServerName().isEmpty()) {
        const QString baseURL = loginManager->BASE_URL();
        logSignIn(QStringLiteral("Missing server name. BaseURL - ") +
                  (baseURL.isEmpty() ? QStringLiteral("nil") : baseURL));
        logSignIn(QStringLiteral("BASEURL is empty. Show failure notification."));
        ApiHelper().showDetailedNotificationAlertWithoutIcon(false, QString(), Constants::LoginFailed(),
                                                             Constants::ServerConnectionURLFailure());
        // The program that asked must not wait out its time-out to learn it.
        answerSignInRequest(false);
    } else {
        logSignIn(QStringLiteral("Valid server name"));
        // The window that is up answers for this request too: the agent's own
        // at its end, another program's once it has gone.
        if (NotificationController::getloginWindowState()) {
            logSignIn(QStringLiteral("***SAMLLogin View currently prompted. Skipping further login prompts."));
            activateIgnoringOtherApps();
            if (!NotificationController::isloginWindowOfThisProcess())
                answerOnceTheOtherWindowHasGone();
            return false;
        }
        activateIgnoringOtherApps();
        if (Global::showSAMLLogin() != Global::ModalResponseOK) {
            answerSignInRequest(false);
        } else if (browserSignInPendingHere()) {
            // The window only opened the browser: the sign-in ends with its callback.
            logSignIn(QStringLiteral("***SAMLLogin continues in the browser."));
            m_signInRequestAwaitsBrowser = true;
        } else {
            logSignIn(QStringLiteral("***SAMLLogin success."));
            answerSignInRequest(true);
            signedIn = true;
        }
    }
    logSignIn(QStringLiteral("***End doLogin"));
    return signedIn;
}

void AppDelegate::answerSignInRequest(bool signedIn)
{
    NotificationController::setAuthorizationInfo(signedIn ? 1 : -1, SignInRecords::userActionWatcherAuthorizationKey);
}

void AppDelegate::answerOnceTheOtherWindowHasGone()
{
    if (m_otherSignInWindowFollowed)
        return;
    logSignIn(QStringLiteral("The sign-in window is another program's; its outcome answers this request"));
    auto* poll = new QTimer(&m_mainQueue);
    poll->setInterval(kOtherSignInWindowPoll);
    m_otherSignInWindowFollowed = true;
    Global::GetUserCredentials();
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, tokenBefore = Global::SAMLToken()] {
        // Gone also when its program ended without closing it.
        if (NotificationController::getloginWindowState())
            return;
        poll->deleteLater();
        m_otherSignInWindowFollowed = false;
        Global::GetUserCredentials();
        const bool signedIn = !Global::SAMLToken().isEmpty() && Global::SAMLToken() != tokenBefore;
        logSignIn(signedIn ? QStringLiteral("Signed in through the other program's sign-in window")
                           : QStringLiteral("The other program's sign-in window brought no sign-in"));
        answerSignInRequest(signedIn);
    });
    poll->start();
}

bool AppDelegate::browserSignInPendingHere()
{
    return NotificationController::getAuthoriizationInfo() == 0 &&
           NotificationController::getLoginIntiatedBundleIdentifier().compare(ProgramIdentity::bundleIdentifier(),
                                                                               Qt::CaseInsensitive) == 0;
}

void AppDelegate::activateIgnoringOtherApps() const
{
    if (m_windows)
        m_windows->activateIgnoringOtherApps();
}

AppDelegate::BrowserCallback AppDelegate::takeBrowserCallback(const QUrl& url)
{
    // The login manager takes a callback only at the configured address, while
    // a browser sign-in is pending ("Authorization" 0) and with its state, and
    // then reports 1 or -1 there; anything else it ignores.
    const bool pending = NotificationController::getAuthoriizationInfo() == 0;
    const bool signedIn = LoginManager::shared()->takeBrowserCallback(url);
    if (signedIn)
        return BrowserCallback::SignedIn;
    return pending && NotificationController::getAuthoriizationInfo() != 0 ? BrowserCallback::NotSignedIn
                                                                          : BrowserCallback::Ignored;
}

void AppDelegate::completeBrowserSignIn(const QUrl& url, const QMap<QString, QString>& params)
{
    const bool tokensInFragment = params.isEmpty();
    logOpen(tokensInFragment ? QStringLiteral("**Find AccessToken...") : QStringLiteral("**Get OAuth2Token..."));
    const BrowserCallback callback = takeBrowserCallback(url);
    // A forged or stale callback changes nothing, the window state included.
    if (callback == BrowserCallback::Ignored)
        return;
    endBrowserSignIn(callback == BrowserCallback::SignedIn, tokensInFragment);
}

void AppDelegate::watchLoopbackSignIns()
{
    // The listener takes the callback on its own thread; what follows is the main thread's.
    m_loopbackSignInObserver = NotificationCenter::defaultCenter().addObserver(
        LoginManager::browserSignInEndedNotification,
        [this, queue = QPointer<QObject>(&m_mainQueue)](const QVariantMap& userInfo) {
            const bool signedIn = userInfo.value(QStringLiteral("signedIn")).toBool();
            QMetaObject::invokeMethod(queue, [this, signedIn] { endBrowserSignIn(signedIn, false); },
                                      Qt::QueuedConnection);
        });
}

void AppDelegate::endBrowserSignIn(bool signedIn, bool tokensInFragment)
{
    if (m_signInRequestAwaitsBrowser) {
        m_signInRequestAwaitsBrowser = false;
        answerSignInRequest(signedIn);
    }
    if (tokensInFragment && !signedIn) {
        logOpen(QStringLiteral("**Not found - AccessToken..."));
        return;
    }
    logOpen(tokensInFragment ? QStringLiteral("**Found AccessToken. Resetting login window state...")
                             : QStringLiteral("**Found OAuth2Token - [") +
                                   (signedIn ? QStringLiteral("YES") : QStringLiteral("NO")) +
                                   QStringLiteral("].Resetting login window state..."));
    NotificationController::setloginWindowState(QStringLiteral("0"));
    if (!Global::Config().ChromeBrowserAuthentication())
        return;
    StatusMenu* menu = MenuBarController();
    // A refused sign-in ends the menu's action, as it does in the embedded
    // window: the user has been told why, and the action would only ask for
    // another sign-in.
    if (!signedIn) {
        logOpen(QStringLiteral("**Dropping action - ") + (menu ? caseName(menu->userAction()) : QStringLiteral("nil")));
        if (menu)
            menu->setUserAction(MacMenuItem::None);
        return;
    }
    logOpen(QStringLiteral("**Performing action - ") + (menu ? caseName(menu->userAction()) : QStringLiteral("nil")));
    if (menu)
        menu->performAction();
}

void AppDelegate::requestSignIn(bool openWebClient)
{
    if (openWebClient) {
        logOpen(QStringLiteral("Params contains OpenVell useraction "));
        if (StatusMenu* menu = MenuBarController()) {
            logOpen(QStringLiteral("Setting corresponding user action into AppDelegate "));
            menu->setUserAction(MacMenuItem::OpenCorvaneVell);
        }
    }
    doLogin();
}
