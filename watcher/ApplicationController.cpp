#include "ApplicationController.h"

#include "AppDelegate.h"
#include "HelperFunctions.h"

#include "Engine/CheckInAndCheckOutManager.h"
#include "Engine/PersistentController.h"
#include "Session/CorvaneConfiguration.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

#include "Platform/ProcessProbe.h"

#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <chrono>

namespace {

const QString kTag = QStringLiteral("UAW");
const QString kAutomationTag = QStringLiteral("UAW:AUTOMATION");
const QString kTemporaryFailure = QStringLiteral("Temporary failure");
// What the pending row says until its check-in has run.
const QString kClosedNotCheckedIn =
    QStringLiteral("The document was closed in its application and waits to be checked in.");
const QString kOpenAction = QStringLiteral("Open document");
// A launched process that ends sooner, leaving the document as it was, has
// handed it to an instance of its application that already ran; it was never
// the document's editor.
constexpr qint64 kLauncherLifeMilliseconds = 5000;
// How often the process a launcher handed the document to is looked for until that life has passed: the
// program's instance may start only once the launcher asked for it.
constexpr std::chrono::milliseconds kTakerLookPeriod{250};

void log(const QString& message, LogLevel level = LogLevel::Info, const QString& tag = kTag,
         std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, level, tag, where);
}

void writeRow(const QString& docID, const QVariantMap& values) { PersistentController::updatePersistent(docID, values); }

// A check-in that waits for the user or a later close: a failure the agent lists and counts.
bool isPendingCheckIn(const QString& docID)
{
    const QString status = PersistentController::GetState(docID, PersistentAttribute::currentstatus).toString();
    return status == rawValue(Persistentresult::temporaryfailed) ||
           status == rawValue(Persistentresult::permanentfailed);
}

}  // namespace

ApplicationController::ApplicationController(AppDelegate& delegate) : m_delegate(delegate)
{
    connect(&m_applicationEnd, &ProcessEndWatch::ended, this, &ApplicationController::applicationTerminated);
}

ApplicationController::~ApplicationController() { log(QStringLiteral("Clear observer")); }

bool ApplicationController::addOpenDocumentHandler(const QString& filePath, const QString& docID)
{
    const QUrl url = QUrl::fromLocalFile(filePath);
    log(QStringLiteral("Going to launch application using URL - ") + url.toString());
    // An owner file beside a tracked document is its open editor's: removing
    // it would make the document look closed.
    if (Global::Config().ClearLock() && !m_delegate.userActionWatcher().isTracked(filePath))
        m_helper.deleteOwnerFile(filePath);
    const QFileInfo file(filePath);
    if (!file.isFile() || !file.isReadable()) {
        Global::showWatcherAlert();
        return undoAndNotify(filePath, docID);
    }
    if (url.path().isEmpty()) {
        log(QStringLiteral("Empty filepath..."));
        return undoAndNotify(filePath, docID);
    }
    return open(filePath, docID) || undoAndNotify(filePath, docID);
}

bool ApplicationController::open(const QString& filePath, const QString& docID)
{
    writeRow(docID, {{QStringLiteral("currentstate"), QStringLiteral("opening")}});
    log(QStringLiteral("**Trying to open document ") + filePath);
    m_openedFile = FileIdentity::of(filePath);
    m_sideFileEventsAtOpen = m_delegate.userActionWatcher().sideFileEvents(filePath);
    const Workspace::OpenResult opened = Workspace::openFile(filePath);
    if (!opened.process) {
        writeRow(docID, {{QStringLiteral("currentstatus"), kTemporaryFailure},
                         {QStringLiteral("failedmessage"), opened.error}});
        log(opened.error, LogLevel::Error);
        m_openFailure = opened.error;
        return false;
    }
    m_runningApp = opened.process;
    m_program = opened.program;
    m_programName = opened.applicationName;
    log(QStringLiteral("**Valid application - %1  %2").arg(opened.process->pid).arg(opened.applicationName));
    // A check-in that waits (an edit not sent, a close the program tells only by its end) stays listed and
    // counted while the document is open again: it is no success yet.
    if (!isPendingCheckIn(docID))
        writeRow(docID, {{QStringLiteral("currentstatus"), QStringLiteral("Success")}});
    watchApplication(*opened.process);
    // The desktop's launch has no step that raises the editor's window: that is the window manager's.
    log(opened.wasAlreadyOpen
            ? QStringLiteral("**The document is open already in process %1").arg(opened.process->pid)
            : QStringLiteral("**Launched %1 as process %2").arg(opened.applicationName).arg(opened.process->pid));
    m_openDocumentPath = filePath;
    m_documentID = docID;
    if (HelperFunctions::terminateFlagExists()) {
        log(QStringLiteral("Terminating app"), LogLevel::Debug, kAutomationTag);
        m_applicationEnd.terminate();
        log(QStringLiteral("Activating application and adding document into Open Documents List"));
        return false;
    }
    enterDocument(filePath, docID);
    finishedLaunching();
    return true;
}

