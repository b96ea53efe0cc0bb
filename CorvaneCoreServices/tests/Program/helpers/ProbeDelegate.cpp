#include "ProbeDelegate.h"

#include "Platform/ApplicationTerminator.h"
#include "Platform/ProgramIdentity.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <thread>

namespace {

void printLine(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

}  // namespace

ProgramDescription ProbeDelegate::program()
{
    return {"com.corvane.test.probe", "Corvane Probe", "Corvane Probe (Test)", "1.2.3", "45",
            qEnvironmentVariableIsEmpty("CORVANE_PROBE_MANY")};
}

void ProbeDelegate::applicationDidFinishLaunching()
{
    printLine("launched " + QCoreApplication::applicationVersion() + ' ' + ProgramIdentity::buildNumber());
    if (!qEnvironmentVariableIsEmpty("CORVANE_PROBE_END_AT_LAUNCH"))
        ApplicationTerminator::requestTermination();
}

void ProbeDelegate::open(const QString& urlOrFile)
{
    printLine("opened " + urlOrFile);
    if (urlOrFile == "probe:quit")
        QCoreApplication::quit();
    if (urlOrFile == "probe:hand-off")
        stopReceivingUrls();
    if (urlOrFile == "probe:terminate-from-worker")
        std::thread([] { ApplicationTerminator::requestTermination(); }).detach();
}

void ProbeDelegate::applicationWillTerminate()
{
    const bool onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    printLine(QStringLiteral("will-terminate ") + (onMainThread ? "main" : "worker"));
}
