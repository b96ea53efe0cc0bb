/*
 * Handles the two link schemes handed to the watcher, with a lock held from the scheme check until
 * the request is finished. A corvopen link may first refresh the automation flags and write a
 * hand-over record. The record is then read back, matched against the request and passed to an
 * ApplicationController that opens the document. A corvnotify link instead starts a monitor for
 * one process, kept by process id until its reset signal removes it. Text with any other scheme, a
 * plain file path included, is logged and otherwise ignored.
 */
#include "AppDelegate.h"

#include "UserActionWatcherAutomation.h"

#include "Messaging/NotificationController.h"
#include "Platform/TimingMarks.h"
#include "Session/Global.h"

#include <QUrl>

namespace {

const QString kTag = QStringLiteral("UAW");

// The result is lower case, so the literals it is compared with must be too: "CorvOpen:" yields
// "corvopen", while "/home/a.docx" yields an empty string.
QString schemeOf(const QString& url) { return QUrl(url).scheme().toLower(); }

// Keeps a missing parameter (nullopt) apart from one that is present but empty.
std::optional<QString> parameter(const UserActionWatcherAutomation::Parameters& parameters, const QString& name)
{
    const auto entry = parameters.constFind(name);
    return entry == parameters.cend() ? std::nullopt : std::optional<QString>(*entry);
}

QString describe(const NotificationController::LinkNotification& record)
{
    return QStringList{record.command,      record.filepath,   record.documentid,   QString::number(record.fileSize),
                       record.operatorName, record.authorName, record.modifiedDate, record.creationDate}
        .join(QStringLiteral(", "));
}

}  // namespace

void AppDelegate::open(const QString& urlOrFile)
{
    CORVANE_LOG(QStringLiteral("URL - ") + urlOrFile, LogLevel::Debug, kTag);
    const std::lock_guard guard(lock);
    const QString scheme = schemeOf(urlOrFile);
    if (scheme == QStringLiteral("corvopen")) {
        CORVANE_LOG(QStringLiteral("URL scheme - corvOpen"), LogLevel::Info, kTag);
        performAutomationTask(urlOrFile);
    } else if (scheme == QStringLiteral("corvnotify")) {
        handleNotify(urlOrFile);
    }
}

void AppDelegate::readAutomationRequest(const QString& url)
{
    const UserActionWatcherAutomation::AutomationParameters request =
        UserActionWatcherAutomation::getAutomationParameters(url);
    // The flags are set before the early return, so a request read here with automation off also
    // clears what an earlier run left on.
    m_flags.isAutomation = request.isAutomationEnabled;
    m_flags.loadCache = request.loadCacheData;
    m_flags.terminateApp = request.isTerminate;
    if (!request.isAutomationEnabled)
        return;
    if (request.loadCacheData)
        loadCacheData();
    UserActionWatcherAutomation::addNotificationData(request.fileName);
}

bool AppDelegate::isRequestForHandOverRecord(const QString& url, const QString& recordPath)
{
    const UserActionWatcherAutomation::Parameters parameters = UserActionWatcherAutomation::getOutputQueryParameters(url);
    // The match is exact and case-sensitive: "/d/A.docx" does not match "/d/a.docx". A request
    // without a filename gives nullopt, which equals no path, not even an empty one.
    return parameter(parameters, QStringLiteral("filename")) == std::optional<QString>(recordPath);
}

void AppDelegate::performAutomationTask(const QString& url)
{
    // Must come before the record is read, since an automation request may write the very record
    // fetched next.
    if (m_automation.CheckIfAutomationServiceMenuAction())
        readAutomationRequest(url);
    const NotificationController::LinkNotification record = NotificationController::GetNotification2();
    if (record.command.isEmpty())
        return;
    // The record outlives the request that announced it: only the request that
    // names its file, or the automation run that just wrote it, may act on it.
    if (!m_flags.isAutomation && !isRequestForHandOverRecord(url, record.filepath)) {
        CORVANE_LOG(QStringLiteral("The open request names another file than the hand-over record; ignored"),
                    LogLevel::Warning, kTag);
        return;
    }
    CORVANE_LOG(QStringLiteral("NotificationData - ") + describe(record), LogLevel::Debug, kTag);
    openHandedOverDocument(record.filepath, record.documentid);
}

void AppDelegate::openHandedOverDocument(const QString& filePath, const QString& documentID)
{
    TimingMarks::mark("received");
    auto controller = std::make_unique<ApplicationController>(*this);
    // Only a controller whose document was opened and listed is kept, because it goes on following
    // the application's process. After a failure it is destroyed on return, having already dealt
    // with the check-out and the notice.
    if (controller->addOpenDocumentHandler(filePath, documentID))
        m_applicationHandlers.push_back(std::move(controller));
}

void AppDelegate::handleNotify(const QString& url)
{
    const UserActionWatcherAutomation::Parameters parameters = UserActionWatcherAutomation::getOutputQueryParameters(url);
    const std::optional<std::int32_t> processID = UserActionWatcherAutomation::processID(parameters);
    // A repeated request for a watched process changes nothing: if 4120 is listed, a second link
    // naming 4120 leaves the first monitor and its actions in place.
    if (!processID || m_cvAIProcessInstances.contains(*processID))
        return;
    auto monitor = std::unique_ptr<ProcessMonitoring, DeleteLater>(new ProcessMonitoring(
        *processID, parameter(parameters, QStringLiteral("executionAction")),
        parameter(parameters, QStringLiteral("currentAction")), parameter(parameters, QStringLiteral("filename"))));
    // The monitor is also the context object, so the connection ends with it.
    QObject::connect(monitor.get(), &ProcessMonitoring::serviceMenuActionFlagReset, monitor.get(),
                     [this](std::int32_t endedProcess) { serviceActionMenuResetHandler(endedProcess); });
    monitor->startMonitor();
    CORVANE_LOG(QStringLiteral("Monitoring process %1 (%2)")
                    .arg(*processID)
                    .arg(monitor->isObserving() ? QStringLiteral("observed") : QStringLiteral("not observable")),
                LogLevel::Info, kTag);
    // Comes last because the move empties the local pointer, which the log line above still reads.
    // A process that is not observable is listed as well.
    m_cvAIProcessInstances.emplace(*processID, std::move(monitor));
}

void AppDelegate::serviceActionMenuResetHandler(std::int32_t processID)
{
    CORVANE_LOG(QStringLiteral("Service Action Menu Flag changed - Notified"), LogLevel::Info, kTag);
    CORVANE_LOG(QStringLiteral("cvAI Process ID: {processID: %1}").arg(processID), LogLevel::Info, kTag);
    CORVANE_LOG(QStringLiteral("Found process ID"), LogLevel::Info, kTag);
    if (m_cvAIProcessInstances.empty())
        return;
    CORVANE_LOG(QStringLiteral("Removing %1 from watcher list").arg(processID), LogLevel::Info, kTag);
    // This runs from the signal of the monitor being removed, hence the map's DeleteLater deleter.
    // Erasing an id that is not listed does nothing.
    m_cvAIProcessInstances.erase(processID);
}
