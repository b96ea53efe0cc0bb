#pragma once

#include "Platform/RunningPrograms.h"
#include "Program/ProgramDescription.h"

#include <memory>
#include <optional>

class AdminAuthorizer;
class AppViewController;

// The uninstaller's life: its start-up with the two checks that refuse to run,
// the silent mode, and the termination protocol, which asks the quit question
// of a user's quit request.
class AppDelegate : public ProgramDelegate {
public:
    explicit AppDelegate(std::shared_ptr<AdminAuthorizer> authorizer);
    ~AppDelegate() override;

    static ProgramDescription program();

    void applicationDidFinishLaunching() override;
    void open(const QString&) override {}
    void applicationWillTerminate() override;

    // True when the program may end now.
    bool applicationShouldTerminate();
    // True when the agent or the watcher runs in another session.
    bool checkMultipleUserSessions();

    struct ReaderCheck {
        bool running = false;
        std::optional<RunningProgram> acrobat;
    };
    ReaderCheck isAcrobatReaderRunning();

private:
    void applicationWillFinishLaunching();
    // Asks the application to end, through the termination protocol.
    void terminate();
    void refuse(const QString& warning);

    std::shared_ptr<AdminAuthorizer> m_authorizer;
    std::unique_ptr<AppViewController> m_appVC;
};
