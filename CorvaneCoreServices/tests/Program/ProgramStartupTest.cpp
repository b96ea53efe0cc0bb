/*
 * Starts the probe program as real child processes and judges launching, single-instance hand-over
 * and ending from outside: by the lines it prints, its exit status and the list of running
 * programs. Where a step depends on the probe's state, the test first waits for the printed line
 * that proves that state. Links reach a running instance either through a second start or straight
 * through the URL channel. The probes share one identity, and so one channel and one identifier in
 * the list, which is why the counts assume that no other probe runs meanwhile.
 */
#include "Platform/FileLock.h"
#include "Platform/PrivateFolder.h"
#include "Platform/RunningPrograms.h"
#include "Platform/UrlChannel.h"

#include "Support/TestProcess.h"
#include "Support/Wait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace std::chrono_literals;
using CorvaneTest::TestProcess;

namespace {

// Must equal the identifier that ProbeDelegate::program() returns: it filters the list of running
// programs and leads to the channel's socket path.
const QString kProbe = QStringLiteral("com.corvane.test.probe");

// The checks are EXPECT and not ASSERT because ASSERT returns without a value and so cannot stand
// in a function that has a result. A failed start is recorded and the probe is still handed back.
std::unique_ptr<TestProcess> startProbe(const QStringList& arguments = {},
                                        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    const QString program = CorvaneTest::builtProgram("corvane-program-probe");
    EXPECT_FALSE(program.isEmpty());
    auto probe = std::make_unique<TestProcess>(program, arguments, environment);
    EXPECT_TRUE(probe->started());
    return probe;
}

// The probe asks whether such a variable is empty, so the "1" is no count; other non-empty text
// would switch the behaviour on as well.
QProcessEnvironment environmentWith(const QString& name)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(name, "1");
    return environment;
}

// Waits for the launch line so that what the caller sends next meets a launched instance and not
// one that is still starting.
std::unique_ptr<TestProcess> startLaunchedProbe(const QStringList& arguments = {})
{
    auto probe = startProbe(arguments);
    EXPECT_FALSE(probe->waitForLine("launched", 10s).isEmpty());
    return probe;
}

QList<RunningProgram> runningProbes()
{
    QList<RunningProgram> probes;
    for (const RunningProgram& program : RunningPrograms::list()) {
        if (program.bundleIdentifier == kProbe)
            probes.append(program);
    }
    return probes;
}

// Compares whole lines, so "opened " counts just a line with nothing after the space: of the two
// lines "opened a" and "opened " it counts one.
qsizetype countLines(TestProcess& process, const QByteArray& line)
{
    return process.standardOutput().split('\n').count(line);
}

}  // namespace

TEST(ProgramStartup, ARunningProgramIsRegisteredUnderItsIdentityAndVersion)
{
    auto probe = startProbe();
    // The wait is given the beginning of a line and answers the whole of it, here with the version
    // and then the build number.
    EXPECT_EQ(probe->waitForLine("launched", 10s), "launched 1.2.3 45");

    const QList<RunningProgram> probes = runningProbes();
    // Stops the test on a wrong count, as first() may not be called on an empty list.
    ASSERT_EQ(probes.size(), 1);
    EXPECT_EQ(probes.first().name, "Corvane Probe");
    EXPECT_EQ(probes.first().pid, probe->processId());
}

TEST(ProgramStartup, LaunchArgumentsAreOpenedAfterTheLaunchInTheirOrder)
{
    auto probe = startProbe({"cvl:dms/one", "/tmp/two.dlk"});
    // Once the last argument's line is there, the earlier ones are printed too, so the order can
    // be checked as one piece of text.
    ASSERT_FALSE(probe->waitForLine("opened /tmp/two.dlk", 10s).isEmpty());
    EXPECT_TRUE(probe->standardOutput().contains("launched 1.2.3 45\nopened cvl:dms/one\nopened /tmp/two.dlk\n"));
}

