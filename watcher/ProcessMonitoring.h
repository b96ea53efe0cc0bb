#pragma once

#include "Platform/ProcessEndWatch.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

// Follows one process of the integration application. When it ends, the markers
// it left in the shared suites (its two action flags, the explicit save-and-sync
// marker, its process id under the document's name) are cleared and
// serviceMenuActionFlagReset() tells the owner. The end is watched through a
// process descriptor, so a later process that gets the same id is never taken
// for it. Lives on the main thread.
class ProcessMonitoring : public QObject {
    Q_OBJECT
public:
    ProcessMonitoring(std::int32_t pid, std::optional<QString> executionFlag, std::optional<QString> currentFlag,
                      std::optional<QString> docname);

    // Observes nothing for an id below 1 or a process that has already ended.
    void startMonitor();
    bool isObserving() const;

signals:
    void serviceMenuActionFlagReset(std::int32_t processID);

private:
    void processEnded();
    void clearMarkers() const;

    std::optional<std::int32_t> m_cvaiPID;
    std::optional<QString> m_executionActionFlag;
    std::optional<QString> m_currentActionFlag;
    std::optional<QString> m_documentName;
    ProcessEndWatch m_end;
};
