/*
 * Keeps the state of a browser sign-in in the app group's suite, where the programs taking part
 * can reach it. Each operation opens the suite anew and caches nothing, so a value written by
 * another process is found at the next call. Readers turn a missing entry into -1 or the empty
 * text instead of reporting an error. Removing an entry is a separate step from reading it, so a
 * value stays until a caller removes it.
 */
#include "Messaging/NotificationController.h"

#include "Platform/UserDefaults.h"
#include "Session/Global.h"
#include "Session/SignInPorts.h"

#include <limits>
#include <optional>

namespace {

const char* kTag = "CRE:NTC";

const QString& kAuthorization = SignInRecords::authorizationKey;
const QString& kUserActionWatcherAuthorization = SignInRecords::userActionWatcherAuthorizationKey;
// References rather than copies: binding one does not read the string, so it does not matter
// whether the header's constants are constructed yet.
const QString& kVerifier = NotificationController::verifierKey;
const QString& kAppID = NotificationController::appIDKey;
const QString& kState = NotificationController::stateKey;

UserDefaults appGroupSuite()
{
    return UserDefaults(NotificationController::appGroupID);
}

// Only an integer that fits 32 bits counts; anything else is "no answer yet".
std::int32_t authorizationState(const QString& key)
{
    // Read as 64 bits and checked before narrowing: 2147483648, one above the largest 32-bit
    // value, gives -1 instead of wrapping to a negative state.
    const std::optional<qint64> value = appGroupSuite().integer(key);
    if (!value || *value < std::numeric_limits<std::int32_t>::min() || *value > std::numeric_limits<std::int32_t>::max())
        return -1;
    return std::int32_t(*value);
}

}  // namespace

// Every write reaches the suite's file before the call returns, so a program
// polling from another process sees it at its next read.
void NotificationController::setAuthorizationInfo(const QVariant& value, const QString& key)
{
    CORVANE_LOG(QStringLiteral("**Begin setAuthorizationInfo"), LogLevel::Info, kTag);
    // Only the key is logged, since the verifier is among the values of this suite. Nothing is
    // returned, so a failed write shows only as a missing "Saved" line between Begin and End.
    if (appGroupSuite().setValue(key, value))
        CORVANE_LOG(QStringLiteral("Saved AuthorizationInfo successfully - [") + key + QLatin1Char(']'), LogLevel::Info,
                    kTag);
    CORVANE_LOG(QStringLiteral("**End setAuthorizationInfo"), LogLevel::Info, kTag);
}

void NotificationController::removeAuthorizationInfo()
{
    CORVANE_LOG(QStringLiteral("**Begin removeAuthorizationInfo"), LogLevel::Info, kTag);
    // One opened suite serves all four removals. If it did not open, nothing is removed and only
    // the Begin and End lines appear.
    UserDefaults suite = appGroupSuite();
    if (suite.isOpen()) {
        for (const QString& key : {kAuthorization, kVerifier, kAppID, kState})
            suite.removeObject(key);
        CORVANE_LOG(QStringLiteral("Remove AuthorizationInfo successfully"), LogLevel::Info, kTag);
    }
    CORVANE_LOG(QStringLiteral("**End removeAuthorizationInfo"), LogLevel::Info, kTag);
}

std::int32_t NotificationController::getAuthoriizationInfo()
{
    return authorizationState(kAuthorization);
}

bool NotificationController::isAuthorizationDenied()
{
    // Compares the optional itself: an empty one never equals -1, so a missing key gives false
    // here although getAuthoriizationInfo() returns -1 for it.
    return appGroupSuite().integer(kAuthorization) == -1;
}

std::int32_t NotificationController::getUserActionWatcherAuthorizationInfo()
{
    // Same reading under a different key, which removeAuthorizationInfo() leaves in place; an old
    // answer can therefore still be found after that call.
    return authorizationState(kUserActionWatcherAuthorization);
}

QString NotificationController::getLoginIntiatedBundleIdentifier()
{
    CORVANE_LOG(QStringLiteral("**Begin getLoginIntiatedBundleIdentifier"), LogLevel::Info, kTag);
    const std::optional<QString> appID = appGroupSuite().string(kAppID);
    if (appID)
        CORVANE_LOG(QStringLiteral("Login intiated by App: ") + *appID, LogLevel::Info, kTag);
    CORVANE_LOG(QStringLiteral("**End getLoginIntiatedBundleIdentifier"), LogLevel::Info, kTag);
    return appID.value_or(QString());
}

QString NotificationController::getVerifier()
{
    CORVANE_LOG(QStringLiteral("**Begin getVerifier"), LogLevel::Debug, kTag);
    // Logs only that a verifier exists, not its text. The entry stays stored until
    // removeVerifier() or removeAuthorizationInfo() is called.
    const std::optional<QString> verifier = appGroupSuite().string(kVerifier);
    if (verifier)
        CORVANE_LOG(QStringLiteral("A verifier is stored"), LogLevel::Debug, kTag);
    CORVANE_LOG(QStringLiteral("**End getVerifier"), LogLevel::Debug, kTag);
    return verifier.value_or(QString());
}

void NotificationController::removeVerifier()
{
    CORVANE_LOG(QStringLiteral("**Begin removeVerifier"), LogLevel::Info, kTag);
    UserDefaults suite = appGroupSuite();
    if (suite.isOpen()) {
        suite.removeObject(kVerifier);
        CORVANE_LOG(QStringLiteral("Remove Verifier successfully"), LogLevel::Info, kTag);
    }
    CORVANE_LOG(QStringLiteral("**End removeVerifier"), LogLevel::Info, kTag);
}

QString NotificationController::getSignInState()
{
    // A missing state and a stored empty text look the same to the caller, so an empty answer must
    // not be taken as a match for a callback.
    return appGroupSuite().string(kState).value_or(QString());
}

// Takes away the state alone; the authorization answer, the verifier and the app's entry remain
// readable.
void NotificationController::removeSignInState()
{
    UserDefaults suite = appGroupSuite();
    if (suite.isOpen())
        suite.removeObject(kState);
}
