/*
 * Gives the startup tests a program whose launch, opened links and end can be followed on its
 * standard output. The steps print lines, and the tests wait for them and compare their order.
 * Environment variables and URLs that begin with "probe:" switch on special behaviour, such as a
 * busy thread or an end that is put off.
 */
#include "ProbeDelegate.h"

#include "Platform/ApplicationTerminator.h"
#include "Platform/ProgramIdentity.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <thread>

namespace {

// Flushed at once because standard output is buffered when it goes to a pipe, and a waiting test
// would otherwise see the line late.
void printLine(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

}  // namespace

// The last field turns false once CORVANE_PROBE_MANY holds some text, which lets several instances
// run.
ProgramDescription ProbeDelegate::program()
{
    return {"com.corvane.test.probe", "Corvane Probe", "Corvane Probe (Test)", "1.2.3", "45",
            qEnvironmentVariableIsEmpty("CORVANE_PROBE_MANY")};
}

QStringList ProbeDelegate::applicationWillFinishLaunching(const QStringList& launchArguments)
{
    QStringList later;
    for (const QString& argument : launchArguments) {
        if (argument.startsWith("probe:at-launch"))
            printLine("took " + argument);
        else
            later << argument;
    }
    return later;
}

void ProbeDelegate::applicationDidFinishLaunching()
{
    printLine("launched " + QCoreApplication::applicationVersion() + ' ' + ProgramIdentity::buildNumber());
    if (!qEnvironmentVariableIsEmpty("CORVANE_PROBE_END_AT_LAUNCH"))
        ApplicationTerminator::requestTermination();
}

void ProbeDelegate::open(const QString& urlOrFile)
{
    // A hand-off is told once it is done: a link sent after the line reaches a new instance.
    if (urlOrFile == "probe:hand-off")
        stopReceivingUrls();
    // Comes before the actions below, so a test sees the line before the thread sleeps or the
    // program ends.
    printLine("opened " + urlOrFile);
    if (urlOrFile == "probe:quit")
        QCoreApplication::quit();
    // Busy as a program in a sign-in wait: its thread runs no event loop for a while.
    if (urlOrFile == "probe:busy")
        QThread::sleep(7);
    if (urlOrFile == "probe:terminate-from-worker")
        std::thread([] { ApplicationTerminator::requestTermination(); }).detach();
}

void ProbeDelegate::openFrom(const QString& urlOrFile, UrlSource source)
{
    open(urlOrFile);
    if (source == UrlSource::Client)
        printLine(QStringLiteral("sent by a client"));
}

ProgramDelegate::TerminateReply ProbeDelegate::applicationShouldTerminate()
{
    if (qEnvironmentVariableIsEmpty("CORVANE_PROBE_DEFER_END"))
        return TerminateReply::Now;
    printLine("put the end off");
    QTimer::singleShot(1000, [this] {
        printLine("finishing");
        finishTermination();
    });
    // Holds the end back until the timer calls finishTermination().
    return TerminateReply::Later;
}

void ProbeDelegate::applicationWillTerminate()
{
    const bool onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    printLine(QStringLiteral("will-terminate ") + (onMainThread ? "main" : "worker"));
}
