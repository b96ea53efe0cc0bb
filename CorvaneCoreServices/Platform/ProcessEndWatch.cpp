#include "Platform/ProcessEndWatch.h"

#include "Platform/ProcessProbe.h"

#include <QSocketNotifier>

#include <csignal>

#include <sys/syscall.h>
#include <unistd.h>

ProcessEndWatch::~ProcessEndWatch() { stop(); }

bool ProcessEndWatch::start(qint64 pid, quint64 startTime)
{
    stop();
    if (pid < 1)
        return false;
    m_descriptor = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (m_descriptor < 0)
        return false;
    // Checked after the descriptor is open: from then on the id cannot pass to another process. One that
    // has ended already tells no start, and its descriptor is readable at once.
    const std::optional<quint64> started = ProcessProbe::startTime(pid);
    if (startTime != 0 && started && *started != startTime) {
        stop();
        return false;
    }
    // The descriptor turns readable when the process has ended.
    m_notifier = std::make_unique<QSocketNotifier>(m_descriptor, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &ProcessEndWatch::processEnded);
    return true;
}

bool ProcessEndWatch::terminate() const
{
    return m_descriptor >= 0 && ::syscall(SYS_pidfd_send_signal, m_descriptor, SIGTERM, nullptr, 0) == 0;
}

void ProcessEndWatch::stop()
{
    m_notifier.reset();
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

void ProcessEndWatch::processEnded()
{
    stop();
    emit ended();
}
