/*
 * Controls the processes that live around the agent: it builds the path or launch-agent identity
 * of each, checks that it is installed, and only then runs it through ProcessRunner or
 * LaunchAgents. The object holds no state, so calls depend only on what is on disk and running.
 * For runScript, the local server calls and the watcher's launch and stop, true means the target
 * was installed, not that it worked. Failed starts of the server application and failed watcher
 * steps go to the log.
 */
#include "Common.h"

#include "AppDelegate.h"

#include "Foundation/XCTestHelper.h"
#include "Platform/Folders.h"
#include "Platform/InstalledPrograms.h"
#include "Platform/ProcessRunner.h"
#include "Session/Global.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <array>
#include <utility>

namespace {

const QString kAgent = QStringLiteral("com.corvane.vellagent");
// Each server name serves twice: with ".js" appended it is the script's file name, and on its own
// it labels the server in the log.
const QString kMainServer = QStringLiteral("CorvaneMainServer");
const QString kUserServer = QStringLiteral("CorvaneUserServer");

// Links are followed, and a directory of that name counts as not installed. Nothing here checks
// that the file can be executed.
bool isInstalledFile(const QString& path)
{
    return QFileInfo(path).isFile();
}

// The script of each action word, compared without regard to letter case.
QString scriptOfAction(const QString& action)
{
    // The second column is a file name without its ending, which bundleScript completes. "START"
    // gives "Start Server" and so "Start Server.sh"; only whole words match, so "restart" finds
    // nothing.
    static constexpr std::array<std::pair<const char*, const char*>, 3> kScripts{{
        {"start", "Start Server"},
        {"stop", "Stop Server"},
        {"shortcut", "AddKeyboardShortcuts"},
    }};
    for (const auto& [word, script] : kScripts) {
        if (action.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(script);
    }
    return {};
}

}  // namespace

QString Common::localServerApplication()
{
    return Folders::scriptFolder() + QStringLiteral("/Tobrin.app");
}

QString Common::nodeExecutable()
{
    return Folders::systemPath(QStringLiteral("/usr/local/bin/node"));
}

QString Common::foreverTool()
{
    return Folders::scriptFolder() + QStringLiteral("/node_modules/forever/bin/forever");
}

QString Common::mainServerScript()
{
    return Folders::scriptFolder() + '/' + kMainServer + QStringLiteral(".js");
}

QString Common::userServerScript()
{
    return Folders::scriptFolder() + '/' + kUserServer + QStringLiteral(".js");
}

const LaunchAgent& Common::watcherLaunchAgent()
{
    // Built on the first call and kept until the process ends, so callers may hold the reference.
    // Launch, stop and the running check all use this one value and therefore act on the same
    // agent.
    static const LaunchAgent watcher{QStringLiteral("com.corvane.UserActionWatcher.Monitor.service"),
                                     QStringLiteral("com.corvane.useractionwatcher")};
    return watcher;
}

QString Common::bundleScript(const QString& name)
{
    // Only composes the path; whether the script exists is for the caller to check, as runScript
    // does.
    return InstalledPrograms::resourceFolder(kAgent) + '/' + name + QStringLiteral(".sh");
}

bool Common::runScript(const QString& action) const
{
    CORVANE_LOG(QStringLiteral("**Begin runScript"), LogLevel::Info, "MENULET:APP");
    const QString script = scriptOfAction(action);
    // An unknown action must stop here: passing its empty name on would give a path ending in
    // "/.sh".
    const QString path = script.isEmpty() ? QString() : bundleScript(script);
    const bool found = !path.isEmpty() && isInstalledFile(path);
    if (found) {
        CORVANE_LOG(QStringLiteral("**Running script for setting shortcuts"), LogLevel::Info, "MENULET:APP");
        // The path is one argument of the shell, never part of a command text.
        shell(QStringList{QStringLiteral("/bin/sh"), path});
    }
    CORVANE_LOG(QStringLiteral("**End runScript"), LogLevel::Info, "MENULET:APP");
    // The script's exit status and output do not change the answer: a script that ran and failed
    // still gives true.
    return found;
}

// Shared by start and stop, which differ only in the command word and the tag for errors. A failed
// start is logged under errorTag and the answer stays true, since it only tells that the
// application is there.
bool Common::runLocalServerApplication(const QString& command, const QString& errorTag) const
{
    const QString application = localServerApplication();
    if (!isInstalledFile(application))
        return false;
    // The server application runs on after it was started, as one opened from the desktop.
    if (!ProcessRunner::startDetached(application, {command}))
        CORVANE_LOG(application + QStringLiteral(" could not be started with ") + command, LogLevel::Error, errorTag);
    return true;
}

bool Common::startLocalHttpServer() const
{
    CORVANE_LOG(QStringLiteral("Begin startLocalHttpServer"), LogLevel::Info, "MENULET:START:SERVER");
    // The start is detached, so true can come back before the server answers requests.
    const bool installed = runLocalServerApplication(QStringLiteral("start"), QStringLiteral("MENULET:START:ERROR"));
    CORVANE_LOG(QStringLiteral("End startLocalHttpServer"), LogLevel::Info, "MENULET:START:SERVER");
    return installed;
}

bool Common::stopLocalHttpServer() const
{
    CORVANE_LOG(QStringLiteral("Begin stopLocalHttpServer"), LogLevel::Info, "MENULET:STOP:SERVER");
    // Stopping launches the same application once more, this time with "stop" as its argument.
    const bool installed = runLocalServerApplication(QStringLiteral("stop"), QStringLiteral("MENULET:STOP:ERROR"));
    CORVANE_LOG(QStringLiteral("End stopLocalHttpServer"), LogLevel::Info, "MENULET:STOP:SERVER");
    return installed;
}

// Needs node, the forever tool and the script itself; if one is absent nothing is run and the
// answer is false.
bool Common::stopNodeServer(const QString& script) const
{
    if (!isInstalledFile(nodeExecutable()) || !isInstalledFile(foreverTool()) || !isInstalledFile(script))
        return false;
    // Node runs forever as its script, so the command reads: node, .../bin/forever, stop,
    // .../CorvaneMainServer.js. The full script path tells forever which server is meant.
    return shell(nodeExecutable(), {foreverTool(), QStringLiteral("stop"), script});
}

bool Common::stopServers() const
{
    CORVANE_LOG(QStringLiteral("Begin stopServers"), LogLevel::Info, "MENULET");
    for (const QString& server : {kMainServer, kUserServer}) {
        CORVANE_LOG(QStringLiteral("Stopping ") + server, LogLevel::Info, "MENULET");
        const QString script = server == kMainServer ? mainServerScript() : userServerScript();
        // The result only decides whether the success line is logged. A main server that is absent
        // or fails to stop does not keep the user server from being stopped.
        if (stopNodeServer(script))
            CORVANE_LOG(QStringLiteral("**Successfully stopped ") + server, LogLevel::Info,
                        "MENULET:STOP:SERVER:LOGOUT");
    }
    CORVANE_LOG(QStringLiteral("End stopServers"), LogLevel::Info, "MENULET");
    return true;
}

bool Common::shell(const QString& path, const QStringList& commandargs) const
{
    return ProcessRunner::run(path, commandargs).succeeded();
}

// The first element is the program and the rest are its arguments, so the list must not be empty.
// The exit status is dropped; callers who need it use the other overload.
QString Common::shell(const QStringList& command) const
{
    const ProcessResult result = ProcessRunner::run(command.first(), command.mid(1));
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString output = decoder.decode(result.standardOutput);
    // Output that is not valid UTF-8 is given up whole instead of being returned with replacement
    // characters.
    if (decoder.hasError())
        output.clear();
    CORVANE_LOG(QStringLiteral("shell - ") + output, LogLevel::Info, "MENULET");
    return output;
}

bool Common::restartUserActionWatcherMonitorService() const
{
    CORVANE_LOG(QStringLiteral("Begin restartUserActionWatcherMonitorService"), LogLevel::Info,
                "MENULET:RESTART:WATCHER");
    // The result is ignored on purpose of the sequence: loading is tried whatever the stop gave,
    // and the launch checks the installation again for the answer.
    stopUserActionWatcherMonitorService();
    const bool launched = launchUserActionWatcherMonitorService();
    CORVANE_LOG(QStringLiteral("End restartUserActionWatcherMonitorService"), LogLevel::Info,
                "MENULET:RESTART:WATCHER");
    return launched;
}

bool Common::launchUserActionWatcherMonitorService() const
{
    CORVANE_LOG(QStringLiteral("Begin launchUserActionWatcherMonitorService"), LogLevel::Info, "MENULET:START:WATCHER");
    const LaunchAgents agents;
    const bool installed = agents.isInstalled(watcherLaunchAgent());
    if (installed) {
        // A load that fails is logged but still answers true; isUserActionWatcherRunning tells
        // whether the watcher really runs.
        const LaunchAgentOutcome loaded = agents.load(watcherLaunchAgent());
        if (!loaded.succeeded)
            CORVANE_LOG(loaded.failure, LogLevel::Error, "MENULET:START:ERROR");
    }
    CORVANE_LOG(QStringLiteral("End launchUserActionWatcherMonitorService"), LogLevel::Info, "MENULET:START:WATCHER");
    return installed;
}

bool Common::stopUserActionWatcherMonitorService() const
{
    const LaunchAgents agents;
    const LaunchAgent& watcher = watcherLaunchAgent();
    bool installed = false;
    // Each step is taken whatever the one before gave, and only while there is
    // a launch agent to act on.
    const auto step = [&](const auto& run) {
        // Asked again before every step, since the agent may disappear in between. If it is there
        // for the stop but gone before the unload, the last two steps are skipped and the method
        // still returns true, because installed is never set back.
        if (!agents.isInstalled(watcher))
            return;
        installed = true;
        const LaunchAgentOutcome outcome = run();
        if (!outcome.succeeded)
            CORVANE_LOG(outcome.failure, LogLevel::Error, "MENULET:STOP:ERROR");
    };
    CORVANE_LOG(QStringLiteral("Begin launchUserActionWatcherMonitorService"), LogLevel::Info, "MENULET:STOP:WATCHER");
    step([&] { return agents.stop(watcher); });
    CORVANE_LOG(QStringLiteral("unload"), LogLevel::Info, "MENULET:STOP:WATCHER");
    step([&] { return agents.unload(watcher); });
    CORVANE_LOG(QStringLiteral("killall"), LogLevel::Info, "MENULET:STOP:WATCHER");
    step([&] { return LaunchAgents::endProcesses(watcher); });
    CORVANE_LOG(QStringLiteral("End launchUserActionWatcherMonitorService"), LogLevel::Info, "MENULET:STOP:WATCHER");
    return installed;
}

bool Common::isUserActionWatcherRunning() const
{
    CORVANE_LOG(QStringLiteral("Begin isUserActionWatcherRunning"), LogLevel::Info, "MENULET:WATCHER");
    // One snapshot serves the log line and the answer, so the two cannot disagree.
    const LaunchAgentState state = LaunchAgents().state(watcherLaunchAgent());
    if (state.running)
        CORVANE_LOG(QStringLiteral("****UserActionWatcher running ") + state.description, LogLevel::Info,
                    "MENULET:WATCHER");
    else
        CORVANE_LOG(QStringLiteral("****UserActionWatcher not running"), LogLevel::Info, "MENULET:WATCHER");
    CORVANE_LOG(QStringLiteral("End isUserActionWatcherRunning"), LogLevel::Info, "MENULET:WATCHER");
    return state.running;
}

bool Common::LaunchApplication(const QString& filePath, const QString& command, const QString& documentID,
                               quint64 fileSize, const QString& operatorName, const QString& authorName,
                               const QString& modifiedDate, const QString& createDate) const
{
    CORVANE_LOG(QStringLiteral("Launch application - ") + filePath, LogLevel::Info, QStringLiteral("MENULET:LAUNCH:APP"));
    // Asked once per process and remembered for all later calls.
    static const bool unitTestRun = XCTestHelper::isRunningTests();
    if (unitTestRun)
        return true;
    // Without an application delegate the request is dropped, and the caller still gets true.
    if (AppDelegate* delegate = AppDelegate::applicationDelegate())
        return delegate->LaunchApplication(filePath, command, documentID, fileSize, operatorName, authorName,
                                           modifiedDate, createDate, false);
    return true;
}