void ApplicationController::enterDocument(const QString& filePath, const QString& docID)
{
    log(QStringLiteral("Activating application and adding document into Open Documents List"));
    log(QStringLiteral("openDocument - true"));
    log(QStringLiteral("**") + filePath +
        (Global::isfileReadOnly(filePath) ? QStringLiteral(" is READ-ONLY") : QStringLiteral(" is READWRITE")));
    m_delegate.updateOpenDocumentsDictionary(filePath, openRecord());
    writeRow(docID, {{QStringLiteral("processid"), qint64(m_runningApp->pid)}});
}

// The launch hands back the process it started, so its end of launching is
// known as soon as the open has returned; the entry it makes finds the
// document listed already.
void ApplicationController::finishedLaunching()
{
    log(QStringLiteral("keyPath:finishedLaunching"));
    log(QStringLiteral("@@@@@@@@ Finished Launching application..."));
    if (!m_runningApp)
        return;
    log(QStringLiteral("@@@@@ Adding dictionary item..."));
    log(QStringLiteral("Added <") + m_openDocumentPath.value_or(QString()) +
        QStringLiteral("> into open documents list..."));
    m_delegate.updateOpenDocumentsDictionary(m_openDocumentPath.value_or(QString()), openRecord());
}

FileInfo ApplicationController::openRecord() const
{
    return FileInfo(std::int32_t(m_runningApp->pid), true, m_documentID.value_or(QString()), false, false,
                    m_openDocumentPath.value_or(QString()), Global::ServerURL(), false);
}

void ApplicationController::watchApplication(const Workspace::Process& process)
{
    m_sinceLaunch.start();
    m_launched = process.pid;
    // A process gone before its watch began (a launcher that handed the document on at once, an editor that
    // saved and quit) ended all the same; told once the open has entered the document.
    if (!m_applicationEnd.start(process.pid, process.startTime))
        QMetaObject::invokeMethod(this, &ApplicationController::applicationTerminated, Qt::QueuedConnection);
}

bool ApplicationController::undoAndNotify(const QString& filePath, const QString& docID)
{
    log(QStringLiteral("Failed to open document. Undo checkout..."), LogLevel::Warning);
    const bool automation = HelperFunctions::isAutomationEnabled();
    if (automation) {
        log(QStringLiteral("UNDO CHECKOUT"), LogLevel::Debug, kAutomationTag);
        m_automation.writeComponentTestingResultInPlist(false, filePath, docID, QStringLiteral("UNDO CHECKOUT"));
    } else {
        undoCheckOut(filePath, docID);
    }
    log(QStringLiteral("Show failed notification to the user"));
    // Why the desktop could not open it (no application for its type) is what
    // the user can act on.
    const QString unable = QStringLiteral("Unable to open the document.");
    m_helper.showDetailedNotificationAlert(false, QStringLiteral("open"),
                                           m_openFailure.isEmpty() ? unable : unable + u' ' + m_openFailure);
    if (automation) {
        log(QStringLiteral("FAILED TO OPEN DOCUMENT"), LogLevel::Debug, kAutomationTag);
        m_automation.writeComponentTestingResultInPlist(false, QUrl::fromLocalFile(filePath).toString(), docID,
                                                        QStringLiteral("FAILED TO OPEN DOCUMENT"));
    }
    return false;
}

void ApplicationController::undoCheckOut(const QString& filePath, const QString& docID)
{
    CheckInAndCheckOutManager().undoUnopenedCheckOut(docID, filePath, kOpenAction);
}

void ApplicationController::applicationTerminated()
{
    log(QStringLiteral("keyPath:terminated"));
    if (m_sinceLaunch.elapsed() < kLauncherLifeMilliseconds) {
        // An editor that removed its lock file and quit at once: the removal's event may come in after the end.
        QTimer::singleShot(kTakerLookPeriod, this, &ApplicationController::lookForTaker);
        return;
    }
    log(QStringLiteral("@@@@@@@@ TERMINATED...docid") + m_documentID.value_or(QString()) + QStringLiteral(" path") +
        m_openDocumentPath.value_or(QString()) + QStringLiteral(","));
    // An editor that saved and quit at once ends as soon as a launcher does, but has changed the document.
    const bool changed = documentChanged();
    if (changed)
        log(QStringLiteral("The launched process %1 changed the document and ended: it closed it").arg(m_launched));
    ended(changed);
}

