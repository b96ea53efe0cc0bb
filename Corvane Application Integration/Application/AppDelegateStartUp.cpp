// The start-up tasks that run behind the splash on a thread of their own, and
// the steps they hand to the main thread.
#include "Application/AppDelegate.h"

#include "Application/AppDelegateSupport.h"
#include "Application/SplashScreenWindowController.h"
#include "AutomationSwitches/Automation.h"
#include "Delegate/StartUpActions.h"
#include "Engine/CheckInAndCheckOutManager.h"
#include "Session/ApiHelper.h"
#include "Session/Global.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

using namespace AppDelegateSupport;

namespace {

// The match is exact and case-sensitive. For these words loadStartUpObjects() returns without
// running an action or requesting termination, and startUp() then closes the splash.
bool isWindowModeHandOff(const QString& first)
{
    static const QStringList windowModes{"Save",   "UploadDocument", "Open",           "UploadDocuments",
                                         "Browse", "SaveNewVersion", "SaveNewDocument"};
    return windowModes.contains(first);
}

QString yesNo(bool answer)
{
    return answer ? QStringLiteral("YES") : QStringLiteral("NO");
}

bool onMainThreadNow()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

// Body of the worker thread. The tasks run here, while whatever touches windows is passed to the
// main thread through m_eventContext.
void AppDelegate::startUp(const QStringList& openFiles)
{
    log(QStringLiteral("Load startup objects..."), LogLevel::Debug, kSplashTag);
    loadStartUpObjects(openFiles);
    log(QStringLiteral("Finished loading startup objects"), LogLevel::Debug, kSplashTag);
    // Queued without waiting, unlike onMainThread(): nothing on this thread depends on the splash
    // being closed.
    QMetaObject::invokeMethod(&m_eventContext, [this] {
        log(QStringLiteral("Running operations inside main queue"), LogLevel::Debug, kSplashTag);
        log(QStringLiteral("startUpCompletionOperation main thread? ANS - ") + yesNo(onMainThreadNow()),
            LogLevel::Debug, kSplashTag);
        if (m_splashWindowController)
            m_splashWindowController->close();
        log(QStringLiteral("Open/Show the application main screen"), LogLevel::Debug, kSplashTag);
    });
    // Set after the closing step is queued, so that the last processEvents() in waitForStartUp()
    // still finds that step.
    m_startUpDone = true;
}

void AppDelegate::Initialize()
{
    log(QStringLiteral("***Begin Initialize"), LogLevel::Info, kLaunchTag);
    Global::setApplicationName(QStringLiteral("Corvane Application Integration"));
    Global::setSubSystem(QStringLiteral("com.corvane.corvanevell"));
    Global::setCategory(QStringLiteral("corvaneVell"));
    Global::GetUserCredentials();
    const ProgramDescription description = program();
    log(description.applicationName + QStringLiteral(" -  ") + description.versionNumber + QStringLiteral("(") +
            description.buildNumber + QStringLiteral(") [") + Global::getProcessorArchitecture() +
            QStringLiteral("]"),
        LogLevel::Debug, kLaunchTag);
    log(description.applicationName + QStringLiteral(" -  ") + QCoreApplication::applicationFilePath(),
        LogLevel::Debug, kLaunchTag);
    log(QStringLiteral("Server: ") + Global::ServerURL(), LogLevel::Debug, kLaunchTag);
    if (Global::UserID().isEmpty())
        log(QStringLiteral("UserID: *****"), LogLevel::Warning, kLaunchTag);
    else
        log(QStringLiteral("UserID: ") + Global::UserID(), LogLevel::Debug, kLaunchTag);
    if (Global::FullUserName().isEmpty())
        log(QStringLiteral("User Name: *****"), LogLevel::Warning, kLaunchTag);
    else
        log(QStringLiteral("User Name: ") + Global::FullUserName(), LogLevel::Debug, kLaunchTag);
    log(QStringLiteral("Login Type: ") + Global::getTypeOfLoginDescription(Global::TypeOfLogin()), LogLevel::Debug,
        kLaunchTag);
    log(QStringLiteral("***End Initialize"), LogLevel::Info, kLaunchTag);
}

// Chooses the work by the first entry: a window mode word ends the method early, "/L", "/F" or
// "SaveAndSync" goes to runLinkTask(), and anything else is handed to processDLKFile() if the mode
// is CVLDLK. It runs on the worker thread, so steps needing the main thread go through
// onMainThread().
void AppDelegate::loadStartUpObjects(const QStringList& openFiles)
{
    log(QStringLiteral("Begin loadStartUpObjects"), LogLevel::Debug, kLoadTag);
    log(QStringLiteral("loadStartUpObjects running on main thread? ANS - ") + yesNo(onMainThreadNow()),
        LogLevel::Debug, kLoadTag);
    Initialize();
    // A download that an earlier run left unfinished must not hold its check-out for this run's open.
    CheckInAndCheckOutManager().clearAbandonedDownloads();
    // value() gives an empty string for an empty list, where at() would be out of range.
    const QString first = openFiles.value(0);
    if (isWindowModeHandOff(first)) {
        log(QStringLiteral("App Mode - ") + first, LogLevel::Warning, kLoadTag);
        return;
    }
    log(QStringLiteral("Running action..."), LogLevel::Debug, kLoadTag);
    const bool exists = !first.isEmpty() && QFileInfo::exists(first);
    Automation automation;
    const bool automationRun = automation.CheckIfAutomationServiceMenuAction();
    // The size test guards the read of index 1. With "Download" there, the method returns before
    // any link or file is processed; with another action it falls through to the ordinary choice
    // below.
    if (automationRun && m_launchArguments.size() >= 2) {
        const QString action = m_launchArguments.at(1);
        if (action == QStringLiteral("Download") || action == QStringLiteral("openDocument")) {
            log(QStringLiteral("Is Automation return,"), LogLevel::Debug, "cvAI:AUTOMATION:CVL");
            return;
        }
        log(QStringLiteral("Is Automation no return,"), LogLevel::Debug, "cvAI:AUTOMATION:CVL");
    }
    // An entry that names an existing file is not taken as a command word, even if the file is
    // called "SaveAndSync".
    if (!exists && (first == QStringLiteral("/L") || first == QStringLiteral("/F") ||
                    first == QStringLiteral("SaveAndSync"))) {
        runLinkTask(first, openFiles, automationRun);
        return;
    }
    log(QStringLiteral("CVL Parameter is empty"), LogLevel::Info, kStartUpTag);
    // "/L" and "/F" get this far only when a file of that name exists. An empty first entry also
    // passes this test, so in CVLDLK mode processDLKFile() is called with an empty path.
    if (first != QStringLiteral("/L") && first != QStringLiteral("/F")) {
        log(QStringLiteral("parameter not equal to /L or /F "), LogLevel::Warning, kStartUpTag);
        if (m_common.getMode() == Mode::CVLDLK) {
            log(QStringLiteral("Processign DLK file - ") + first, LogLevel::Info, kStartUpTag);
            onMainThread([this, first] { StartUpActions::installed()->processDLKFile(m_common, first); });
            terminate();
            return;
        }
    }
    log(QStringLiteral("End loadStartUpObjects"), LogLevel::Debug, kLoadTag);
}

// Carries out the command word according to the mode, not the word alone: CVLDLK processes a link
// or link file, SaveAndSync syncs the document, and other modes only log. The first two request
// termination when their step is over.
void AppDelegate::runLinkTask(const QString& first, const QStringList& openFiles, bool automationRun)
{
    log(QStringLiteral("Mode - ") + first, LogLevel::Debug, kStartUpTag);
    const Mode mode = m_common.getMode();
    if (mode == Mode::CVLDLK) {
        Global::GetUserCredentials();
        // Ends early only if there is nothing to process: both links are empty, and neither
        // "SaveAndSync" nor an automation run accounts for that.
        if (cvlLink().isEmpty() && dlkLink().isEmpty() && first != QStringLiteral("SaveAndSync") && !automationRun) {
            log(QStringLiteral("CVL Parameter is empty. Terminating cvAI"), LogLevel::Warning, kStartUpTag);
            terminate();
            return;
        }
        QString commandType;
        QString input;
        // In an automation run the link comes from the second entry instead of an open event. For
        // a first entry other than "/L" both the type and the input stay empty.
        if (automationRun) {
            if (first == QStringLiteral("/L")) {
                const QString link = openFiles.value(1);
                appendArguments({QStringLiteral("/L"), link});
                // m_cvlLink is written here on the worker thread and in openUrls() as well, hence
                // the lock.
                const std::lock_guard lock(m_mutex);
                m_cvlLink = link;
                commandType = QStringLiteral("/L");
                input = link;
            }
        } else if (!cvlLink().isEmpty()) {
            commandType = QStringLiteral("/L");
            input = cvlLink();
        } else {
            // The command type stays empty for a link file, which leads processCVLParameters() to
            // its default branch, where processDLKFile() is called just as for "/F".
            input = dlkLink();
        }
        // This blocks until the step has run, so terminate() below does not cut the processing
        // off. Both strings are captured by value.
        onMainThread([this, commandType, input] { processCVLParameters(commandType, input); });
        log(QStringLiteral("Finished process CVL Parameters ") + commandType + QStringLiteral(" - ") +
                CVLHandler::logged(input),
            LogLevel::Debug, kStartUpTag);
        terminate();
    } else if (mode == Mode::SaveAndSync) {
        log(QStringLiteral("Save and Sync document"), LogLevel::Warning, kStartUpTag);
        log(QStringLiteral("Get logged in user..."), LogLevel::Debug, "LM");
        onMainThread([this] { StartUpActions::installed()->saveAndSync(m_common); });
        terminate();
    } else {
        log(QStringLiteral("End loadStartUpObjects"), LogLevel::Debug, kLoadTag);
    }
}

void AppDelegate::processCVLParameters(const QString& commandType, const QString& input)
{
    log(QStringLiteral("processCVLParameters started"), LogLevel::Info, kLaunchTag);
    const QString type = commandType.trimmed();
    const auto actions = StartUpActions::installed();
    Common::CVLResult outcome;
    if (type == QStringLiteral("/L")) {
        log(QStringLiteral("Process CVL Link"), LogLevel::Info, kLaunchTag);
        outcome = actions->processCVLLink(m_common, input, false);
    } else if (type == QStringLiteral("/F")) {
        log(QStringLiteral("Process DLK file"), LogLevel::Info, kLaunchTag);
        outcome = actions->processDLKFile(m_common, input);
    } else {
        log(QStringLiteral("default : Process DLK file"), LogLevel::Info, kLaunchTag);
        outcome = actions->processDLKFile(m_common, input);
    }
    // Success needs both the status and a verb; a true status with an empty verb goes on to the
    // error test.
    if (outcome.status && !outcome.verb.isEmpty())
        return;
    // A result that is neither a success nor of type Error ends without an alert. In an error
    // alert the outcome's own message is shown only if a verb is known; otherwise a general text
    // stands in.
    if (outcome.type == ResultType::Error) {
        ApiHelper().showDetailedNotificationAlert(
            false, QStringLiteral("Open document"),
            outcome.verb.isEmpty() ? QStringLiteral("Unable to open the document.") : outcome.message);
        log(QStringLiteral("processCVLParameters failed"), LogLevel::Warning, kLaunchTag);
    }
}

// Runs a step on the main thread and blocks the worker until it has finished or the program is
// ending. Callers therefore cannot take a return as proof that the step ran.
void AppDelegate::onMainThread(const std::function<void()>& step)
{
    // The start-up waits here for the main thread; on the main thread itself it would wait for ever.
    Q_ASSERT(!onMainThreadNow());
    // Shared, not a local variable, because the wait may give up at the program's end while the
    // queued call is still pending; that call would then write to a stack frame that is gone. The
    // step is copied for the same reason.
    const auto ran = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        &m_eventContext,
        [this, step, ran] {
            // A step that is delivered after the ending began is skipped, but the flag is still
            // set and the waiter woken.
            if (!startUpEnding())
                step();
            {
                // Set under the mutex of the wait, so the change cannot slip in between the
                // waiter's test and its sleep and leave the notification unheard. The step itself
                // runs outside the lock.
                const std::lock_guard lock(m_stepMutex);
                *ran = true;
            }
            m_stepFinished.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(m_stepMutex);
    // Once the program ends the step never runs: waiting on would keep the
    // process from ending, or leave this thread running past the application.
    m_stepFinished.wait(lock, [this, &ran] { return *ran || m_startUpEnding; });
}

bool AppDelegate::startUpEnding() const
{
    const std::lock_guard lock(m_stepMutex);
    return m_startUpEnding;
}

// Raises the flag, wakes the worker, then joins it, in that order. Joining first could block for
// ever: the main thread would wait for the worker while the worker waits for a step that only the
// main thread can run.
void AppDelegate::endStartUp()
{
    {
        const std::lock_guard lock(m_stepMutex);
        m_startUpEnding = true;
    }
    m_stepFinished.notify_all();
    // The start-up uses the application object, so it must not outlive it.
    if (m_startUp.joinable())
        m_startUp.join();
}

// Handles events while waiting, because a plain join would keep the steps of onMainThread() from
// running and neither thread would get on.
void AppDelegate::waitForStartUp()
{
    while (m_startUp.joinable() && !m_startUpDone)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The done flag is set at the very end of startUp(), so this join is short.
    if (m_startUp.joinable())
        m_startUp.join();
    // Delivers the closing of the splash that the worker may have queued just before it finished.
    QCoreApplication::processEvents();
}
