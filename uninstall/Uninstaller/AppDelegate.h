#pragma once

#include "Platform/RunningPrograms.h"
#include "Program/ProgramDescription.h"

#include <QStringList>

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

    // Makes the window and takes the silent mode from the arguments; opens none of them.
    QStringList applicationWillFinishLaunching(const QStringList& launchArguments) override;
    void applicationDidFinishLaunching() override;
    void open(const QString&) override {}
    // A user's request to end asks the quit question; an end the program asks
    // for itself comes at once. An answer that keeps the program puts the end
    // off: the program ends when it next asks to, or at the user's next request.
    TerminateReply applicationShouldTerminate() override;
    void applicationWillTerminate() override;

    // After the program's end: what it wrote for itself goes where the suite was removed.
    void removeOwnTracesIfTheSuiteWent() const;

    // True when the agent or the watcher runs in another session.
    bool checkMultipleUserSessions();

    struct ReaderCheck {
        bool running = false;
        std::optional<RunningProgram> acrobat;
    };
    ReaderCheck isAcrobatReaderRunning();

private:
    static std::optional<qint64> otherUninstaller();
    // Asks the application to end, through the termination protocol.
    void terminate();
    void refuse(const QString& warning);

    std::shared_ptr<AdminAuthorizer> m_authorizer;
    std::unique_ptr<AppViewController> m_appVC;
    // applicationShouldTerminate() put an end off.
    bool m_endPutOff = false;
    bool m_suiteRemoved = false;
    // The folders above the private folder that the home lacked before the start.
    QStringList m_missingAboveThePrivateFolder;
};
