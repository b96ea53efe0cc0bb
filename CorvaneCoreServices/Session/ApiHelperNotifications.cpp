/*
 * Builds the suite's desktop notices and keeps the badge of failed check-ins in step with them.
 * Each public notice starts from the shared presentation values, gets its texts, and passes
 * through the badge rule before delivery. That rule depends on the running program: one that
 * carries a badge puts the count on the notice and on the installed display, the others ask the
 * agent to refresh its own. The badge can also be set or cleared without any visible text.
 */
#include "Session/ApiHelper.h"

#include "Foundation/Constants.h"
#include "Foundation/Enumerations.h"
#include "Platform/DistributedNotifications.h"
#include "Platform/ProcessRunner.h"
#include "Platform/ProgramIdentity.h"
#include "Platform/UserNotifications.h"
#include "Session/BadgePorts.h"
#include "Session/Global.h"

#include <array>

namespace {

const QString kLaunchTag = QStringLiteral("API");

// Icon names of the desktop's icon theme; the suite installs "corvane-vell".
const QString kIdentityImage = QStringLiteral("corvane-vell");
const QString kSuccessImage = QStringLiteral("emblem-default");
const QString kErrorImage = QStringLiteral("dialog-error");

// These programs have no badge of their own: they ask the agent to refresh its badge instead.
constexpr std::array kProgramsWithoutBadge{"com.corvane.useractionwatcher", "com.corvane.vellmac2"};

const QString kBadgeCount = QStringLiteral("badge-count");

// Works by exclusion: any program not listed above, whatever its identifier, counts as one that
// carries a badge. Letter case does not matter.
bool carriesBadge(const QString& bundleIdentifier)
{
    return std::none_of(kProgramsWithoutBadge.begin(), kProgramsWithoutBadge.end(), [&](const char* identifier) {
        return bundleIdentifier.compare(QLatin1String(identifier), Qt::CaseInsensitive) == 0;
    });
}

QString notificationTitle()
{
    const QString title = Constants::CorvaneTitle();
    const QString server = Global::ServerURL();
    // The server is added only when one is known, so the title never ends in empty brackets.
    return server.isEmpty() ? title : title + " - [" + server + "]";
}

// The presentation values every notice of the suite carries.
UserNotification presented()
{
    UserNotification notification;
    notification.identityImage = kIdentityImage;
    notification.presentation = {{"identity-image-has-border", true},
                                 {"ignores-do-not-disturb", true},
                                 {"lockscreen-only", false},
                                 {"poofs-on-cancel", true}};
    return notification;
}

// In the agent the count goes on the notice; the watcher and the integration
// application have the agent refresh its own badge.
void applyBadgeRule(UserNotification& notification, std::int64_t failedCount)
{
    if (carriesBadge(ProgramIdentity::bundleIdentifier())) {
        notification.presentation.insert(kBadgeCount, qint64(failedCount));
        // The display is optional; without one the count still travels on the notice.
        if (const auto display = BadgeDisplay::installed())
            display->showBadgeCount(failedCount);
        // Leaving here keeps a program with its own badge from also asking the agent for a
        // refresh.
        return;
    }
    // The answer is not used: whether or not the agent could be asked, the notice itself is still
    // delivered.
    if (const auto notifier = AgentBadgeNotifier::installed())
        notifier->notifyAgentforRefreshingBadgeCount();
}

// Takes the notice by value, so the entries added here stay out of the caller's object. The badge
// rule has to run before delivery because it writes into the notice.
void deliverWithBadgeRule(UserNotification notification, bool setsClearable)
{
    // Read once, so the notice and the display show the same number even if the store changes
    // meanwhile.
    const std::int64_t failedCount = FailedFilesCounter::currentCount();
    applyBadgeRule(notification, failedCount);
    // When not asked for, the key is left out altogether and not set to true.
    if (setsClearable)
        notification.presentation.insert("clearable", false);
    UserNotifications::center()->deliver(notification);
}

// Sets the badge to a given count without consulting carriesBadge. An installed display takes the
// count and nothing is posted; otherwise a notice without texts carries it.
void deliverBadge(std::int64_t count)
{
    // A notice without title or text would show as an empty notice on the
    // desktop: where the program shows the badge itself, only the count changes.
    if (const auto display = BadgeDisplay::installed()) {
        display->showBadgeCount(count);
        return;
    }
    UserNotification notification = presented();
    notification.presentation.insert(kBadgeCount, qint64(count));
    notification.presentation.insert("clearable", false);
    UserNotifications::center()->deliver(notification);
}

}  // namespace

