#include "Program/ProgramStartup.h"

#include "Engine/PersistentController.h"
#include "Login/ApiHelperAccess.h"
#include "Login/LoginManager.h"
#include "Messaging/NotificationController.h"
#include "Platform/MainThreadTerminator.h"
#include "Platform/ProgramIdentity.h"
#include "Platform/ProgramPresence.h"
#include "Platform/RunningPrograms.h"
#include "Platform/TerminationSignals.h"
#include "Platform/TimingMarks.h"
#include "Platform/UrlChannel.h"
#include "Program/SingleInstance.h"
#include "RestV1/RestApiVersion1.h"
#include "RestV2/RestApiVersion2.h"
#include "Session/Global.h"

#include <QCoreApplication>

#include <csignal>

namespace {

const QString kTag = QStringLiteral("APP:START");

extern "C" void ignoreSignal(int) {}

// Gives the launch arguments to the delegate the way later ones arrive.
void openLaunchArguments(const QStringList& arguments, ProgramDelegate& delegate)
{
    for (const QString& argument : arguments)
        delegate.openFrom(argument, UrlSource::Desktop);
}

}  // namespace

void ProgramStartup::prepareProcess()
{
    TimingMarks::mark("main");
    // A write to a closed pipe (the terminal or the reader that started the
    // program went away) fails with EPIPE instead of ending the program. A
    // handler that does nothing, unlike SIG_IGN, is not inherited across exec:
    // the programs this one starts get the default action back.
    struct sigaction action {};
    action.sa_handler = ignoreSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
}

int ProgramStartup::run(int& argc, char** argv, const ProgramDescription& program, ProgramDelegate& delegate)
{
    prepareProcess();
    QCoreApplication application(argc, argv);
    return runIn(application, program, delegate);
}

int ProgramStartup::runIn(QCoreApplication& application, const ProgramDescription& program,
                          ProgramDelegate& delegate, const std::function<void()>& installWindowPorts)
{
    TimingMarks::mark("application");
    setIdentity(program);
    UrlReceiver receiver;
    if (program.runsOncePerUser) {
        switch (SingleInstance::claim(receiver, program.bundleIdentifier, application.arguments().mid(1))) {
        case SingleInstance::Claim::First:
            break;
        case SingleInstance::Claim::HandedOver:
            CORVANE_LOG(QStringLiteral("Another instance runs; handed the arguments over"), LogLevel::Info, kTag);
            installSessionPorts();
            // The start may have to tell the user that it ends.
            if (installWindowPorts)
                installWindowPorts();
            delegate.anotherInstanceRuns(application.arguments().mid(1));
            return 0;
        case SingleInstance::Claim::Failed:
            CORVANE_LOG(QStringLiteral("Another instance listens but took nothing; ending"), LogLevel::Error, kTag);
            return 1;
        }
    } else if (!receiver.listen(program.bundleIdentifier)) {
        CORVANE_LOG(QStringLiteral("URLs of this program go to another instance"), LogLevel::Info, kTag);
    }
    installSessionPorts();
    if (installWindowPorts)
        installWindowPorts();
    return runEventLoop(application, program, delegate, receiver);
}

void ProgramStartup::setIdentity(const ProgramDescription& program)
{
    ProgramIdentity::set(program.bundleIdentifier, program.bundleName, program.applicationName);
    ProgramIdentity::setVersion(program.versionNumber, program.buildNumber);
    QCoreApplication::setApplicationVersion(program.versionNumber);
}

void ProgramStartup::installSessionPorts()
{
    Global::installPorts();
    NotificationController::installPorts();
    LoginManager::installSessionAccess();
    ApiHelperAccess::installApiHelper();
    PersistentController::installPorts();
    RestApiVersion2::install();
    RestApiVersion1::install();
}

int ProgramStartup::runEventLoop(QCoreApplication& application, const ProgramDescription& program,
                                 ProgramDelegate& delegate, UrlReceiver& receiver)
{
    const auto terminator = std::make_shared<MainThreadTerminator>(
        [&delegate] { delegate.applicationWillTerminate(); },
        [&delegate] { return delegate.applicationShouldTerminate() == ProgramDelegate::TerminateReply::Now; });
    ApplicationTerminator::install(terminator);
    delegate.setTerminationFinish([terminator] { terminator->finishDeferred(); });
    TerminationSignals terminationSignals;
    if (!terminationSignals.watch())
        CORVANE_LOG(QStringLiteral("Termination signals keep their default action"), LogLevel::Warning, kTag);
    QObject::connect(&terminationSignals, &TerminationSignals::received, &application,
                     [terminator] { terminator->terminate(); });
    // Queued, so the sender's acknowledgement goes out before the program acts
    // (it may show a modal window, or end).
    QObject::connect(
        &receiver, &UrlReceiver::urlReceived, &application,
        [&delegate](const QString& handedOver, UrlSource source) {
            if (!SingleInstance::isPlainStart(handedOver))
                delegate.openFrom(handedOver, source);
        },
        Qt::QueuedConnection);
    delegate.setUrlReceptionStop([&receiver] { receiver.stopListening(); });
    if (!RunningPrograms::registerCurrentProcess(program.bundleIdentifier, program.bundleName))
        CORVANE_LOG(QStringLiteral("Could not enter the running-programs registry"), LogLevel::Warning, kTag);
    // After the registry entry, so that a program that sees the name taken finds the entry.
    if (program.runsOncePerUser && !ProgramPresence::announce(program.bundleIdentifier))
        CORVANE_LOG(QStringLiteral("Could not take the program's name on the session bus"), LogLevel::Info, kTag);

    CORVANE_LOG(QStringLiteral("Launched ") + program.bundleName + QStringLiteral(" ") + program.versionNumber +
                    QStringLiteral(" (") + program.buildNumber + QStringLiteral(")"),
                LogLevel::Info, kTag);
    const QStringList afterLaunch = delegate.applicationWillFinishLaunching(application.arguments().mid(1));
    delegate.applicationDidFinishLaunching();
    // A program that asked to end while launching opens nothing more.
    if (!terminator->ending())
        openLaunchArguments(afterLaunch, delegate);
    TimingMarks::mark("launched");
    const int status = terminator->exec();
    terminator->finish();
    ApplicationTerminator::install(nullptr);
    delegate.setUrlReceptionStop({});
    delegate.setTerminationFinish({});
    return status;
}
