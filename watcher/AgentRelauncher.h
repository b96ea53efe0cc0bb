#pragma once

#include "Platform/RunningPrograms.h"

#include <QString>

#include <chrono>
#include <optional>

// Starts the running agent again so it reads a changed configuration: the agent
// is asked to end, and the new one starts only once the old process has gone,
// since a new one beside the old would end at once as a second instance. An
// agent that is not running is not started.
class AgentRelauncher {
public:
    static inline const QString agentIdentifier = QStringLiteral("com.corvane.vellagent");
    // The part's three seconds, and a few more for an agent that takes its time to end.
    static constexpr std::chrono::milliseconds endPatience{8000};

    static void restartMacDeskopApps();
    // This user's agent, from the running-programs registry.
    static std::optional<RunningProgram> runningAgent();

private:
    static void openZuvEruviroApp(const QString& appPath);
};
