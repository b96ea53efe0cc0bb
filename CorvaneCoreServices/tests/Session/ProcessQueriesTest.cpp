#include "Session/Global.h"

#include "Platform/ProcessProbe.h"
#include "Platform/ProcessRunner.h"
#include "Platform/RunningPrograms.h"
#include "Support/ChildMode.h"
#include "Support/TestFiles.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"
#include "Support/Unprivileged.h"
#include "Support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace std::chrono_literals;
using CorvaneTest::TestProcess;

// Holds the file named by the first argument open until it is ended.
CORVANE_TEST_CHILD_MODE(holdFile)
{
    QFile file(QCoreApplication::arguments().value(1));
    if (!file.open(QIODevice::ReadWrite))
        return 2;
    std::fputs("holding\n", stdout);
    std::fflush(stdout);
    QThread::sleep(60);
    return 0;
}

// Enters itself in the registry of running programs as <bundle id> <name>, then waits.
CORVANE_TEST_CHILD_MODE(registeredProgram)
{
    const QStringList arguments = QCoreApplication::arguments();
    if (!RunningPrograms::registerCurrentProcess(arguments.value(1), arguments.value(2)))
        return 2;
    std::fputs("registered\n", stdout);
    std::fflush(stdout);
    QThread::sleep(60);
    return 0;
}

// Starts a child that holds the file named by the first argument open, the way
// a launcher starts the editor that opens a document, then waits.
CORVANE_TEST_CHILD_MODE(launchHolder)
{
    QProcess holder;
    holder.setProcessEnvironment(CorvaneTest::childEnvironment("holdFile"));
    holder.start(QCoreApplication::applicationFilePath(), {QCoreApplication::arguments().value(1)});
    if (!holder.waitForReadyRead(10000) || !holder.readAll().contains("holding"))
        return 2;
    std::fputs("launched\n", stdout);
    std::fflush(stdout);
    QThread::sleep(60);
    return 0;
}

// Waits with a marker text in its command line.
CORVANE_TEST_CHILD_MODE(idle)
{
    std::fputs("idle\n", stdout);
    std::fflush(stdout);
    QThread::sleep(60);
    return 0;
}

namespace {

std::unique_ptr<TestProcess> startChild(const QString& mode, const QStringList& arguments, const char* marker)
{
    auto child = std::make_unique<TestProcess>(QCoreApplication::applicationFilePath(), arguments,
                                               CorvaneTest::childEnvironment(mode));
    EXPECT_FALSE(child->waitForLine(marker, 10s).isEmpty());
    return child;
}

// Still running and not yet reaped (waiting would end it).
bool isRunning(const TestProcess& process)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(process.processId()));
    return stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z ");
}

}  // namespace

TEST(FileClosed, AHolderOfAHostileNameKeepsTheFileOpenUntilItEnds)
{
    const QString path = CorvaneTest::currentHome().home() + "/Rep'ort [v2] $x;-a.docx";
    auto holder = startChild("holdFile", {path}, "holding");
    const qint64 pid = holder->processId();

    EXPECT_FALSE(Global::isFileClosed(pid, path));
    EXPECT_FALSE(Global::isFileClosed(path));
    // Another process does not hold it.
    auto other = startChild("idle", {}, "idle");
    EXPECT_TRUE(Global::isFileClosed(other->processId(), path));

    holder->terminate();
    ASSERT_TRUE(holder->waitForExit(10s));
    EXPECT_TRUE(Global::isFileClosed(pid, path));
    EXPECT_TRUE(Global::isFileClosed(path));
}

TEST(FileClosed, ALauncherHoldsWhatItsChildHolds)
{
    const QString path = CorvaneTest::currentHome().home() + "/Minutes.odt";
    auto launcher = startChild("launchHolder", {path}, "launched");
    const QList<qint64> children = ProcessProbe::descendants(launcher->processId());
    ASSERT_EQ(children.size(), 1);

    EXPECT_FALSE(Global::isFileClosed(launcher->processId(), path));
    EXPECT_TRUE(Global::isFileClosed(launcher->processId(), CorvaneTest::currentHome().home() + "/Other.odt"));

    ::kill(pid_t(children[0]), SIGKILL);
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return Global::isFileClosed(launcher->processId(), path); }, 10s));
}

TEST(FileClosed, ANameThatIsAPatternMatchesOnlyItself)
{
    const QString path = CorvaneTest::currentHome().home() + "/Contract [v2].docx";
    auto holder = startChild("holdFile", {path}, "holding");
    EXPECT_FALSE(Global::isFileClosed(holder->processId(), path));
    // "[v2]" read as a pattern would match "Contract 2.docx"; as text it does not.
    EXPECT_TRUE(Global::isFileClosed(holder->processId(), CorvaneTest::currentHome().home() + "/Contract 2.docx"));
    // Any open file whose name contains the document's name counts, a lock file too.
    auto lockHolder = startChild("holdFile", {CorvaneTest::currentHome().home() + "/.~lock.Contract [v2].docx#"},
                                 "holding");
    EXPECT_FALSE(Global::isFileClosed(lockHolder->processId(), path));
}

