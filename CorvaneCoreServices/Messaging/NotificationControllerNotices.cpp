/*
 * Tells other programs about documents, sign-in and badge counts by opening URLs whose query
 * carries the message. Each notice is built by noticeURL, then logged and passed on by openNotice,
 * and the answer of UrlChannel::open travels back to the caller as a bool. openCustomApp sits on
 * top of openCustomOpenURLScheme: it can hold the notice back for component tests, and it turns a
 * failure into a log line and an alert. Nothing is kept between calls.
 */
#include "Messaging/NotificationController.h"

#include "AutomationSwitches/Automation.h"
#include "Foundation/Enumerations.h"
#include "Platform/TimingMarks.h"
#include "Platform/UrlChannel.h"
#include "Session/ApiHelper.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

#include <QFileInfo>
#include <QUrl>

namespace {

const QString kTag = QStringLiteral("CRE:NTC");
const QString kWebShellIdentifier = QStringLiteral("com.Corvane.Corvane-Vell-2");

// Unreserved characters and the few that a query may hold as they are; every
// other byte, the item delimiters "&", "=", "+" and "#" above all, is encoded.
QString encoded(const QString& component)
{
    // The encoded form is pure ASCII, so fromLatin1 loses nothing: "/tmp/a b&c" becomes
    // "/tmp/a%20b%26c", the slashes staying because of the exclude list.
    return QString::fromLatin1(QUrl::toPercentEncoding(component, "/:@"));
}

// The default argument is evaluated where trace is called, so the log entry carries the caller's
// place instead of this line.
void trace(const char* operation, const char* phase, std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(QStringLiteral("%1 %2").arg(QLatin1String(phase), QLatin1String(operation)), LogLevel::Info,
                       kTag, where);
}

// Logs the URL with `prefix` at `level` and hands it to the program that registered its scheme.
bool openNotice(const QString& url, const QString& prefix, LogLevel level)
{
    CORVANE_LOG(prefix + url, level, kTag);
    return UrlChannel::open(url);
}

QList<NotificationController::QueryItem> openItems(const QString& fileName, qint32 processID)
{
    return {{"filename", fileName}, {"processid", QString::number(processID)}};
}

}  // namespace

// The base goes in as it is, so it must not bring a query of its own. Items keep their order: a
// base "x:" with filename "a b" and processid 7 gives "x:?filename=a%20b&processid=7". An empty
// list still leaves the "?" at the end.
QString NotificationController::noticeURL(const QString& base, const QList<QueryItem>& items)
{
    QStringList query;
    for (const QueryItem& item : items)
        query << encoded(item.name) + "=" + encoded(item.value);
    return base + "?" + query.join('&');
}

bool NotificationController::notifyAgentforRefreshingBadgeCount()
{
    trace("notifyAgentforRefreshingBadgeCount", "Begin");
    const bool taken = openNotice(noticeURL(corvaneURLScheme, {{"update_badgecount", "true"}}),
                                  QStringLiteral("**customURL - "), LogLevel::Info);
    trace("notifyAgentforRefreshingBadgeCount", "End");
    return taken;
}

bool NotificationController::notifyAgentforLoginView(const QString& bundleID)
{
    trace("notifyAgentforLoginView", "Begin");
    QList<QueryItem> items{{"login", "saml"}};
    // Letter case is ignored. For a match the query becomes "login=saml&useraction=openvell"; any
    // other identifier, the empty one too, sends "login=saml" alone.
    if (bundleID.compare(kWebShellIdentifier, Qt::CaseInsensitive) == 0)
        items.append(QueryItem{"useraction", "openvell"});
    const bool taken = openNotice(noticeURL(corvaneURLScheme, items), QStringLiteral("**customURL - "), LogLevel::Info);
    trace("notifyAgentforLoginView", "End");
    return taken;
}

bool NotificationController::openCustomOpenURLScheme(const QString& customURLScheme, const QString& fileName,
                                                     qint32 processID)
{
    trace("openCustomOpenURLScheme", "Begin");
    const bool taken = openNotice(noticeURL(customURLScheme, openItems(fileName, processID)),
                                  QStringLiteral("**customOpenURL - "), LogLevel::Debug);
    trace("openCustomOpenURLScheme", "End");
    return taken;
}

// Differs from openCustomOpenURLScheme just in what it logs: this one writes its URL at Info, that
// one at Debug with another prefix.
bool NotificationController::openCustomURLScheme(const QString& customURLScheme, const QString& fileName,
                                                 qint32 processID)
{
    trace("openCustomURLScheme", "Begin");
    const bool taken = openNotice(noticeURL(customURLScheme, openItems(fileName, processID)),
                                  QStringLiteral("**customURL - "), LogLevel::Info);
    trace("openCustomURLScheme", "End");
    return taken;
}

bool NotificationController::openCustomApp(const QString& fileName, qint32 processID)
{
    const TimingMarks::Span span("handover");
    trace("openCustomApp", "Begin");
    // Stays false under component testing as well, where no URL is opened and no alert appears, so
    // false alone does not tell a caller that the hand-over failed.
    bool taken = false;
    if (Automation::CheckIfComponentTesting()) {
        CORVANE_LOG(QStringLiteral("****Automation flag - ['isAutomation' - True]"), LogLevel::Info, kTag);
    } else {
        taken = openCustomOpenURLScheme(corvaneOpenURLScheme, fileName, processID);
        if (!taken) {
            // The log gets the full path, the alert just the file name: "/home/u/a.docx" is shown
            // as "a.docx".
            CORVANE_LOG("Failed to open document '" + fileName + "' in the expected application", LogLevel::Warning,
                        kTag);
            ApiHelper().showDetailedNotificationAlertWithoutIcon(false, QString(),
                                                                 QStringLiteral("Unable to open the document."),
                                                                 QFileInfo(fileName).fileName());
        }
    }
    trace("openCustomApp", "End");
    return taken;
}

bool NotificationController::notifyWatcherforTrackingcvAI(qint32 pid, const QString& executionActionFlag,
                                                          const QString& currentActionFlag, const QString& filename)
{
    trace("notifyWatcherforTrackingcvAI", "Begin");
    const QString url = noticeURL(corvaneNotifyURLScheme, {{"processid", QString::number(pid)},
                                                           {"executionAction", executionActionFlag},
                                                           {"currentAction", currentActionFlag},
                                                           {"filename", filename}});
    const bool taken = openNotice(url, QStringLiteral("**customURL - "), LogLevel::Info);
    trace("notifyWatcherforTrackingcvAI", "End");
    return taken;
}