// The taken argument stands second on the command line, yet its line comes first:
// applicationWillFinishLaunching runs before the launch line and returns just the arguments still
// to be opened.
TEST(ProgramStartup, ArgumentsTheProgramTakesAtLaunchComeBeforeTheLaunchAndAreNotOpenedAgain)
{
    auto probe = startProbe({"cvl:dms/one", "probe:at-launch:config"});
    ASSERT_FALSE(probe->waitForLine("opened cvl:dms/one", 10s).isEmpty());
    EXPECT_TRUE(probe->standardOutput().startsWith(
        "took probe:at-launch:config\nlaunched 1.2.3 45\nopened cvl:dms/one\n"));
    EXPECT_EQ(countLines(*probe, "opened probe:at-launch:config"), 0);
}

// What a second start hands over, and what the first instance opens from it.
struct HandOverCase {
    // Becomes the last part of the test's name, where GoogleTest accepts letters, digits and
    // underscores.
    const char* name;
    QStringList arguments;
    QStringList opened;
};

class SecondStart : public testing::TestWithParam<HandOverCase> {};

TEST_P(SecondStart, HandsItsArgumentsToTheFirstWithinASecondAndEnds)
{
    auto first = startLaunchedProbe();

    // The clock starts before the second process does, so the limit of one second covers its
    // start, the hand-over, its exit and the opening in the first instance.
    QElapsedTimer clock;
    clock.start();
    auto second = startProbe(GetParam().arguments);
    ASSERT_TRUE(second->waitForExit(10s));
    for (const QString& url : GetParam().opened)
        EXPECT_FALSE(first->waitForLine("opened " + url, 1s).isEmpty()) << url.toStdString();
    EXPECT_LT(clock.elapsed(), 1000);

    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_FALSE(second->standardOutput().contains("launched"));
    EXPECT_EQ(runningProbes().size(), 1);
    // With NoArguments the loop over the opened links checks nothing; this count is what would
    // catch an empty text sent in their place.
    EXPECT_EQ(countLines(*first, "opened "), 0) << "an empty hand-over reached the program";
}

