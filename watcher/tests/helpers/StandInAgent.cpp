// Plays the agent for the watcher's tests: it runs once per user under the
// agent's identity, as the agent does, and appends "start <pid>" and
// "terminated <pid>" to the file CORVANE_STANDIN_RECORD names. With
// CORVANE_STANDIN_STUBBORN set it ignores requests to end.
#include "Program/ProgramStartup.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>

namespace {

void record(const char* event)
{
    QFile file(qEnvironmentVariable("CORVANE_STANDIN_RECORD"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QByteArray(event) + ' ' + QByteArray::number(QCoreApplication::applicationPid()) + '\n');
}

class StandInAgent : public ProgramDelegate {
public:
    void applicationDidFinishLaunching() override
    {
        if (qEnvironmentVariableIsSet("CORVANE_STANDIN_STUBBORN"))
            std::signal(SIGTERM, SIG_IGN);
        record("start");
    }
    void open(const QString&) override {}
    void applicationWillTerminate() override { record("terminated"); }
    void anotherInstanceRuns(const QStringList&) override { record("second-instance"); }
};

}  // namespace

int main(int argc, char** argv)
{
    StandInAgent delegate;
    const ProgramDescription program{QStringLiteral("com.corvane.vellagent"), QStringLiteral("Corvane Agent"),
                                     QStringLiteral("Corvane Agent"), QStringLiteral("1.0"), QStringLiteral("1"), true};
    return ProgramStartup::run(argc, argv, program, delegate);
}
