// The quit protocol: the first request to end is put off until the local
// servers are stopped; the last clean-up ends the session it leaves behind.
#include "AppDelegate.h"

#include "Messaging/NotificationController.h"
#include "Platform/SessionActivation.h"
#include "Platform/DistributedNotifications.h"
#include "Session/ApiHelper.h"
#include "Session/Global.h"

namespace {

const QString kLogoutTag = QStringLiteral("MENULET:APP:Logout");
const QString kIntegrationApplication = QStringLiteral("Corvane Application Integration");

}  // namespace

ProgramDelegate::TerminateReply AppDelegate::applicationShouldTerminate()
{
    CORVANE_LOG(QStringLiteral("Begin ApplicationShouldTerminate"), LogLevel::Info, kLogoutTag);
    // Whatever is sent from now on finds no agent and starts a new one: this one
    // would answer it and end without acting on it.
    stopReceivingUrls();
    if (m_hasPendingTasks) {
        CORVANE_LOG(QStringLiteral("hasPendingTasks is true"), LogLevel::Info, kLogoutTag);
        QMetaObject::invokeMethod(
            &m_mainQueue, [this] { savePendingTasks(); }, Qt::QueuedConnection);
        CORVANE_LOG(QStringLiteral("Terminate Application Later"), LogLevel::Info, kLogoutTag);
        return TerminateReply::Later;
    }
    CORVANE_LOG(QStringLiteral("Terminate Application Now"), LogLevel::Info, kLogoutTag);
    CORVANE_LOG(QStringLiteral("End ApplicationShouldTerminate"), LogLevel::Info, kLogoutTag);
    return TerminateReply::Now;
}

void AppDelegate::savePendingTasks()
{
    executePendingTasks();
    // Whatever the stops gave: they must not hold the end up.
    finishTermination();
}

void AppDelegate::executePendingTasks()
{
    CORVANE_LOG(QStringLiteral("Begin executePendingTasks"), LogLevel::Info, kLogoutTag);
    if (m_common.stopServers()) {
        CORVANE_LOG(QStringLiteral("Succesfully stopped local https servers"), LogLevel::Info, kLogoutTag);
        m_hasPendingTasks = false;
    } else {
        CORVANE_LOG(QStringLiteral("Unable to stop local https servers"), LogLevel::Warning, kLogoutTag);
        m_hasPendingTasks = true;
    }
    CORVANE_LOG(QStringLiteral("End executePendingTasks"), LogLevel::Info, kLogoutTag);
}

void AppDelegate::applicationWillTerminate()
{
    CORVANE_LOG(QStringLiteral("Begin applicationWillTerminate"), LogLevel::Info, QStringLiteral("MENULET:APP"));
    if (m_secondInstance) {
        CORVANE_LOG(QStringLiteral("2nd instance - Return : applicationWillTerminate"), LogLevel::Warning,
                    QStringLiteral("MENULET:APP"));
        return;
    }
    m_distNotificationCenter.reset();
    m_sessionActivation.reset();
    // Their web views go while the web engine is still there.
    m_uploadDocumentWindowController.reset();
    m_openDocumentWindowController.reset();
    // The browser session outlives the agent only while the integration
    // application still works in it.
    if (Global::TypeOfLogin() == LoginType::SAML && !Global::SAMLToken().isEmpty()) {
        const bool integrationRuns = Global::IsCorvaneAppsRunning(kIntegrationApplication);
        if (Global::TypeOfLogin() == LoginType::SAML) {
            if (integrationRuns) {
                CORVANE_LOG(QStringLiteral("Found '") + kIntegrationApplication + QStringLiteral("' App is running"),
                            LogLevel::Info, QStringLiteral("MENULET:APP"));
            } else {
                CORVANE_LOG(QStringLiteral("No other application running, logout & clear cache"), LogLevel::Info,
                            QStringLiteral("MENULET:APP"));
                Global::setSAMLToken({});
                Global::clear();
            }
        } else {
            Global::setSAMLToken({});
        }
        ApiHelper().resetBadgeCount(true, {}, {}, {});
        NotificationController::removeloginWindowState();
    }
    releaseBadge();
    CORVANE_LOG(QStringLiteral("End applicationWillTerminate"), LogLevel::Info, QStringLiteral("MENULET:APP"));
}