INSTANTIATE_TEST_SUITE_P(
    ProgramStartup, SecondStart,
    testing::Values(HandOverCase{"OneLink", {"cvl:dms/one?verb=open"}, {"cvl:dms/one?verb=open"}},
                    HandOverCase{"SeveralInOrder", {"corvapp://x?a=1", "/home/u/b c.dlk"}, {"corvapp://x?a=1", "/home/u/b c.dlk"}},
                    HandOverCase{"NoArguments", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing waits between the four starts, so which probe stays is left to chance and the test has
// to find it out.
TEST(ProgramStartup, StartsAtTheSameMomentLeaveOneInstanceThatGetsEveryLink)
{
    std::vector<std::unique_ptr<TestProcess>> probes;
    for (int i = 0; i < 4; ++i)
        probes.push_back(startProbe({"cvl:dms/" + QString::number(i)}));

    EXPECT_TRUE(CorvaneTest::waitUntil(
        [&] {
            // Counted from zero at each poll, so a probe that ended earlier is not added twice.
            int ended = 0;
            for (const auto& probe : probes)
                ended += probe->running() ? 0 : 1;
            return ended == 3;
        },
        10s));
    TestProcess* survivor = nullptr;
    for (auto& probe : probes) {
        if (probe->running()) {
            // A second running probe finds the survivor already set and fails here; if none runs,
            // the check after the loop fails.
            ASSERT_EQ(survivor, nullptr) << "two instances run";
            survivor = probe.get();
        } else {
            EXPECT_EQ(probe->exitCode(), 0);
        }
    }
    ASSERT_NE(survivor, nullptr);
    // The survivor's own launch argument is among the four. If probe 2 stays, it opens link 2
    // itself and gets 0, 1 and 3 from the others.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(survivor->waitForLine("opened cvl:dms/" + QString::number(i), 2s).isEmpty()) << i;
    EXPECT_EQ(runningProbes().size(), 1);
}

// Each process builds its description from its own environment, so both starts are given the
// variable.
TEST(ProgramStartup, AProgramThatMayRunSeveralTimesStartsAgain)
{
    const QProcessEnvironment environment = environmentWith("CORVANE_PROBE_MANY");
    auto first = startProbe({}, environment);
    ASSERT_FALSE(first->waitForLine("launched", 10s).isEmpty());
    auto second = startProbe({}, environment);
    ASSERT_FALSE(second->waitForLine("launched", 10s).isEmpty());
    EXPECT_EQ(runningProbes().size(), 2);
}

// The roads by which a program is asked to end; each runs its will-terminate step once, on the main thread.
struct EndingCase {
    const char* name;
    // Zero means that the end is asked for through the url, which is null in the signal cases.
    int signalNumber;
    const char* url;
};

class Ending : public testing::TestWithParam<EndingCase> {};

TEST_P(Ending, RunsTheWillTerminateStepOnceUnregistersAndEndsWithStatusZero)
{
    auto probe = startLaunchedProbe();
    ASSERT_EQ(runningProbes().size(), 1);

    if (GetParam().signalNumber != 0) {
        // A second request while the first is handled must not run the step again.
        ::kill(pid_t(probe->processId()), GetParam().signalNumber);
        ::kill(pid_t(probe->processId()), GetParam().signalNumber);
    } else {
        // This probe does not stay: it hands its URL to the running instance and exits, and that
        // instance acts on it in open().
        auto sender = startProbe({GetParam().url});
        EXPECT_TRUE(sender->waitForExit(10s));
    }
    ASSERT_TRUE(probe->waitForExit(10s));

    // A signal left to its default action would show as a crash exit; a normal exit with status 0
    // shows that the orderly end was taken.
    EXPECT_EQ(probe->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe->exitCode(), 0);
    EXPECT_EQ(countLines(*probe, "will-terminate main"), 1);
    EXPECT_EQ(countLines(*probe, "will-terminate worker"), 0);
    EXPECT_TRUE(runningProbes().isEmpty());
}

// The worker case asks from a second thread, the one road where the step could run off the main
// thread. The last case leaves the event loop through quit() with no termination request, and the
// step is still due once.
INSTANTIATE_TEST_SUITE_P(ProgramStartup, Ending,
                         testing::Values(EndingCase{"Sigterm", SIGTERM, nullptr}, EndingCase{"Sigint", SIGINT, nullptr},
                                         EndingCase{"Sighup", SIGHUP, nullptr},
                                         EndingCase{"RequestFromAWorkerThread", 0, "probe:terminate-from-worker"},
                                         EndingCase{"EventLoopEndsByItself", 0, "probe:quit"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A program that puts its end off ends once it has finished its work, and
// requests that arrive meanwhile neither end it early nor ask it again.
TEST(ProgramStartup, AProgramThatPutsItsEndOffEndsOnceAfterItsWork)
{
    auto probe = startProbe({}, environmentWith("CORVANE_PROBE_DEFER_END"));
    ASSERT_FALSE(probe->waitForLine("launched", 10s).isEmpty());

    ::kill(pid_t(probe->processId()), SIGTERM);
    // From this line on the probe is inside its one-second delay, which is when the next two
    // requests are meant to arrive.
    ASSERT_FALSE(probe->waitForLine("put the end off", 10s).isEmpty());
    ::kill(pid_t(probe->processId()), SIGTERM);
    auto sender = startProbe({"probe:terminate-from-worker"});
    EXPECT_TRUE(sender->waitForExit(10s));
    ASSERT_TRUE(probe->waitForExit(10s));

    EXPECT_EQ(probe->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe->exitCode(), 0);
    QList<QByteArray> ending = probe->standardOutput().split('\n');
    // The hand-over prints an "opened" line whose place among the ending lines is not fixed, and
    // the split leaves an empty last piece, so both are dropped. What remains starts with the
    // launch line, which mid(1) skips. Had a later request asked again, "put the end off" would
    // stand there twice.
    ending.removeIf([](const QByteArray& line) { return line.isEmpty() || line.startsWith("opened "); });
    EXPECT_EQ(ending.mid(1), (QList<QByteArray>{"put the end off", "finishing", "will-terminate main"}))
        << probe->standardOutput().toStdString();
    EXPECT_TRUE(runningProbes().isEmpty());
}

TEST(ProgramStartup, ASecondStartLeavesItsLinkWithABusyInstanceAndEnds)
{
    // The instance's event loop is busy for longer than a sender waits: its
    // channel answers all the same and it reads the link later, so the second
    // start must neither launch nor fail, and the link is opened once.
    auto first = startLaunchedProbe();
    ASSERT_TRUE(UrlChannel::sendToRunningInstance(kProbe, "probe:busy"));
    // The probe prints this line just before it sleeps for seven seconds, so the link below is
    // sent to a busy thread.
    ASSERT_FALSE(first->waitForLine("opened probe:busy", 10s).isEmpty());

    auto probe = startProbe({"cvl:dms/later"});
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !probe->running(); }, 20s));
    EXPECT_EQ(probe->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe->exitCode(), 0);
    EXPECT_FALSE(probe->standardOutput().contains("launched"));
    ASSERT_FALSE(first->waitForLine("opened cvl:dms/later", 20s).isEmpty());
    // A condition that never holds makes this a plain pause of half a second, in which a repeated
    // opening would show before the count.
    CorvaneTest::waitUntil([] { return false; }, 500ms);
    EXPECT_EQ(countLines(*first, "opened cvl:dms/later"), 1);
    EXPECT_EQ(runningProbes().size(), 1);
}

// An instance that holds the channel and never answers (it hangs, or ends
// before it reads): the link was written, not taken, and the second start
// does not end as if it had handed it over.
TEST(ProgramStartup, ASecondStartDoesNotTakeAnUnansweredLinkForHandedOver)
{
    ASSERT_FALSE(PrivateFolder::ensure().isEmpty());
    // The test plays the instance itself: it takes the lock beside the socket and listens there,
    // but no code here reads from a connection or answers it.
    const auto owner = FileLock::tryToTake(UrlChannel::socketPath(kProbe) + ".lock");
    ASSERT_TRUE(owner);
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(UrlChannel::socketPath(kProbe)));

    auto probe = startProbe({"cvl:dms/later"});
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !probe->running(); }, 30s));
    // Rules out status 0, which the tests above see after a delivered link; the next check rules
    // out a launch beside the channel's owner.
    EXPECT_NE(probe->exitCode(), 0);
    EXPECT_FALSE(probe->standardOutput().contains("launched"));
}

