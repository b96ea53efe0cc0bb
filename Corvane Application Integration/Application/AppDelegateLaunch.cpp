// The launch: the start's own open events, then the action of the launch mode
// or the window that carries it out.
#include "Application/AppDelegate.h"

#include "Application/AppDelegateSupport.h"
#include "Delegate/IntegrationWindows.h"
#include "Delegate/StartUpActions.h"
#include "Foundation/Constants.h"
#include "Foundation/XCTestHelper.h"
#include "Launch/LaunchContext.h"
#include "Platform/InstalledPrograms.h"
#include "Platform/ProcessRunner.h"
#include "Session/Global.h"

#include <QCoreApplication>

using namespace AppDelegateSupport;

void AppDelegate::applicationDidFinishLaunching()
{
    // Noted before anything is queued, so open() can recognise the replays from the start. mid(1)
    // leaves out the program's own name.
    m_launchReplays = QCoreApplication::arguments().mid(1);
    // From the event loop, so that every road may end the program, the launch's own included.
    QMetaObject::invokeMethod(
        &m_eventContext,
        [this] {
            // A launch URL takes precedence: when there is one, the command line's arguments are
            // not opened.
            const QString openURL = LaunchContext::openURL();
            if (!openURL.isEmpty()) {
                openUrls({openURL});
            } else {
                for (const QString& argument : m_launchArguments.mid(1)) {
                    // The termination takes effect only when this returns; nothing after it belongs to the action.
                    if (m_terminating)
                        return;
                    openFiles({argument});
                }
            }
            // Comes after the open events, because finishLaunching() decides by the links and the
            // hand-off they left behind.
            if (!m_terminating)
                finishLaunching();
        },
        Qt::QueuedConnection);
}

void AppDelegate::open(const QString& urlOrFile)
{
    // Replays are matched in order and used up: after a launch with A and B, the first A and then
    // B are dropped, while a second A counts as a new request.
    if (!m_launchReplays.isEmpty() && m_launchReplays.first() == urlOrFile) {
        m_launchReplays.removeFirst();
        return;
    }
    // One process carries out one action, so a URL that comes while it is under way must not
    // change its state.
    if (m_actionBegun || m_handedOff) {
        passOn(urlOrFile);
        return;
    }
    openUrls({urlOrFile});
}

void AppDelegate::passOn(const QString& urlOrFile)
{
    const QString bundleIdentifier = program().bundleIdentifier;
    // The path is looked up only for an installed program. If either step fails, the URL is not
    // opened, and the error in the log is its one trace.
    const bool started = InstalledPrograms::isInstalled(bundleIdentifier) &&
                         ProcessRunner::startDetached(InstalledPrograms::executablePath(bundleIdentifier), {urlOrFile});
    log(QStringLiteral("The action is under way; ") + urlOrFile +
            (started ? QStringLiteral(" goes to a new process") : QStringLiteral(" could not go to a new process")),
        started ? LogLevel::Info : LogLevel::Error, kLaunchTag);
}

// The checks run from the most general to the most specific: folder access, consent for the other
// application, the hook functions, then the window. A step that ends the launch returns at once,
// so no window opens behind a termination.
void AppDelegate::finishLaunching()
{
    log(QStringLiteral("Begin applicationDidFinishLaunching"), LogLevel::Info, kLaunchTag);
    if (folderAccessDenied(QStringLiteral("Terminating CVAI as CVAI has no access to documents folder")))
        return;
    log(QStringLiteral("Commandline arguments are ") + joined(m_launchArguments), LogLevel::Info, kLaunchTag);
    if (XCTestHelper::isRunningTests())
        return;
    const Mode mode = m_common.getMode();
    if (mode != Mode::CVLDLK) {
        log(QStringLiteral("mode != CVLDLK"), LogLevel::Info, kLaunchTag);
        const QString processName = m_common.getProcessName();
        const QString actionName = m_common.getActionName();
        log(QStringLiteral("Process Name - ") + processName + QStringLiteral(" Action Name - ") + actionName,
            LogLevel::Info, kLaunchTag);
        if (launchConsentRefused(processName, actionName))
            return;
    }
    // True means that a hook function took the action over, so the delegate just records the
    // ending and opens no window.
    if (StartUpActions::installed()->invokeHookFunctions(m_common, mode)) {
        markEnding();
        return;
    }
    if (mode == Mode::SaveAndSync || mode == Mode::CVLDLK) {
        log(QStringLiteral("Command line arguments are ") + joined(m_launchArguments) + QStringLiteral(" and count is ") +
                QString::number(m_launchArguments.size()) + QStringLiteral("."),
            LogLevel::Debug, kLaunchTag);
        log(QStringLiteral("Mode - cvldlk or saveandsync. Returning..."), LogLevel::Info, kLaunchTag);
        // Arguments that named no action (an unknown word, an automation action
        // without its entries) would leave the process running with nothing to do.
        const bool nothingToDo = m_launchArguments.size() == 1 || (mode == Mode::CVLDLK && !m_handedOff);
        // With the program name alone the size is 1; with one unknown word it is 2, but in CVLDLK
        // mode nothing was handed off, so both count as nothing to do. A link that is already held
        // keeps the process alive.
        if (nothingToDo && cvlLink().isEmpty() && dlkLink().isEmpty())
            terminate();
        return;
    }
    showWindowForMode(mode);
    log(QStringLiteral("End applicationDidFinishLaunching"), LogLevel::Info, kLaunchTag);
}

// Gives true only after terminate() was called, so the caller has to stop there. A consent already
// given, or an alert answered with false, lets the launch go on.
bool AppDelegate::launchConsentRefused(const QString& processName, const QString& actionName)
{
    if (processName == QStringLiteral("activate"))
        return false;
    log(QStringLiteral("Process Name != activate"), LogLevel::Info, kLaunchTag);
    if (processName == QStringLiteral("AdobeReader")) {
        // The reader's consent is asked of System Events, which cannot be started here.
        log(QStringLiteral("Failed to launch System Events Application to check mojave authorization"),
            LogLevel::Warning, kLaunchTag);
        return false;
    }
    if (m_common.checkAuthforApp(processName))
        return false;
    log(QStringLiteral("Show alert for authorization"), LogLevel::Info, kLaunchTag);
    if (!m_common.showAlert(processName, actionName))
        return false;
    terminate();
    return true;
}

void AppDelegate::showWindowForMode(Mode mode)
{
    const auto windows = IntegrationWindows::installed();
    // Selecting attachments has a window of its own; the remaining modes that get here share the
    // main window.
    const bool shown = mode == Mode::SelectandSaveAttachments ? windows->showSelectAndSaveWindow(m_common)
                                                              : windows->showMainWindow(m_common);
    if (!shown) {
        // Nothing on screen would carry the action out, while the watcher waits for it.
        log(QStringLiteral("No window for mode ") + rawValue(mode) + QStringLiteral(". Terminating cvAI"),
            LogLevel::Error, kLaunchTag);
        terminate();
        return;
    }
    // Not before the window is shown: from here on open() passes later URLs to a new process,
    // which would be wrong for an action that never began.
    handOff();
    log(QStringLiteral("Application is not active"), LogLevel::Warning, kLaunchTag);
    Global::KeepInDock();
}

bool AppDelegate::folderAccessDenied(const QString& message)
{
    // A true result means that termination is already under way, so callers return without further
    // work.
    if (Global::checkPermission(Constants::CorvaneApplicationIntegrationAppTitle(), QString()))
        return false;
    log(message, LogLevel::Warning, kLaunchTag);
    terminate();
    return true;
}
