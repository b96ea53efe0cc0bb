// The answers to the agent's URLs that are not sign-ins: automation requests,
// reader menu actions, badge refreshes and handed-over documents.
#include "AppDelegate.h"

#include "AutomationSwitches/Automation.h"
#include "Messaging/NotificationController.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

namespace {

const QString kUrlTag = QStringLiteral("VUD:URL");
const QString kLaunchTag = QStringLiteral("VUD:APP:LM");

// The fields keep their places even when empty, so a record with command "a", path "b", no
// document id and size 0 starts "a, b, , 0".
QString describe(const NotificationController::LinkNotification& record)
{
    return QStringList{record.command,      record.filepath,   record.documentid,   QString::number(record.fileSize),
                       record.operatorName, record.authorName, record.modifiedDate, record.creationDate}
        .join(QStringLiteral(", "));
}

// The default argument is evaluated where logDropped is called, so the log line carries the place
// of the dropped request and not of this helper.
void logDropped(const QString& what, std::source_location where = std::source_location::current())
{
    const QString line = QStringLiteral("No answer to ") + what + QStringLiteral(" is installed; the URL is dropped");
    SourceLog::writeAt(line, LogLevel::Warning, kUrlTag, where);
}

}  // namespace

bool AppDelegate::automationRunning() const
{
    return Automation().CheckIfAutomationServiceMenuAction();
}

void AppDelegate::RedirectToAutomation(const QMap<QString, QString>& params)
{
    if (m_automationRequests)
        m_automationRequests->RedirectToAutomation(params);
    else
        logDropped(QStringLiteral("automation requests"));
}

void AppDelegate::readerMenuAction(const QString& link, UrlSource source)
{
    if (m_readerMenuActions)
        m_readerMenuActions->execute(link, source);
    else
        logDropped(QStringLiteral("reader menu actions"));
}

void AppDelegate::refreshBadge()
{
    recountBadgeIfChanged();
}

// True means that the launch was asked for, not that it succeeded: its outcome is not looked at
// here.
bool AppDelegate::openHandedOverDocument(const QMap<QString, QString>& params)
{
    const NotificationController::LinkNotification record = NotificationController::GetNotification2();
    if (record.command.isEmpty())
        return false;
    // The record outlives the request that announced it, and stays for the
    // watcher: only a request that names its file opens it.
    const auto named = params.constFind(QStringLiteral("filename"));
    // The missing key is tested first because the end iterator must not be dereferenced. The
    // comparison is exact, letter case included: "/tmp/A.docx" does not match a record for
    // "/tmp/a.docx".
    if (named == params.cend() || *named != record.filepath) {
        CORVANE_LOG(QStringLiteral("The request names another file than the hand-over record; nothing is opened"),
                    LogLevel::Warning, kLaunchTag);
        return false;
    }
    CORVANE_LOG(QStringLiteral("NotificationData - ") + describe(record), LogLevel::Debug, kLaunchTag);
    // What is opened comes from the record alone; the request's parameters serve just to match it.
    LaunchApplication(record.filepath, record.command, record.documentid, record.fileSize, record.operatorName,
                      record.authorName, record.modifiedDate, record.creationDate, false);
    return true;
}