// The first instance keeps running after its hand-off, so both are started with leave to run
// several times; the second must launch and not yield to the first.
TEST(ProgramStartup, AfterItsHandOffAProgramLeavesLaterUrlsToANewInstance)
{
    const QProcessEnvironment environment = environmentWith("CORVANE_PROBE_MANY");
    auto first = startProbe({}, environment);
    ASSERT_FALSE(first->waitForLine("launched", 10s).isEmpty());
    ASSERT_TRUE(UrlChannel::sendToRunningInstance(kProbe, "probe:hand-off"));
    // The probe stops receiving before it prints this line, so the send that follows must find
    // nobody to take the link.
    ASSERT_FALSE(first->waitForLine("opened probe:hand-off", 10s).isEmpty());

    EXPECT_FALSE(UrlChannel::sendToRunningInstance(kProbe, "cvl:dms/later", 1s));
    auto second = startProbe({}, environment);
    ASSERT_FALSE(second->waitForLine("launched", 10s).isEmpty());
    EXPECT_TRUE(UrlChannel::sendToRunningInstance(kProbe, "cvl:dms/later"));
    EXPECT_FALSE(second->waitForLine("opened cvl:dms/later", 10s).isEmpty());
    EXPECT_EQ(countLines(*first, "opened cvl:dms/later"), 0);
}

