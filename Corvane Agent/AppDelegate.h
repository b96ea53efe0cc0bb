#pragma once

#include "Common.h"
#include "StatusArea.h"
#include "UrlRequests.h"

#include "Program/ProgramDescription.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class SessionActivation;

// The agent's life: its start-up, the session it loads, the requests it
// receives from other processes and the quit protocol, which stops the local
// servers before the process ends. One per process; main thread only.
class AppDelegate : public ProgramDelegate {
public:
    struct GlobalConstants {
        static inline const QString ApplicationName = QStringLiteral("Corvane Agent (Mac)");
    };

    static ProgramDescription program();
    // The delegate of the running agent, while it exists.
    static AppDelegate* applicationDelegate();

    explicit AppDelegate(StatusArea* statusArea = nullptr);
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The URL requests' answers, once they are installed; until then a URL is logged and dropped.
    void setUrlRequests(std::unique_ptr<UrlRequests> requests);

    QStringList applicationWillFinishLaunching(const QStringList& launchArguments) override;
    void applicationDidFinishLaunching() override;
    // "quit" asks the agent to end; a file name is an open-files request; anything else a URL.
    void open(const QString& urlOrFile) override;
    TerminateReply applicationShouldTerminate() override;
    void applicationWillTerminate() override;
    void anotherInstanceRuns(const QStringList& handedOver) override;

    void Initialize();
    // "/config" as the first file name switches configuration mode on and loads the watcher's launch agent.
    void applicationOpenFiles(const QStringList& fileNames);
    void savePendingTasks();
    void executePendingTasks();
    // The user's session became the active one again.
    void switchIn();

    bool hasPendingTasks() const { return m_hasPendingTasks; }
    bool secondInstance() const { return m_secondInstance; }
    bool configMode() const { return m_configMode; }
    // The agent windows that are open.
    int OpenMenuItems() const { return m_openMenuItems; }
    void setOpenMenuItems(int count) { m_openMenuItems = count; }

private:
    // The configuration's logging switches, applied before the first line.
    static void applyLoggingSwitches();
    void showStatusItem();
    void watchSessionSwitches();
    void startLocalServer();

    StatusArea* m_statusArea;
    std::unique_ptr<UrlRequests> m_urlRequests;
    bool m_hasPendingTasks = true;
    bool m_secondInstance = false;
    bool m_configMode = false;
    Common m_common;
    int m_openMenuItems = 0;
    std::unique_ptr<SessionActivation> m_sessionActivation;
    // Drops the queued pending tasks when the delegate goes first.
    QObject m_mainQueue;
};