// Only announces that the badge should be updated; no count is read or sent here. The result is
// that of posting.
bool ApiHelper::postUpdateBadgeCount()
{
    return DistributedNotifications::post(updateBadgeCountNotificationName,
                                          rawValue(CorvaneNotifications::UpdateBadgeCount));
}

void ApiHelper::showDetailedNotificationAlert(bool success, const QString& action, const QString& msg) const
{
    UserNotification notification = presented();
    notification.title = notificationTitle();
    notification.subtitle = action;
    notification.informativeText = msg;
    // The outcome decides nothing but the picture; texts, sound and badge are the same for success
    // and failure.
    notification.contentImage = success ? kSuccessImage : kErrorImage;
    notification.playsDefaultSound = true;
    notification.identifier = QString::number(notificationIdentifer());
    deliverWithBadgeRule(notification, true);
}

// Has no content image, so the outcome is not needed. The message takes the subtitle's place,
// where showDetailedNotificationAlert puts the action, and the detailed error becomes the text.
void ApiHelper::showDetailedNotificationAlertWithoutIcon(bool /*success*/, const QString& /*action*/,
                                                         const QString& msg, const QString& detailedErrorMsg) const
{
    UserNotification notification = presented();
    notification.title = notificationTitle();
    notification.subtitle = msg;
    notification.informativeText = detailedErrorMsg;
    notification.playsDefaultSound = true;
    notification.identifier = QString::number(notificationIdentifer());
    deliverWithBadgeRule(notification, true);
}

// The simpler notice: a fixed title without the server, no identifier, no picture and no
// "clearable" entry. It still follows the badge rule.
void ApiHelper::showNotificationMessage(const QString& action, const QString& msg) const
{
    UserNotification notification = presented();
    notification.title = QStringLiteral("Corvane Vell");
    notification.subtitle = action;
    notification.informativeText = msg;
    notification.playsDefaultSound = true;
    deliverWithBadgeRule(notification, false);
}

void ApiHelper::setBadgeCount() const
{
    deliverBadge(FailedFilesCounter::currentCount());
}

void ApiHelper::resetBadgeCount(bool /*success*/, const QString& /*action*/, const QString& /*msg*/,
                                const QString& /*detailedErrorMsg*/) const
{
    // Shows 0 but leaves the counter alone: with three failed check-ins still stored, the next
    // setBadgeCount shows 3 again.
    deliverBadge(0);
}

void ApiHelper::openZuvEruviroApp(const QString& appPath) const
{
    CORVANE_LOG(QStringLiteral("Begin openZuvEruviroApp"), LogLevel::Info, kLaunchTag);
    // Tells only whether the program could be started, not how it fares afterwards. The result is
    // known at once, so the completion lines are logged within this same call.
    const bool launched = ProcessRunner::startDetached(appPath, {}).has_value();
    CORVANE_LOG(QStringLiteral("End openZuvEruviroApp"), LogLevel::Info, kLaunchTag);
    CORVANE_LOG(QStringLiteral("**Begin appCompletionHandler"), LogLevel::Info, kLaunchTag);
    if (launched)
        CORVANE_LOG(QStringLiteral("Application launched SUCCESSFULLY"), LogLevel::Info, kLaunchTag);
    else
        CORVANE_LOG("FAILED to launch application - " + appPath + " could not be started", LogLevel::Error,
                    kLaunchTag);
    CORVANE_LOG(QStringLiteral("**End appCompletionHandler"), LogLevel::Info, kLaunchTag);
}