TEST(FileClosed, AMissingPathAndAnEndedProcessCountAsClosed)
{
    EXPECT_TRUE(Global::isFileClosed(CorvaneTest::currentHome().home() + "/missing.docx"));
    EXPECT_TRUE(Global::isFileClosed(0, "/x/a.docx"));

    // The id of a process that has ended and been reaped names nothing.
    QProcess finished;
    finished.start("true", {});
    ASSERT_TRUE(finished.waitForStarted());
    const qint64 pid = finished.processId();
    ASSERT_TRUE(finished.waitForFinished());
    EXPECT_TRUE(Global::isFileClosed(pid, "/x/a.docx"));
}

TEST(ProcessQueries, CountsInstancesByTheirCommandLine)
{
    const QString title = "Corvane Agent " + QUuid::createUuid().toString(QUuid::WithoutBraces);
    EXPECT_FALSE(Global::checkIfMultipleInstancesRunning(title));
    auto first = startChild("idle", {title}, "idle");
    EXPECT_FALSE(Global::checkIfMultipleInstancesRunning(title));
    auto second = startChild("idle", {title}, "idle");
    EXPECT_TRUE(Global::checkIfMultipleInstancesRunning(title));
    EXPECT_EQ(ProcessProbe::countProcessesListedWith(title), 2);
}

TEST(ProcessQueries, AProgramTitleCountsTheProgramsExecutable)
{
    const QString folder = CorvaneTest::currentHome().root() + "/bin";
    QDir().mkpath(folder);
    const QString standIn = folder + "/corvane-agent";
    ASSERT_TRUE(QFile::link(QCoreApplication::applicationFilePath(), standIn));
    const auto startStandIn = [&] {
        auto child = std::make_unique<TestProcess>(standIn, QStringList{}, CorvaneTest::childEnvironment("idle"));
        EXPECT_FALSE(child->waitForLine("idle", 10s).isEmpty());
        return child;
    };
    auto first = startStandIn();
    auto second = startStandIn();
    EXPECT_TRUE(Global::checkIfMultipleInstancesRunning("Corvane Agent"));
}

TEST(ProcessQueries, ProcessorArchitectureNamesTheChipOrTheArchitecture)
{
    const QString architecture = ProcessProbe::machineArchitecture();
    const QString answer = Global::getProcessorArchitecture();
    if (architecture == "x86_64") {
        const QString name = ProcessProbe::processorName();
        EXPECT_EQ(answer, name.isEmpty() ? QString("Chip: Intel Core") : "Chip: " + name);
    } else {
        EXPECT_EQ(answer, architecture);
    }
}

// How a program is found to be ended however it was started: by the
// executable its processes run, which is never another user's process.
TEST(ProcessQueries, TheProcessesOfAnExecutableAreThoseOfThisUserThatRunIt)
{
    const QString folder = CorvaneTest::currentHome().root() + "/bin";
    QDir().mkpath(folder);
    const QString executable = folder + "/corvane-watcher";
    ASSERT_TRUE(QFile::copy("/bin/sleep", executable));
    ASSERT_TRUE(QFile::setPermissions(executable, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                                      QFile::ExeOther));
    // The same executable run by another user, and another executable run by this one.
    const QString otherUsers = CorvaneTest::currentHome().root() + "/other-user.pid";
    ASSERT_TRUE(CorvaneTest::runAsUnprivilegedUser([&] {
        const std::optional<qint64> pid = ProcessRunner::startDetached(executable, {"60"});
        QFile record(otherUsers);
        return pid && record.open(QIODevice::WriteOnly) && record.write(QByteArray::number(*pid)) > 0;
    }));
    const qint64 otherUsersPid = CorvaneTest::readBytes(otherUsers).toLongLong();
    TestProcess other("/bin/sleep", {"60"});
    TestProcess sleeper(executable, {"60"});
    const auto found = [&] { return ProcessProbe::processesRunning(executable); };
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return found() == QList<qint64>{sleeper.processId()}; }, 10s));
    EXPECT_TRUE(ProcessProbe::exists(otherUsersPid));
    ::kill(pid_t(otherUsersPid), SIGKILL);

    // A program updated while it runs is still found by its former path.
    ASSERT_TRUE(QFile::remove(executable));
    EXPECT_EQ(found(), QList<qint64>{sleeper.processId()});
}

