#include "Platform/ProcessProbe.h"

#include "Support/TestHome.h"
#include "Support/TestProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString home() { return CorvaneTest::currentHome().home(); }

int openFile(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// What this process holds, and whether that is the document "Plan(2002.1).odt".
struct HeldFile {
    const char* name;
    // Opens what is held and leaves the document in place; the descriptor is closed after the case.
    int (*hold)(const QString& document);
    bool isTheDocument;
};

const HeldFile kHeldFiles[] = {
    {"TheDocumentItself", [](const QString& document) { return openFile(document); }, true},
    // An editor that keeps the file it read while it saves by rename sees the old one replaced.
    {"TheDocumentsFileReplacedSince",
     [](const QString& document) {
         const int descriptor = openFile(document);
         writeFile(document + ".new", "saved\n");
         std::rename(QFile::encodeName(document + ".new").constData(), QFile::encodeName(document).constData());
         return descriptor;
     },
     true},
    {"TheDocumentByAnotherPath",
     [](const QString& document) {
         QFile::link(QFileInfo(document).absolutePath(), home() + "/through");
         return openFile(home() + "/through/" + QFileInfo(document).fileName());
     },
     true},
    {"AHardLinkToTheDocument",
     [](const QString& document) {
         ::link(QFile::encodeName(document).constData(), QFile::encodeName(home() + "/linked.odt").constData());
         return openFile(home() + "/linked.odt");
     },
     true},
    // A save in progress: the name holds the document's, the file is another.
    {"TheEditorsFileOfASave", [](const QString& document) { return openFile(document + ".saving"); }, false},
    {"ADocumentWhoseNameEndsAsThisOnes",
     [](const QString& document) { return openFile(QFileInfo(document).absolutePath() + "/Old Plan(2002.1).odt"); },
     false},
};

class ProcessProbeFile : public testing::TestWithParam<HeldFile> {};

TEST_P(ProcessProbeFile, IsTheDocumentOnlyWhenItIsItsOwnFile)
{
    const QString folder = home() + "/Documents";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString document = folder + "/Plan(2002.1).odt";
    writeFile(document, "original\n");
    const qint64 self = ::getpid();
    ProcessProbe::NameSearch search;
    EXPECT_FALSE(ProcessProbe::holdsFile(self, document, &search));

    const int descriptor = GetParam().hold(document);
    ASSERT_GE(descriptor, 0);
    // Twice: the second answer comes from what the first search kept.
    EXPECT_EQ(ProcessProbe::holdsFile(self, document, &search), GetParam().isTheDocument);
    EXPECT_EQ(ProcessProbe::holdsFile(self, document, &search), GetParam().isTheDocument);
    EXPECT_EQ(ProcessProbe::holdsFile(self, document), GetParam().isTheDocument);

    ::close(descriptor);
    EXPECT_FALSE(ProcessProbe::holdsFile(self, document, &search));
}

INSTANTIATE_TEST_SUITE_P(Held, ProcessProbeFile, testing::ValuesIn(kHeldFiles),
                         [](const testing::TestParamInfo<HeldFile>& info) { return std::string(info.param.name); });

// Another process of the user, which reads `input` and works in `folder`, as
// an editor started from a file manager would.
class OtherProcess {
public:
    OtherProcess(const QString& input, const QString& folder)
    {
        m_process.setStandardInputFile(input);
        m_process.setWorkingDirectory(folder);
        m_process.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        m_process.waitForStarted();
    }
    ~OtherProcess()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

// What another process has: its input, its output (a pipe) and its working
// folder; each is held or not, whichever of its links the search can skip.
TEST(ProcessProbeOtherProcess, HoldsTheDocumentByItsDescriptorAndTheFolderItWorksIn)
{
    const QString folder = home() + "/Documents";
    const QString working = home() + "/Working folder 7";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(working));
    const QString document = folder + "/Plan(2002.1).odt";
    const QString other = folder + "/Other(2003.1).odt";
    writeFile(document, "original\n");
    writeFile(other, "other\n");

    const OtherProcess reader(document, working);
    ASSERT_GT(reader.pid(), 0);
    ProcessProbe::NameSearch search;
    for (ProcessProbe::NameSearch* kept : {&search, &search, static_cast<ProcessProbe::NameSearch*>(nullptr)}) {
        EXPECT_TRUE(ProcessProbe::holdsFile(reader.pid(), document, kept));
        EXPECT_FALSE(ProcessProbe::holdsFile(reader.pid(), other, kept));
        // A folder is held by the process that works in it, not by one that has a file of it open.
        EXPECT_TRUE(ProcessProbe::holdsFile(reader.pid(), working, kept));
        EXPECT_FALSE(ProcessProbe::holdsFile(reader.pid(), folder, kept));
        EXPECT_TRUE(ProcessProbe::holdsFileNamed(reader.pid(), QStringLiteral("Working folder 7"), kept));
    }

    // Replaced by a save that renames over it: the descriptor still holds the document.
    writeFile(document + ".new", "saved\n");
    ASSERT_EQ(std::rename(QFile::encodeName(document + ".new").constData(), QFile::encodeName(document).constData()),
              0);
    EXPECT_TRUE(ProcessProbe::holdsFile(reader.pid(), document, &search));
    EXPECT_TRUE(ProcessProbe::holdsFile(reader.pid(), document));
}

// A working folder removed since is held as the kernel names it then, by its path with " (deleted)".
TEST(ProcessProbeOtherProcess, HoldsAWorkingFolderRemovedSince)
{
    const QString folder = home() + "/Gone";
    ASSERT_TRUE(QDir().mkpath(folder));
    const OtherProcess reader(QStringLiteral("/dev/null"), folder);
    ASSERT_GT(reader.pid(), 0);
    ASSERT_TRUE(QDir().rmdir(folder));
    EXPECT_TRUE(ProcessProbe::holdsFile(reader.pid(), folder));
    EXPECT_FALSE(ProcessProbe::holdsFile(reader.pid(), home() + "/Gone.odt"));
}

// A process that ended, and one whose id was never used, hold nothing and tell no start.
TEST(ProcessProbeOtherProcess, AnEndedProcessHoldsNothing)
{
    const QString document = home() + "/Plan(2002.1).odt";
    writeFile(document, "original\n");
    qint64 pid = 0;
    {
        const OtherProcess reader(document, home());
        pid = reader.pid();
        ASSERT_TRUE(ProcessProbe::holdsFile(pid, document));
    }
    ProcessProbe::NameSearch search;
    EXPECT_FALSE(ProcessProbe::holdsFile(pid, document, &search));
    EXPECT_FALSE(search.startRead);
}

// A process of this user belongs to this session unless its session bus is
// another; one whose bus is not known is not set apart.
TEST(ProcessProbeOtherProcess, IsInThisSessionUnlessItsSessionBusIsAnother)
{
    const std::optional<QByteArray> ours = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")
                                               ? std::optional(qgetenv("DBUS_SESSION_BUS_ADDRESS"))
                                               : std::nullopt;
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/ours/bus");
    const struct {
        const char* bus;
        bool inThisSession;
    } cases[] = {{"unix:path=/run/user/ours/bus", true}, {"unix:path=/run/user/another/bus", false}, {nullptr, true}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.bus ? row.bus : "no bus");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (row.bus)
            environment.insert("DBUS_SESSION_BUS_ADDRESS", row.bus);
        else
            environment.remove("DBUS_SESSION_BUS_ADDRESS");
        // Asked once it runs, with its own environment, and no longer execs another program.
        CorvaneTest::TestProcess other("/bin/sh", {"-c", "echo started; sleep 60"}, environment);
        ASSERT_FALSE(other.waitForLine("started", std::chrono::seconds(10)).isEmpty());
        EXPECT_EQ(ProcessProbe::inThisSession(other.processId()), row.inThisSession);
    }
    if (ours)
        qputenv("DBUS_SESSION_BUS_ADDRESS", *ours);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// An ended process that its parent has not reaped yet still has its entry,
// but it is no process that runs: it tells no start.
TEST(ProcessProbeOtherProcess, AnEndedProcessNotYetReapedTellsNoStart)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(ProcessProbe::startTime(::getpid()).has_value());
    siginfo_t ended{};
    // Waited for without reaping it: the child stays as it ended.
    ASSERT_EQ(::waitid(P_PID, id_t(child), &ended, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(ProcessProbe::startTime(child).has_value());
    ::waitpid(child, nullptr, 0);
}

}  // namespace
