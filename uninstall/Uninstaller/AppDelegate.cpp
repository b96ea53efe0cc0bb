#include "AppDelegate.h"

#include "AppViewController.h"
#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Foundation/Localization.h"
#include "OtherSessions.h"
#include "Platform/ApplicationTerminator.h"
#include "Platform/InstalledPrograms.h"
#include "Session/Global.h"
#include "UninstallerTexts.h"
#include "UninstallerTraces.h"
#include "Foundation/Log.h"
#include "Platform/PrivateFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>

namespace {

const QString kTag;

}  // namespace

AppDelegate::AppDelegate(std::shared_ptr<AdminAuthorizer> authorizer)
    : m_authorizer(std::move(authorizer)), m_missingAboveThePrivateFolder(UninstallerTraces::missingAboveThePrivateFolder())
{
}

AppDelegate::~AppDelegate() = default;

ProgramDescription AppDelegate::program()
{
    return {QStringLiteral("com.corvane.Uninstaller"), QStringLiteral("Corvane Uninstall"), QStringLiteral("Corvane Uninstall"),
            QStringLiteral(CORVANE_VERSION), QStringLiteral(CORVANE_BUILD), false};
}

QStringList AppDelegate::applicationWillFinishLaunching(const QStringList&)
{
    // The uninstaller's log lies in its private folder, outside the folders
    // the removal takes away (where it would make a log folder anew) and
    // puts back (where it would stand in the way).
    const QString logs = PrivateFolder::ensureSubfolder(UninstallerTraces::logFolderName());
    if (!logs.isEmpty())
        Log::logger().setDirectory(logs);
    m_appVC = std::make_unique<AppViewController>(m_authorizer);
    m_appVC->setTerminationRequest([this] { terminate(); });
    // The window goes once the event loop has ended, not from inside one of
    // its own handlers that asked for the end.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [this] { m_appVC.reset(); });

    const QStringList arguments = QCoreApplication::arguments();
    CORVANE_LOG("Corvane uninstaller applicationWillFinishLaunching [" + arguments.join(QStringLiteral(", ")) + "]",
                LogLevel::Info, kTag);
    m_appVC->runButton->setText(localized(UninstallerTexts::Cancel));
    if (arguments.contains(QStringLiteral("silent"))) {
        CORVANE_LOG(QStringLiteral("Corvane uninstaller applicationWillFinishLaunching silent mode"), LogLevel::Info, kTag);
        // No window and no entry in the task bar: the run goes on unseen.
        m_appVC->isSilentMode = true;
        return {};
    }
    CORVANE_LOG(QStringLiteral("Corvane uninstaller applicationWillFinishLaunching regular mode"), LogLevel::Info, kTag);
    m_appVC->show();
    m_appVC->raise();
    m_appVC->activateWindow();
    return {};
}

void AppDelegate::applicationDidFinishLaunching()
{
    CORVANE_LOG(QStringLiteral("Corvane uninstaller applicationDidFinishLaunching"), LogLevel::Info, kTag);
    // Applies the configured logging switch and level.
    Global::getDownloadDirectory();
    if (const std::optional<qint64> other = otherUninstaller()) {
        refuse(localized(UninstallerTexts::OtherUninstaller).arg(*other));
        return;
    }
    if (checkMultipleUserSessions()) {
        refuse(Constants::MultiUserSessionWarning());
        return;
    }
    if (isAcrobatReaderRunning().running) {
        refuse(Constants::AcrobatRunningWarning());
        return;
    }
    m_appVC->startHelper();
}

// Another uninstaller of this user, found by the executable it runs.
std::optional<qint64> AppDelegate::otherUninstaller()
{
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        // One that runs an uninstaller that was replaced since counts too.
        const QString running = QFile::symLinkTarget("/proc/" + entry + "/exe");
        if (number && pid != QCoreApplication::applicationPid() && (running == self || running == self + " (deleted)"))
            return pid;
    }
    return std::nullopt;
}

void AppDelegate::applicationWillTerminate()
{
    CORVANE_LOG(QStringLiteral("Begin applicationWillTerminate"), LogLevel::Info, kTag);
    if (m_appVC) {
        m_appVC->quitXPCandInvalidate();
        m_suiteRemoved = m_appVC->m_suiteRemoved;
    }
    CORVANE_LOG(QStringLiteral("End applicationWillTerminate"), LogLevel::Info, kTag);
}

ProgramDelegate::TerminateReply AppDelegate::applicationShouldTerminate()
{
    if (!m_appVC || m_appVC->endsByItself())
        return TerminateReply::Now;
    // While a run or its rollback is under way no request of the user's ends
    // the program at once, however often it comes: the run asks the question,
    // the rollback is waited for, and the program ends when either is settled.
    if (m_appVC->runsOrRollsBack()) {
        if (m_appVC->isRollBackRunning)
            CORVANE_LOG(QStringLiteral("The rollback ends first"), LogLevel::Info, kTag);
        else
            m_appVC->quitCalled();
        m_endPutOff = true;
        return TerminateReply::Later;
    }
    if (!m_appVC->userIntiatedQuit)
        return TerminateReply::Now;
    const bool quit = m_appVC->quitCalled();
    m_appVC->userIntiatedQuit = false;
    if (quit)
        return TerminateReply::Now;
    m_endPutOff = true;
    return TerminateReply::Later;
}

void AppDelegate::removeOwnTracesIfTheSuiteWent() const
{
    if (m_suiteRemoved)
        UninstallerTraces::remove(program().bundleIdentifier, m_missingAboveThePrivateFolder);
}

bool AppDelegate::checkMultipleUserSessions()
{
    // Both are always asked.
    const bool agent = OtherSessions::runsElsewhere(InstalledPrograms::executablePath(QStringLiteral("com.corvane.vellagent")));
    const bool watcher =
        OtherSessions::runsElsewhere(InstalledPrograms::executablePath(QStringLiteral("com.corvane.useractionwatcher")));
    CORVANE_LOG("Other sessions run " + Constants::CorvaneAgentAppTitle() + ": " + (agent ? "yes" : "no") + ", " +
                    Constants::CorvaneWatcherAppTitle() + ": " + (watcher ? "yes" : "no"),
                LogLevel::Info, kTag);
    return agent || watcher;
}

// This system has no Acrobat Reader whose extension the removal would take.
AppDelegate::ReaderCheck AppDelegate::isAcrobatReaderRunning()
{
    return {};
}

void AppDelegate::terminate()
{
    // An end that was put off: the program's own request ends it now; the
    // user's is answered as a first one would be, since the framework lets
    // requests that come meanwhile change nothing.
    if (m_endPutOff) {
        if (m_appVC->endsByItself() || applicationShouldTerminate() == TerminateReply::Now) {
            m_endPutOff = false;
            finishTermination();
        }
        return;
    }
    ApplicationTerminator::requestTermination();
}

void AppDelegate::refuse(const QString& warning)
{
    CorvaneAlert::showAlert(warning, {Constants::OKButtonCaption()}, AlertStyle::Warning, Constants::CorvaneUninstallTitle(),
                            AlertAction::FirstButton);
    m_appVC->endProgram();
}
