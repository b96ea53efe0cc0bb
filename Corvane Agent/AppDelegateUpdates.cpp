// The automatic update check: at start-up the agent hands its updater the feed
// and the interval of the configuration, and checks in the background unless
// the configuration disables updates.
#include "AppDelegate.h"

#include "PreferencesSettings.h"
#include "Updater.h"

#include "Session/Global.h"

#include <QUrl>

namespace {

const QString kAppTag = QStringLiteral("MENULET:APP");
const QString kUpdateTag = QStringLiteral("MENULET:APP:GLINT");

}  // namespace

void AppDelegate::configureForAutoupdate()
{
    // With the check box off, an empty feed or a feed without a scheme, the updater is left
    // unconfigured, and just the begin, searching and end lines are logged.
    CORVANE_LOG(QStringLiteral("****Begin configureForAutoupdate"), LogLevel::Info, kAppTag);
    const AutoupdateConfiguration configuration = Global::getDefaultAutoupdateConfiguration();
    const bool checkBoxOn = PreferencesSettings::autoupdateCheckBoxState();
    CORVANE_LOG(QStringLiteral("Searching auto-update settings..."), LogLevel::Info, kAppTag);
    // Strict mode makes a malformed address invalid instead of repairing it. A relative one such
    // as "updates/feed.xml" would still be valid, which is why the scheme is tested as well.
    const QUrl feed(configuration.defaultFeedUrl, QUrl::StrictMode);
    if (!configuration.defaultFeedUrl.isEmpty() && checkBoxOn && feed.isValid() && !feed.scheme().isEmpty()) {
        Updater& updater = Updater::shared();
        updater.configure(feed, configuration);
        updater.setDelegate(&m_mainQueue, kUpdateTag, QStringLiteral("MENULET"));
        // Any user name and password in the feed address are stripped before it reaches the log.
        CORVANE_LOG(QStringLiteral("Auto-update server - ") + feed.toString(QUrl::RemoveUserInfo) + ' ',
                    LogLevel::Debug, kAppTag);
        CORVANE_LOG(QStringLiteral("Checking AutoUpdates disabled or not"), LogLevel::Info, kAppTag);
        // Disabling updates leaves out just this check; by now the updater already has its feed
        // and delegate.
        if (!configuration.disableAutoUpdate) {
            CORVANE_LOG(QStringLiteral("Check for Updates in Background"), LogLevel::Info, kAppTag);
            updater.checkForUpdatesInBackground();
        }
    }
    CORVANE_LOG(QStringLiteral("****End configureForAutoupdate"), LogLevel::Info, kAppTag);
}
