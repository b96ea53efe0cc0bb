#pragma once

#include "Common/Common.h"
#include "Delegate/ActionFlags.h"
#include "Program/ProgramDescription.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class SplashScreenWindowController;

// The integration application's delegate: one action per process, from the
// launch's open events through the start-up tasks behind the splash to the
// termination that clears what was left for the watcher.
class AppDelegate : public ProgramDelegate {
public:
    // Reads the launch from LaunchContext.
    AppDelegate();
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    static ProgramDescription program();

    // Queues the launch's open events, then the end of the launch, to the event loop.
    void applicationDidFinishLaunching() override;
    void open(const QString& urlOrFile) override;
    void applicationWillTerminate() override;

    // The open events, on the main thread.
    void openUrls(const QStringList& urls);
    void openFiles(const QStringList& paths);

    void setCorvaneApplicationIntegrationProcessID(Mode mode);
    bool CheckforDownloadActionAndShowDownloadsDirectory(const QString& cvldlkLink);
    std::optional<QString> chooseDownloadDirectory();

    QStringList appArguments() const;
    QString cvlLink() const;
    QString dlkLink() const;
    QString fileName() const;
    SplashScreenWindowController* splashWindowController() const { return m_splashWindowController.get(); }
    // Whether the action has been handed on (start-up queued, a window shown
    // or terminating): later URLs no longer belong to it.
    bool actionHandedOff() const { return m_handedOff; }
    // Waits for the start-up tasks to end, running the main thread's events meanwhile.
    void waitForStartUp();

private:
    void finishLaunching();
    bool launchConsentRefused(const QString& processName, const QString& actionName);
    void showWindowForMode(Mode mode);
    // What both open events do first: the configuration read, the automation
    // flow, the watcher's flags and the process id of a save mode. Gives the
    // launch mode; none when the automation flow carried the action out and the
    // application is ending.
    std::optional<Mode> beginAction();
    // False when the application is terminating.
    bool signInHolds(const QString& action, const QString& failureMessage, const char* failureTag);
    bool folderAccessDenied(const QString& message);
    // Makes the splash window ahead of the action's server requests, while the
    // configuration's first read waits for the keychain; it shows no sooner.
    void prepareSplashScreen();
    void showSplashScreen(const QStringList& openFiles);
    QString getActionText(const QStringList& filenames) const;
    // May end the application: the name of a link's document is where its sign-in and policy are checked.
    QString getFileName(const QStringList& filenames);
    QString getfilenamesFromSupportedCommands();
    QString getactionTextFromSupportedCommands() const;
    void startUp(const QStringList& openFiles);
    void Initialize();
    void loadStartUpObjects(const QStringList& openFiles);
    void runLinkTask(const QString& first, const QStringList& openFiles, bool automationRun);
    void processCVLParameters(const QString& commandType, const QString& input);
    // Runs the step on the main thread and waits for it, unless the program
    // ends first. Never called there.
    void onMainThread(const std::function<void()>& step);
    bool startUpEnding() const;
    // Lets a start-up that waits for the main thread go without its step, and
    // waits for the start-up to end.
    void endStartUp();
    // The action is on its way: the process takes no more URLs.
    void handOff();
    // A URL or file that came once this process's action had begun goes to a
    // new process of the program, which waits for this one's sign-in window
    // when it needs one too.
    void passOn(const QString& urlOrFile);
    // The action ends here: termination is asked for, by this delegate or an entry.
    void markEnding();
    void terminate();
    void appendArguments(const QStringList& entries);

    QStringList m_launchArguments;
    Common m_common;
    ActionFlags m_flags;
    QString m_fileName;
    std::unique_ptr<SplashScreenWindowController> m_splashWindowController;
    // Made by prepareSplashScreen(), not shown yet.
    std::unique_ptr<SplashScreenWindowController> m_preparedSplash;
    // The process arguments the start-up routine replays after the launch;
    // they were delivered as the launch's open events already.
    QStringList m_launchReplays;
    // What the delegate queued to the event loop goes with it.
    QObject m_eventContext;

    mutable std::mutex m_mutex;
    QStringList m_appArguments;
    QString m_cvlLink;
    QString m_dlkLink;

    std::atomic<bool> m_handedOff = false;
    // An open event began the action (it may be waiting in its sign-in window).
    bool m_actionBegun = false;
    // Termination was asked for: the launch delivers no further events.
    std::atomic<bool> m_terminating = false;
    std::atomic<bool> m_startUpDone = false;
    mutable std::mutex m_stepMutex;
    std::condition_variable m_stepFinished;
    bool m_startUpEnding = false;
    std::thread m_startUp;
};