// A launcher hands the document to the running instance of its program and ends, before or after the
// instance showed it or saved it, and so may a process that activates the program; an editor closed at a
// glance ends as soon. Which one it was, only a process that took the document tells. One that runs the
// program but shows nothing of the document yet may still be loading it: until the launcher's life has
// passed, the process that shows it is looked for, and the user is told only once none did.
void ApplicationController::lookForTaker()
{
    const QString path = m_openDocumentPath.value_or(QString());
    // Another process of the program (one that shows another document) took nothing from an editor that
    // kept a lock file beside this one and let it go: that editor was no launcher.
    if (m_runningApp->pid == m_launched && sideFileLetGo()) {
        log(QStringLiteral("Process %1 let go of the file it kept beside ").arg(m_launched) + path +
            QStringLiteral(" and ended: it closed the document"));
        ended(true);
        return;
    }
    const std::optional<DocumentHolding::Taker> taker =
        m_delegate.userActionWatcher().documentHolding().takerOf(path, m_program, m_launched);
    const bool lifePassed = m_sinceLaunch.elapsed() >= kLauncherLifeMilliseconds;
    const auto lookAgain = [this] { QTimer::singleShot(kTakerLookPeriod, this, &ApplicationController::lookForTaker); };
    if (!taker) {
        // The program's instance may start only once the launcher asked for it.
        if (m_runningApp->pid == m_launched && !lifePassed) {
            lookAgain();
            return;
        }
        // What was followed closed the document: at a glance, after a save, or the instance that took it.
        log(QStringLiteral("Process %1 ended and nothing of its program took ").arg(m_runningApp->pid) + path +
            QStringLiteral(": it closed the document"));
        ended(true);
        return;
    }
    if (taker->pid <= 0) {
        log(QStringLiteral("The launched process %1 handed the document over and ended").arg(m_launched));
        m_delegate.userActionWatcher().launchedProcessEnded(path, std::int32_t(m_runningApp->pid), false);
        return;
    }
    if (taker->pid != m_runningApp->pid && !follow(taker->pid))
        return;
    if (taker->showsDocument)
        return;
    if (!lifePassed)
        lookAgain();
    else if (m_delegate.userActionWatcher().isToBeToldOf(path, std::int32_t(taker->pid)))
        tellClosedAtProgramEnd();
}

bool ApplicationController::follow(qint64 taker)
{
    const QString path = m_openDocumentPath.value_or(QString());
    const std::optional<FileInfo> record =
        m_delegate.userActionWatcher().followTaker(path, std::int32_t(m_runningApp->pid), std::int32_t(taker));
    // A later open of the document follows what it launched.
    if (!record)
        return false;
    log(QStringLiteral("The launched process %1 handed the document over and ended; process %2 of its program took ")
            .arg(m_launched)
            .arg(taker) +
        path + QStringLiteral(", and its close is told by that process now"));
    m_runningApp = Workspace::Process{taker, ProcessProbe::startTime(taker).value_or(0)};
    writeRow(m_documentID.value_or(QString()), {{QStringLiteral("processid"), taker}});
    // A watcher started later restores the process that has the document.
    m_delegate.replaceCacheFile(path, *record);
    return true;
}

void ApplicationController::tellClosedAtProgramEnd()
{
    const QString program = m_programName.isEmpty() ? QFileInfo(m_program).fileName() : m_programName;
    const QString name = QFileInfo(m_openDocumentPath.value_or(QString())).fileName();
    log(QStringLiteral("**") + name + QStringLiteral(" is checked in when ") + program +
        QStringLiteral(" quits: the program shows nothing of the document"));
    const QString told = QStringLiteral("Checked in when %1 quits: %1 shows no sign of which documents it has open. To "
                                        "check it in sooner, close it in %1 and check it in from Check In Documents.")
                             .arg(program);
    writeRow(m_documentID.value_or(QString()),
             {{QStringLiteral("currentstatus"), kTemporaryFailure}, {QStringLiteral("failedmessage"), told}});
    ApiHelper::postUpdateBadgeCount();
    m_helper.showDetailedNotificationAlert(true, name, told);
}

void ApplicationController::ended(bool closedIt)
{
    const QString path = m_openDocumentPath.value_or(QString());
    const std::int32_t pid = std::int32_t(m_runningApp->pid);
    writeRow(m_documentID.value_or(QString()),
             {{QStringLiteral("currentstatus"), kTemporaryFailure}, {QStringLiteral("failedmessage"), kClosedNotCheckedIn}});
    m_delegate.userActionWatcher().launchedProcessEnded(path, pid, closedIt);
}

bool ApplicationController::sideFileLetGo()
{
    const QString path = m_openDocumentPath.value_or(QString());
    UserActionWatcher& watcher = m_delegate.userActionWatcher();
    if (watcher.documentHolding().hasOwnerFile(path))
        return false;
    const QStringList events = watcher.sideFileEvents(path);
    for (qsizetype i = 0; i < events.size(); ++i)
        if (events[i] != m_sideFileEventsAtOpen.value(i) && events[i].endsWith(QLatin1String(":Removed")))
            return true;
    return false;
}

bool ApplicationController::documentChanged() const
{
    const std::optional<FileIdentity> now = FileIdentity::of(m_openDocumentPath.value_or(QString()));
    return !now || !m_openedFile || !now->hasSameContentState(*m_openedFile);
}
