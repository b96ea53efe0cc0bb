#pragma once

#include "Platform/LaunchAgents.h"

#include <QString>
#include <QStringList>

// What the agent starts and stops outside its own process: the local server
// application installed beside the product, the two node servers that it stops
// when it quits, the scripts installed with the agent, and the watcher's launch
// agent. Each operation blocks until what it ran has ended and answers with a
// Bool; what is not installed is not run.
class Common {
public:
    // Runs the agent's script for "start", "stop" or "shortcut" (any letter
    // case); false when the action names none or its script is not installed.
    bool runScript(const QString& action) const;
    // Starts the local server application with "start"; false when it is not installed.
    bool startLocalHttpServer() const;
    bool stopLocalHttpServer() const;
    // Stops the main and the user node server, one after the other; true in
    // every case, so that quitting is never held up.
    bool stopServers() const;
    // Runs `path` with `commandargs` and waits; true when it exited with status 0.
    bool shell(const QString& path, const QStringList& commandargs) const;

    // The watcher's launch agent: stop it, then load it.
    bool restartUserActionWatcherMonitorService() const;
    // False when the launch agent is not installed.
    bool launchUserActionWatcherMonitorService() const;
    // Stops the launch agent, unloads it and ends the watcher's processes, each
    // step whatever the one before gave; false when the launch agent is not installed.
    bool stopUserActionWatcherMonitorService() const;
    bool isUserActionWatcherRunning() const;

    // The agent's windows hand a document they placed in the checkout folder
    // to the running agent (AppDelegate::LaunchApplication). A unit-test run
    // does nothing. Always true.
    bool LaunchApplication(const QString& filePath, const QString& command, const QString& documentID,
                           quint64 fileSize, const QString& operatorName, const QString& authorName,
                           const QString& modifiedDate, const QString& createDate) const;

    static QString localServerApplication();
    static QString nodeExecutable();
    static QString foreverTool();
    static QString mainServerScript();
    static QString userServerScript();
    static const LaunchAgent& watcherLaunchAgent();
    // The script of that name installed with the agent.
    static QString bundleScript(const QString& name);

private:
    bool runLocalServerApplication(const QString& command, const QString& errorTag) const;
    bool stopNodeServer(const QString& script) const;
    // Runs the command and gives what it wrote on its standard output.
    QString shell(const QStringList& command) const;
};
