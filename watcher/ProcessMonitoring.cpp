/*
 * Watches one process and, once it ends, clears the markers it left and tells the owner through a
 * signal. startMonitor() arms the ProcessEndWatch and connects it to processEnded(), which clears
 * first and signals last, so the receiver finds the markers already removed. A monitor serves for
 * one end only.
 */
#include "ProcessMonitoring.h"

#include "Messaging/NotificationController.h"
#include "Session/Global.h"

#include <cerrno>
#include <cstring>

namespace {

const QString kTag = QStringLiteral("UAW");

}  // namespace

ProcessMonitoring::ProcessMonitoring(std::int32_t pid, std::optional<QString> executionFlag,
                                     std::optional<QString> currentFlag, std::optional<QString> docname)
    : m_cvaiPID(pid), m_executionActionFlag(std::move(executionFlag)), m_currentActionFlag(std::move(currentFlag)),
      m_documentName(std::move(docname))
{
}

bool ProcessMonitoring::isObserving() const { return m_end.isWatching(); }

void ProcessMonitoring::startMonitor()
{
    // The id is reset when the process ends, so a later call stops here and cannot watch the old
    // id again.
    if (!m_cvaiPID || *m_cvaiPID < 1 || isObserving())
        return;
    if (!m_end.start(*m_cvaiPID)) {
        CORVANE_LOG(QStringLiteral("Process %1 cannot be observed: %2").arg(*m_cvaiPID).arg(std::strerror(errno)),
                    LogLevel::Warning, kTag);
        return;
    }
    // A unique connection keeps a repeated start from running processEnded() twice for one end.
    connect(&m_end, &ProcessEndWatch::ended, this, &ProcessMonitoring::processEnded, Qt::UniqueConnection);
}

void ProcessMonitoring::clearMarkers() const
{
    if (m_executionActionFlag)
        NotificationController::removeExecutionActionFlag(*m_executionActionFlag);
    if (m_currentActionFlag)
        NotificationController::removeCurrentActionFlag(*m_currentActionFlag);
    NotificationController::setExplicitSaveSync(QStringLiteral("0"));
    NotificationController::removeExplicitSaveSync();
    if (m_documentName)
        NotificationController::remove_cvAI_ProcessID(*m_documentName);
}

void ProcessMonitoring::processEnded()
{
    clearMarkers();
    // Copied before the reset, because the signal still has to carry the id.
    const std::int32_t processID = *m_cvaiPID;
    m_cvaiPID.reset();
    // The receiver may drop this monitor; nothing of it is touched afterwards.
    emit serviceMenuActionFlagReset(processID);
}
