#include "Session/Global.h"

#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Platform/FileLock.h"
#include "Platform/PrivateFolder.h"
#include "Platform/ProgramIdentity.h"
#include "Session/ApiHelper.h"
#include "Session/CorvaneConfiguration.h"
#include "Session/SignInLocks.h"
#include "Session/SignInPorts.h"

#include <cmath>

namespace {

const QString kTag = QStringLiteral("CRE:GBL");
const QString kLoginTag = QStringLiteral("LM");
const QString kWatcherBundleIdentifier = QStringLiteral("com.corvane.useractionwatcher");
const QString kHelperBundleIdentifier = QStringLiteral("com.Corvane.Corvane-Vell-Helper");

bool sameIdentifier(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The watcher and the helper program cannot show a sign-in window: the agent signs in for them.
bool signsInThroughAgent(const QString& bundleIdentifier)
{
    return sameIdentifier(bundleIdentifier, kWatcherBundleIdentifier) ||
           sameIdentifier(bundleIdentifier, kHelperBundleIdentifier);
}

// Whole non-negative seconds.
long long wholeSeconds(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(seconds) : 0;
}

// The agent's answer under the watcher's key, none while it is still pending.
std::optional<Global::ModalResponse> agentAnswer(const SignInRecords& records)
{
    switch (records.getUserActionWatcherAuthorizationInfo()) {
    case 1:
        return Global::ModalResponseOK;
    case -1:
        return Global::ModalResponseStop;
    default:
        return std::nullopt;
    }
}

// The agent writes its answer under the watcher's key; a stale one must not count.
void awaitAgentAnswer(const SignInRecords& records)
{
    records.removeAuthorizationInfo();
    records.setAuthorizationInfo(0, SignInRecords::userActionWatcherAuthorizationKey);
}

// The agent's answer decides: only its reported success signs in; a time-out
// with the answer still pending does not.
Global::ModalResponse signInThroughAgent(const SignInRecords& records, const QString& bundleIdentifier)
{
    awaitAgentAnswer(records);
    records.notifyAgentforLoginView(bundleIdentifier);
    Global::waitforUAWAuthorization();
    const std::optional<Global::ModalResponse> answer = agentAnswer(records);
    records.removeAuthorizationInfo();
    return answer.value_or(Global::ModalResponseCancel);
}

Global::ModalResponse runBrowserSignIn(const SignInRecords& records, const SignInWindows* windows,
                                       Global::ModalResponse result)
{
    CORVANE_LOG(QStringLiteral("##Enabled WebBrowser Authentication.   Opening Google Chrome Browser..."),
                LogLevel::Info, kTag);
    records.setloginWindowState(QStringLiteral("1"));
    records.removeAuthorizationInfo();
    records.setAuthorizationInfo(0, SignInRecords::authorizationKey);
    if (const std::optional<long long> response = windows ? windows->runWebLoginWindow() : std::nullopt) {
        CORVANE_LOG(QStringLiteral("WebLoginWindow"), LogLevel::Info, kTag);
        result = *response;
        Global::waitforAuthorization(result);
        // Outside the agent the sign-in counts only once the token exchange was
        // granted. A refused or failed one was told to the user by the program
        // that took the browser's return: it ends the operation quietly, as a
        // refusal in the embedded window does; only a wait that ran out is left
        // for the caller to report.
        if (result == Global::ModalResponseOK && !Global::isCorvaneAgent() && records.getAuthoriizationInfo() != 1)
            result = records.isAuthorizationDenied() ? Global::ModalResponseStop : Global::ModalResponseCancel;
    }
    records.setloginWindowState(QStringLiteral("0"));
    // The agent takes its own browser's callback after the window has closed:
    // until then its sign-in stays pending, with the state and verifier it
    // handed over.
    if (!(Global::isCorvaneAgent() && result == Global::ModalResponseOK))
        records.removeAuthorizationInfo();
    return result;
}

Global::ModalResponse runEmbeddedSignIn(const SignInRecords& records, const SignInWindows* windows,
                                        Global::ModalResponse result)
{
    records.setloginWindowState(QStringLiteral("1"));
    if (const std::optional<long long> response = windows ? windows->runCommonLoginWindow() : std::nullopt) {
        CORVANE_LOG(QStringLiteral("commonLoginWindow"), LogLevel::Info, kTag);
        result = *response;
    }
    records.setloginWindowState(QStringLiteral("0"));
    return result;
}

// ---- One sign-in window of a program at a time ----
// Two links that both need a sign-in would each bring up a window, and
// signing in through one would leave the other asking. The process whose
// window is up holds the program's sign-in lock; another process of the
// program waits for it and goes on with the session that window brought.

constexpr std::chrono::milliseconds kTurnPollInterval{250};

// Set while this process runs a sign-in window (main thread only).
bool g_signInWindowUp = false;

QString signInLockPath()
{
    const QString folder = PrivateFolder::ensure();
    return folder.isEmpty() ? QString()
                            : folder + u'/' + ProgramIdentity::bundleIdentifier().toLower() + SignInLocks::windowFileSuffix;
}

struct SignInTurn {
    std::unique_ptr<FileLock> lock;
    // Another window of the program was up, and the session may have changed meanwhile.
    bool waited = false;
    bool taken = false;
};

// The program's turn to show a sign-in window: at once, or once the window of
// another of its processes has gone, within the login time-out. A program
// without its private folder shows its window as it always did.
SignInTurn takeSignInTurn()
{
    SignInTurn turn;
    const QString path = signInLockPath();
    if (path.isEmpty() || (turn.lock = FileLock::tryToTake(path))) {
        turn.taken = true;
        return turn;
    }
    CORVANE_LOG(QStringLiteral("Another sign-in window of this program is open; waiting for it to close"),
                LogLevel::Info, kTag);
    turn.waited = true;
    const auto clock = SignInClock::installed();
    const SignInClock::TimePoint deadline =
        clock->now() + std::chrono::seconds(wholeSeconds(Global::Config().LoginTimeOutInterval()));
    while (!(turn.lock = FileLock::tryToTake(path))) {
        if (clock->now() >= deadline) {
            CORVANE_LOG(QStringLiteral("The other sign-in window stayed open past the login time-out"),
                        LogLevel::Warning, kTag);
            return turn;
        }
        clock->sleepUntil(clock->now() + kTurnPollInterval);
    }
    turn.taken = true;
    return turn;
}

enum class Renewal { First, AlreadyTried };

// The window of this process, once it has the program's turn; what the
// other window brought when the turn came after it.
Global::ModalResponse runSignInWindow(Global::ModalResponse result)
{
    const auto records = SignInRecords::installed();
    if (!records)
        return result;
    if (g_signInWindowUp) {
        // Waiting here would wait on the window that this very call sits in.
        CORVANE_LOG(QStringLiteral("A sign-in window of this process is already open"), LogLevel::Warning, kTag);
        return Global::ModalResponseCancel;
    }
    const QString tokenBefore = Global::SAMLToken();
    const SignInTurn turn = takeSignInTurn();
    if (!turn.taken)
        return Global::ModalResponseCancel;
    if (turn.waited) {
        Global::GetUserCredentials();
        if (!Global::SAMLToken().isEmpty() && Global::SAMLToken() != tokenBefore) {
            CORVANE_LOG(QStringLiteral("Signed in through the other sign-in window"), LogLevel::Info, kTag);
            return Global::ModalResponseOK;
        }
    }
    g_signInWindowUp = true;
    const auto windows = SignInWindows::installed();
    result = Global::Config().ChromeBrowserAuthentication() ? runBrowserSignIn(*records, windows.get(), result)
                                                            : runEmbeddedSignIn(*records, windows.get(), result);
    g_signInWindowUp = false;
    return result;
}

Global::ModalResponse samlLogin(Renewal renewal)
{
    CORVANE_LOG(QStringLiteral("**Begin showSAMLLogin"), LogLevel::Info, kTag);
    Global::ModalResponse result = Global::ModalResponseCancel;
    if (renewal == Renewal::First) {
        result = Global::refreshInvalidAccessToken();
        if (result == Global::ModalResponseOK) {
            CORVANE_LOG(QStringLiteral("***RENEWED Access Token"), LogLevel::Debug, kLoginTag);
            return Global::ModalResponseOK;
        }
    }
    result = runSignInWindow(result);
    CORVANE_LOG(QStringLiteral("**End showSAMLLogin"), LogLevel::Info, kTag);
    return result;
}

void reportLoginTimeout(const QString& bundleID)
{
    const QString name = ProgramIdentity::bundleName();
    const QString message = name.isEmpty() ? Constants::loginTimeOutErrorMessage()
                                           : name + QStringLiteral(".app - ") + Constants::loginTimeOutErrorMessage();
    if (sameIdentifier(bundleID, kWatcherBundleIdentifier)) {
        ApiHelper().showDetailedNotificationAlert(
            false, QStringLiteral("Login timeout error"),
            QStringLiteral("Unable to complete login process due to delay in prelogin response."));
        return;
    }
    CorvaneAlert::showWarningMessage(message, QString(), AlertStyle::Critical);
}

}  // namespace

Global::ModalResponse Global::showLoginDialog()
{
    CORVANE_LOG(QStringLiteral("Begin showLoginDialog"), LogLevel::Debug, kLoginTag);
    if (refreshInvalidAccessToken() == ModalResponseOK) {
        CORVANE_LOG(QStringLiteral("***RENEWED Access Token"), LogLevel::Debug, kLoginTag);
        return ModalResponseOK;
    }
    const QString bundleIdentifier = ProgramIdentity::bundleIdentifier();
    ModalResponse result = ModalResponseCancel;
    if (signsInThroughAgent(bundleIdentifier)) {
        if (const auto records = SignInRecords::installed())
            result = signInThroughAgent(*records, bundleIdentifier);
    } else {
        // The renewal has just failed; a second try would only make the window wait for it again.
        result = samlLogin(Renewal::AlreadyTried);
    }
    GetUserCredentials();
    CORVANE_LOG(QStringLiteral("End showLoginDialog"), LogLevel::Debug, kLoginTag);
    return result;
}

Global::ModalResponse Global::showSAMLLogin()
{
    return samlLogin(Renewal::First);
}

Global::ModalResponse Global::runloginLoop(const QString& bundleID)
{
    CORVANE_LOG(QStringLiteral("Begin runloginLoop"), LogLevel::Info, kTag);
    const auto clock = SignInClock::installed();
    const auto records = SignInRecords::installed();
    if (records)
        awaitAgentAnswer(*records);
    const SignInClock::TimePoint start = clock->now();
    CORVANE_LOG(QStringLiteral("Waiting for login to complete..."), LogLevel::Debug, kTag);
    clock->sleepUntil(start + std::chrono::seconds(2));
    ModalResponse result = ModalResponseCancel;
    for (;;) {
        bool visible = false;
        if (records) {
            records->notifyAgentforLoginView(bundleID);
            visible = records->getloginWindowState();
        }
        CORVANE_LOG(QStringLiteral("Checking login Screen Visible or not: %1.")
                        .arg(visible ? QStringLiteral("true") : QStringLiteral("false")),
                    LogLevel::Debug, kTag);
        clock->sleepUntil(clock->now() + std::chrono::seconds(1));
        const long long elapsed = std::chrono::duration_cast<std::chrono::seconds>(clock->now() - start).count();
        CORVANE_LOG(QStringLiteral("Waiting for login to complete...Elapsed time - [%1] seconds").arg(elapsed),
                    LogLevel::Debug, kTag);
        const long long limit = wholeSeconds(Config().LoginTimeOutInterval());
        if (elapsed >= limit) {
            CORVANE_LOG(QStringLiteral("**Login timeout expired. [%1] >= [%2] Quitting login wait.")
                            .arg(elapsed)
                            .arg(limit),
                        LogLevel::Debug, kTag);
            CORVANE_LOG(QStringLiteral("Login timed out. Show timeout warning message to end user and continue."),
                        LogLevel::Debug, kTag);
            reportLoginTimeout(bundleID);
            break;
        }
        if (!records)
            break;
        // A window that is gone says nothing by itself: it may never have been
        // shown, or been cancelled. Only the agent's answer decides.
        if (const std::optional<ModalResponse> answer = agentAnswer(*records); !visible && answer) {
            result = *answer;
            break;
        }
    }
    if (records)
        records->removeAuthorizationInfo();
    CORVANE_LOG(QStringLiteral("End runloginLoop"), LogLevel::Info, kTag);
    return result;
}

Global::NTLMLoginAnswer Global::showNTLMLogin(const QString& host, const QString& port)
{
    const auto windows = SignInWindows::installed();
    const std::optional<NTLMWindowAnswer> answer = windows ? windows->runNTLMLoginWindow(host, port) : std::nullopt;
    if (!answer)
        return {};
    if (!answer->logIn)
        return {answer->response, false, QString(), QString()};
    // Blanks around a user name are typing slips; a password is taken as typed.
    return {answer->response, true, answer->userName.trimmed(), answer->password};
}
