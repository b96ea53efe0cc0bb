#include "ProcessMonitoring.h"

#include "Messaging/NotificationController.h"
#include "Session/Global.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

const QString kTag = QStringLiteral("UAW");

int openProcessDescriptor(std::int32_t pid) { return int(::syscall(SYS_pidfd_open, pid_t(pid), 0)); }

}  // namespace

ProcessMonitoring::ProcessMonitoring(std::int32_t pid, std::optional<QString> executionFlag,
                                     std::optional<QString> currentFlag, std::optional<QString> docname)
    : m_cvaiPID(pid), m_executionActionFlag(std::move(executionFlag)), m_currentActionFlag(std::move(currentFlag)),
      m_documentName(std::move(docname))
{
}

ProcessMonitoring::~ProcessMonitoring() { stopObserving(); }

bool ProcessMonitoring::isObserving() const { return m_notifier != nullptr; }

void ProcessMonitoring::startMonitor()
{
    if (!m_cvaiPID || *m_cvaiPID < 1 || isObserving())
        return;
    m_processDescriptor = openProcessDescriptor(*m_cvaiPID);
    if (m_processDescriptor < 0) {
        CORVANE_LOG(QStringLiteral("Process %1 cannot be observed: %2").arg(*m_cvaiPID).arg(std::strerror(errno)),
                    LogLevel::Info, kTag);
        return;
    }
    // The descriptor turns readable when the process has ended.
    m_notifier = std::make_unique<QSocketNotifier>(m_processDescriptor, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &ProcessMonitoring::processEnded);
}

void ProcessMonitoring::stopObserving()
{
    m_notifier.reset();
    if (m_processDescriptor >= 0)
        ::close(m_processDescriptor);
    m_processDescriptor = -1;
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
    stopObserving();
    clearMarkers();
    const std::int32_t processID = *m_cvaiPID;
    m_cvaiPID.reset();
    // The receiver may drop this monitor; nothing of it is touched afterwards.
    emit serviceMenuActionFlagReset(processID);
}