// Links reach a program from any page through the desktop: only what a client
// of the channel sends directly, marked so, may count as sent by a client.
TEST(ProgramStartup, OnlyAUrlAClientSendsDirectlyCountsAsSentByAClient)
{
    // This launch argument is the first of four URLs that must not count as sent by a client.
    auto first = startLaunchedProbe({"corvapp://launch?Automation=YES"});
    ASSERT_FALSE(first->waitForLine("opened corvapp://launch?Automation=YES", 10s).isEmpty());

    // A second start hands over what the desktop gave it, even a text that
    // looks like a client's mark.
    const QString forgedMark = QStringLiteral("\x01client\x02corvapp://forged");
    auto second = startProbe({"corvapp://second?Automation=YES", forgedMark});
    ASSERT_TRUE(second->waitForExit(10s));
    ASSERT_FALSE(first->waitForLine("opened " + forgedMark, 10s).isEmpty());

    // An earlier sender's line carries no mark.
    QLocalSocket earlierSender;
    earlierSender.connectToServer(UrlChannel::socketPath(kProbe));
    ASSERT_TRUE(earlierSender.waitForConnected(5000));
    earlierSender.write("corvapp://unmarked\n");
    // The reply shows that the channel took the line although it carries no mark.
    ASSERT_TRUE(earlierSender.waitForReadyRead(5000));
    ASSERT_FALSE(first->waitForLine("opened corvapp://unmarked", 10s).isEmpty());

    ASSERT_TRUE(UrlChannel::sendToRunningInstance(kProbe, "corvapp://client", 5s, UrlSource::Client));
    ASSERT_FALSE(first->waitForLine("opened corvapp://client", 10s).isEmpty());
    ASSERT_FALSE(first->waitForLine("sent by a client", 10s).isEmpty());
    const QByteArray output = first->standardOutput();
    // One such line in the whole output clears the four earlier URLs together, and the check of
    // the ending ties it to the URL sent last.
    EXPECT_EQ(countLines(*first, "sent by a client"), 1) << output.toStdString();
    EXPECT_TRUE(output.endsWith("opened corvapp://client\nsent by a client\n")) << output.toStdString();
}

// The probe asks for its end in its did-finish-launching step, before launch arguments are opened.
// The link must therefore be dropped, while the will-terminate step still runs once.
TEST(ProgramStartup, AnEndAskedForWhileLaunchingEndsTheProgramOnceItsLoopStarts)
{
    auto probe = startProbe({"cvl:dms/one"}, environmentWith("CORVANE_PROBE_END_AT_LAUNCH"));
    ASSERT_TRUE(probe->waitForExit(10s));
    EXPECT_EQ(probe->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe->exitCode(), 0);
    EXPECT_EQ(countLines(*probe, "will-terminate main"), 1);
    EXPECT_FALSE(probe->standardOutput().contains("opened")) << "a launch argument opened after the end";
    EXPECT_TRUE(runningProbes().isEmpty());
}

// Started from a pipe whose reader went away (a closed terminal, "| head"),
// a program's writes to standard output and error fail; it goes on.
TEST(ProgramStartup, AProgramWhoseOutputPipeIsClosedGoesOnAndEndsNormally)
{
    // Close-on-exec keeps the pipe's own descriptors out of the child, while the copies that dup2
    // puts on its standard output and error lack that flag and stay open. With the read end
    // closed, a write raises SIGPIPE or, where that is ignored, fails with EPIPE.
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    // No line can be read from this probe, so it is told to end by itself at launch. The rest of
    // the test's environment follows.
    std::vector<char*> environment{const_cast<char*>("CORVANE_PROBE_END_AT_LAUNCH=1")};
    for (char** variable = environ; *variable; ++variable)
        environment.push_back(*variable);
    // posix_spawn finds the end of the list by this null pointer.
    environment.push_back(nullptr);
    // argv points into this array's buffer, so it has to stay alive and unchanged until the spawn.
    const QByteArray program = QFile::encodeName(CorvaneTest::builtProgram("corvane-program-probe"));
    char* argv[] = {const_cast<char*>(program.constData()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environment.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);

    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A probe killed by SIGPIPE at its first printed line would be reported here.
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