TEST(RunningPrograms, AnswersAndQuitsOnlyTheRegisteredProgramsNamed)
{
    EXPECT_FALSE(Global::IsCorvaneAppsRunning("Corvane Application Integration"));
    auto integration =
        startChild("registeredProgram", {"com.corvane.vellmac2", "Corvane Application Integration"}, "registered");
    auto webShell = startChild("registeredProgram", {"com.corvane.Corvane-Vell-2", "Corvane Vell"}, "registered");
    auto helper = startChild("registeredProgram", {"com.Corvane.Corvane-Vell-Helper", "Corvane Vell Helper"}, "registered");
    auto otherCase = startChild("registeredProgram", {"com.Corvane.Corvane-vell-2", "Corvane Vell"}, "registered");
    // Not registered, though it carries the web shell's identifier in its command line.
    auto unregistered = startChild("idle", {"com.corvane.Corvane-Vell-2"}, "idle");

    EXPECT_TRUE(Global::IsCorvaneAppsRunning("Corvane Application Integration"));
    EXPECT_FALSE(Global::IsCorvaneAppsRunning("corvane application integration"));

    EXPECT_TRUE(Global::quitCorvaneVellApps(false));
    QThread::msleep(300);
    EXPECT_TRUE(isRunning(*webShell));

    EXPECT_TRUE(Global::quitCorvaneVellApps(true));
    EXPECT_TRUE(webShell->waitForExit(10s));
    EXPECT_TRUE(helper->waitForExit(10s));
    QThread::msleep(300);
    EXPECT_TRUE(isRunning(*integration));
    EXPECT_TRUE(isRunning(*otherCase));
    EXPECT_TRUE(isRunning(*unregistered));

    // Ended programs leave stale entries, which count as gone.
    integration->terminate();
    ASSERT_TRUE(integration->waitForExit(10s));
    EXPECT_FALSE(Global::IsCorvaneAppsRunning("Corvane Application Integration"));
    EXPECT_EQ(RunningPrograms::list().size(), 1);
}

// A search of the memory map kept from one poll to the next must not hide a
// file mapped, or unmapped, since: this process maps one and lets its descriptor go.
TEST(FileClosed, AKeptMapSearchSeesWhatWasMappedOrUnmappedSince)
{
    const QString name = "mapped-" + QUuid::createUuid().toString(QUuid::Id128) + ".bin";
    const QByteArray path = QFile::encodeName(CorvaneTest::currentHome().home() + '/' + name);
    // Five pages: a sanitizer's allocator maps and unmaps its chunks in 64 KiB
    // steps, and a chunk mapped while this mapping goes would leave the mapped
    // size as it was, which is the one change the kept search cannot see.
    const std::size_t kSize = 5 * std::size_t(::sysconf(_SC_PAGESIZE));
    {
        QFile file(QString::fromLocal8Bit(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(QByteArray(kSize, 'x')), qint64(kSize));
    }
    const qint64 self = ::getpid();
    ProcessProbe::NameSearch search;
    EXPECT_FALSE(ProcessProbe::holdsFileNamed(self, name, &search));
    EXPECT_FALSE(ProcessProbe::holdsFileNamed(self, name, &search));

    const int descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    void* mapped = ::mmap(nullptr, kSize, PROT_READ, MAP_PRIVATE, descriptor, 0);
    ::close(descriptor);
    ASSERT_NE(mapped, MAP_FAILED);
    EXPECT_TRUE(ProcessProbe::holdsFileNamed(self, name, &search));
    EXPECT_TRUE(ProcessProbe::holdsFileNamed(self, name, &search));
    // A search kept for another name answers nothing about this one.
    ProcessProbe::NameSearch other;
    EXPECT_FALSE(ProcessProbe::holdsFileNamed(self, "unmapped-" + name, &other));
    EXPECT_TRUE(ProcessProbe::holdsFileNamed(self, name, &other));

    ASSERT_EQ(::munmap(mapped, kSize), 0);
    EXPECT_FALSE(ProcessProbe::holdsFileNamed(self, name, &search));
    EXPECT_FALSE(ProcessProbe::holdsFileNamed(self, name));
}

// The descriptor that named the file at the last search is looked at first;
// once its number names another file, only a full search answers.
TEST(FileClosed, AKeptSearchFollowsTheDescriptorsThatNameTheFile)
{
    const QString home = CorvaneTest::currentHome().home();
    const QString name = "held-" + QUuid::createUuid().toString(QUuid::Id128) + ".txt";
    const auto openFile = [](const QString& path) {
        return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    };
    const qint64 self = ::getpid();
    ProcessProbe::NameSearch search;
    const int first = openFile(home + '/' + name);
    ASSERT_GE(first, 0);
    EXPECT_TRUE(ProcessProbe::holdsFileNamed(self, name, &search));
    EXPECT_EQ(search.namingDescriptor, first);

    ::close(first);
    const int reused = openFile(home + "/other.txt");
    ASSERT_EQ(reused, first);
    EXPECT_FALSE(ProcessProbe::holdsFileNamed(self, name, &search));
    EXPECT_EQ(search.namingDescriptor, -1);

    const int second = openFile(home + '/' + name);
    ASSERT_GE(second, 0);
    EXPECT_TRUE(ProcessProbe::holdsFileNamed(self, name, &search));
    EXPECT_EQ(search.namingDescriptor, second);
    ::close(second);
    ::close(reused);
    EXPECT_FALSE(ProcessProbe::holdsFileNamed(self, name, &search));
}
