#include "Session/Global.h"

#include "Session/CorvaneConfiguration.h"
#include "Session/SignInPorts.h"

#include <functional>

namespace {

const QString kBrowserTag = QStringLiteral("CRE:GBL");
const QString kHandOverTag = QStringLiteral("GBL:AUT");

using WaitStatus = Global::AuthorizationWaitStatus;

QString statusText(WaitStatus status)
{
    return status == WaitStatus::Success ? QStringLiteral("success") : QStringLiteral("timedOut");
}

// Ticks at once and then every two seconds until `answered` holds or the
// login time-out has passed (both end the wait as "success"); the wait itself
// gives up at its cap, also when the login time-out lies beyond it.
WaitStatus pollUntilAnswered(const std::function<bool()>& answered, const std::function<void()>& loginTimedOut)
{
    const auto clock = SignInClock::installed();
    const SignInClock::TimePoint start = clock->now();
    const SignInClock::TimePoint cap = start + Global::AuthorizationWaitCap;
    const std::chrono::duration<double> limit(Global::Config().LoginTimeOutInterval());
    for (SignInClock::TimePoint tick = start;;) {
        if (answered())
            return WaitStatus::Success;
        if (clock->now() - start > limit) {
            loginTimedOut();
            return WaitStatus::Success;
        }
        tick += Global::AuthorizationTick;
        if (tick >= cap) {
            clock->sleepUntil(cap);
            return WaitStatus::TimedOut;
        }
        clock->sleepUntil(tick);
    }
}

// -1 (no answer) while no records are installed.
std::int32_t readRecord(std::int32_t (SignInRecords::*read)() const)
{
    const auto records = SignInRecords::installed();
    return records ? ((*records).*read)() : -1;
}

// One tick of the browser wait: true once the exchange has answered either way.
bool browserSignInAnswered()
{
    const std::int32_t s = readRecord(&SignInRecords::getAuthoriizationInfo);
    CORVANE_LOG(QStringLiteral("***Waiting for Authorization ==> [GRANTED|DENIED] : [%1]").arg(s), LogLevel::Info,
                kBrowserTag);
    if (s == 1) {
        CORVANE_LOG(QStringLiteral("$$Authorization ==> [GRANTED] : [%1]").arg(s), LogLevel::Info, kBrowserTag);
        return true;
    }
    // A refused or failed exchange ends the wait at once; the user is not kept
    // waiting for the login time-out.
    const auto records = SignInRecords::installed();
    if (records && records->isAuthorizationDenied()) {
        CORVANE_LOG(QStringLiteral("$$Authorization ==> [DENIED] : [%1]").arg(s), LogLevel::Warning, kBrowserTag);
        return true;
    }
    return false;
}

}  // namespace

Global::AuthorizationWaitStatus Global::waitforAuthorization(ModalResponse resp)
{
    CORVANE_LOG(QStringLiteral("**Begin waitforAuthorization"), LogLevel::Info, kBrowserTag);
    CORVANE_LOG(QStringLiteral("Opened Google Chrome Browser for authentication. Waiting for user input..."),
                LogLevel::Info, kBrowserTag);
    const bool agent = isCorvaneAgent();
    CORVANE_LOG(QStringLiteral("Checking Authorization - GRANTED or DENIED..."), LogLevel::Info, kBrowserTag);
    WaitStatus status = WaitStatus::Success;
    if (resp == ModalResponseOK && agent) {
        // The agent receives the browser's callback itself: nothing to wait for.
        CORVANE_LOG(QStringLiteral("App is Corvane Agent"), LogLevel::Info, kBrowserTag);
    } else {
        if (resp != ModalResponseOK)
            CORVANE_LOG(QStringLiteral("##User cancelled SignIn screen"), LogLevel::Info, kBrowserTag);
        if (!agent) {
            // After a cancelled window there is nothing to wait for: the wait ends at once.
            CORVANE_LOG(QStringLiteral("Waiting for Authorization Status...[GRANTED|DENIED]"), LogLevel::Info,
                        kBrowserTag);
            if (resp == ModalResponseOK)
                status = pollUntilAnswered(browserSignInAnswered, [] {
                    CORVANE_LOG(QStringLiteral("@@Authorization ==> [TIMED OUT]"), LogLevel::Warning, kBrowserTag);
                });
            CORVANE_LOG(QStringLiteral("**Authorization Wait status: ") + statusText(status), LogLevel::Info, "");
        }
    }
    CORVANE_LOG(QStringLiteral("Authorization completed"), LogLevel::Info, kBrowserTag);
    CORVANE_LOG(QStringLiteral("**End waitforAuthorization"), LogLevel::Info, kBrowserTag);
    return status;
}

Global::AuthorizationWaitStatus Global::waitforUAWAuthorization()
{
    CORVANE_LOG(QStringLiteral("**Begin waitforUserActionWatcherAuthorization"), LogLevel::Info, kHandOverTag);
    const WaitStatus status = pollUntilAnswered(
        [] {
            const std::int32_t s = readRecord(&SignInRecords::getUserActionWatcherAuthorizationInfo);
            CORVANE_LOG(QStringLiteral("***Waiting for Authorization [UAW] ==> [GRANTED|DENIED] : [%1]").arg(s),
                        LogLevel::Info, kHandOverTag);
            if (s != 1 && s != -1)
                return false;
            CORVANE_LOG(QStringLiteral("$$Authorization [UAW] ==> [GRANTED] : [%1]").arg(s), LogLevel::Info,
                        kHandOverTag);
            return true;
        },
        [] {
            CORVANE_LOG(QStringLiteral("@@Authorization [UAW] ==> [TIMED OUT]"), LogLevel::Warning, kHandOverTag);
        });
    CORVANE_LOG(QStringLiteral("**Authorization Wait status: ") + statusText(status), LogLevel::Info, "GBL");
    CORVANE_LOG(QStringLiteral("**End waitforUserActionWatcherAuthorization"), LogLevel::Info, "GBL");
    return status;
}
