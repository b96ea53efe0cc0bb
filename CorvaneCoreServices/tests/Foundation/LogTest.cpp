/*
 * Exercises a log that appends time-stamped lines to generation 0 and, once that file reaches its
 * size limit, shifts it to generation 1 and older files further up. The LogFiles tests drive one
 * object with a frozen clock in a folder of their own, then compare the raw bytes and the set of
 * files left on disk. Parameterized fixtures built on it cover outside changes to the open file,
 * size boundaries and the shifting of the chain. The LogProcesses tests instead start two writer
 * programs on the default folder with the real clock, wait for both, and rebuild from the files
 * which numbered lines survived.
 */
#include "Foundation/Log.h"

#include "Platform/Folders.h"
#include "Platform/ProgramIdentity.h"
#include "Support/TestFiles.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"
#include "Support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

using CorvaneTest::readBytes;
using CorvaneTest::writeBytes;

using namespace std::chrono_literals;

namespace {

const QString kStamp = QStringLiteral("Jan 2, 2025 at 3:04:05 PM");

// A writer whose time stamp never changes, so line lengths are known exactly.
class FixedClockLog : public Log {
public:
    // Overriding the stamp is enough to fix the whole prefix, because the rest of a line is
    // constant text around it.
    QString dateFormatter() const override { return kStamp; }
};

// Spells out the expected format independently of the writer. The stamp has 25 characters, so an
// empty text gives 30 bytes and lineFor("x") gives 31; the size cases depend on that length.
QByteArray lineFor(const QString& text) { return ("[" + kStamp + "]: " + text + "\n").toUtf8(); }

// Gives each test a known name, a folder under the test home and a silent log. Tests that want
// console output or another limit change the log after SetUp has run.
class LogFiles : public testing::Test {
protected:
    void SetUp() override
    {
        // The second argument is the name the log files start with, so it has to be set before the
        // first line is written for generation() to point at the right files.
        ProgramIdentity::set(QString(), QStringLiteral("Tester"), QString());
        folder = CorvaneTest::currentHome().home() + "/logs";
        log.setDirectory(folder);
        log.setPrintToConsole(false);
    }

    QString generation(int index) const { return folder + "/Tester-" + QString::number(index) + ".log"; }

    // Looks only at indexes 0 to 9, well above the highest generation expected here. Comparing the
    // whole set catches an unwanted extra file as well as a missing one.
    std::set<int> generationsOnDisk() const
    {
        std::set<int> found;
        for (int i = 0; i < 10; ++i) {
            if (QFile::exists(generation(i)))
                found.insert(i);
        }
        return found;
    }

    QString folder;
    FixedClockLog log;
};

}  // namespace

// An empty text still produces a full line. The folder and the file must be open to their owner
// alone, whatever the file creation mask of the process would otherwise allow.
TEST_F(LogFiles, AppendsOneTimeStampedLinePerCallToTheCurrentGeneration)
{
    log.write("first");
    log.write("");
    EXPECT_EQ(readBytes(generation(0)), lineFor("first") + lineFor(""));
    EXPECT_EQ(generationsOnDisk(), std::set<int>{0});
    EXPECT_EQ(CorvaneTest::modeOf(folder), 0700u);
    EXPECT_EQ(CorvaneTest::modeOf(generation(0)), 0600u);
}

// Text from links, files and the server reaches the log: none of it may start
// a line that a reader would take for one the program wrote.
TEST_F(LogFiles, ALineBreakInTheTextNeverStartsALine)
{
    const struct {
        QString text;
        QString written;
    } cases[] = {
        {"two\nlines", "two\\nlines"},
        {"cr\r\n[Jan 2, 2025 at 3:04:05 PM]: <ERROR> forged", "cr\\r\\n[Jan 2, 2025 at 3:04:05 PM]: <ERROR> forged"},
        {QString::fromUtf8("vt\x0b ff\x0c nel\u0085 ls\u2028 ps\u2029"), "vt\\u{0B} ff\\u{0C} nel\\u{85} ls\\u{2028} ps\\u{2029}"},
        {"already \\n escaped", "already \\n escaped"},
    };
    // Collects the expected bytes over all cases, so one comparison at the end also proves that no
    // case added a stray line.
    QByteArray expected;
    for (const auto& c : cases) {
        log.write(c.text);
        expected += lineFor(c.written);
    }
    EXPECT_EQ(readBytes(generation(0)), expected);
}

// With no name in the program identity, the file name falls back to the framework's own.
TEST_F(LogFiles, NamesTheFilesAfterTheBundleOrTheFramework)
{
    ProgramIdentity::set(QString(), QString(), QString());
    log.write("unnamed");
    EXPECT_EQ(readBytes(folder + "/CorvaneCoreServices-0.log"), lineFor("unnamed"));
}

// No line is written here: the folder must exist before the first write. The size limit counts
// KiB, so 1024 means 1 MiB.
TEST(LogFolder, DefaultsToTheProductFolderOfTheUserLogsAndCreatesIt)
{
    const Log log;
    EXPECT_EQ(log.directory(), Folders::userLogs() + "/Corvane");
    EXPECT_TRUE(QFileInfo(log.directory()).isDir());
    EXPECT_EQ(log.maxFileSize(), 1024u);
    EXPECT_EQ(log.maxFileCount(), 4);
    EXPECT_TRUE(log.printToConsole());
}

TEST(LogFolder, ATildeStandsForTheHomeAndMissingFoldersAreCreated)
{
    Log log;
    log.setDirectory("~/deep/er/logs");
    EXPECT_EQ(log.directory(), Folders::home() + "/deep/er/logs");
    EXPECT_TRUE(QFileInfo(log.directory()).isDir());
}

// Neither the default folder under Library nor the one set later can be made. The exact comparison
// at the end allows a single message, from setDirectory; the default folder fails silently, and
// the lost lines are not echoed either, although echoing is on by default.
TEST(LogFolder, AFolderThatCannotBeCreatedLosesLinesQuietly)
{
    const QString home = CorvaneTest::currentHome().home();
    ASSERT_TRUE(QDir().mkpath(home + "/Library"));
    // Read and search without write permission lets paths below Library be looked up but nothing
    // be created there.
    ASSERT_TRUE(QFile::setPermissions(home + "/Library", QFile::ReadOwner | QFile::ExeOwner));
    const QString errors = CorvaneTest::currentHome().root() + "/stderr.txt";

    // Root ignores permission bits, so the folder would be created after all if this ran with the
    // privileges of a root test run.
    const bool ok = CorvaneTest::runAsUnprivilegedUser([&] {
        // Sends standard error to a file, which the test reads once the callback is done. This has
        // to come before the Log is constructed, or a message from the constructor would escape
        // the check.
        const int fd = ::open(QFile::encodeName(errors).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0)
            return false;
        Log log;
        log.write("lost");
        log.setDirectory(home + "/Library/elsewhere");
        log.write("lost too");
        return !QFileInfo::exists(home + "/Library/Logs") && !QFileInfo::exists(home + "/Library/elsewhere");
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(readBytes(errors), "Couldn't create directory at " + QFile::encodeName(home) + "/Library/elsewhere\n");
}

// A line is echoed only if both the setting and the second argument of write allow it. The file
// receives all three lines in either case, and standard output stays unused.
TEST_F(LogFiles, EchoesOnStandardErrorOnlyTheLinesAskedFor)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    log.write("quiet");
    log.setPrintToConsole(true);
    log.write("loud");
    log.write("file only", false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(QByteArray::fromStdString(testing::internal::GetCapturedStderr()), lineFor("loud"));
    EXPECT_EQ(readBytes(generation(0)), lineFor("quiet") + lineFor("loud") + lineFor("file only"));
}

namespace {

// What another process, the uninstaller or a rotation does to the current file between two lines.
struct CurrentFileCase {
    const char* name;
    const char* aside;  // where the file held open went, in the log folder
    std::function<void(const QString& current, const QString& aside)> change;
    QByteArray asideAfter;
    QByteArray currentHead;  // what the current file holds ahead of the next line
};

// GoogleTest finds this by argument-dependent lookup and prints the case name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const CurrentFileCase& c, std::ostream* os) { *os << c.name; }

// LogFiles brings the fixture, WithParamInterface brings GetParam, and TEST_P needs both in one
// class.
class LogCurrentFile : public LogFiles, public testing::WithParamInterface<CurrentFileCase> {};

}  // namespace

TEST_P(LogCurrentFile, TheLineAfterTheFileWentGoesToANewCurrentFile)
{
    const CurrentFileCase& c = GetParam();
    // This first line makes the log open the file, so the change that follows hits a file already
    // in use and not one still to be opened.
    log.write("before");
    const QString aside = folder + "/" + c.aside;
    c.change(generation(0), aside);

    log.write("after");

    EXPECT_EQ(readBytes(generation(0)), c.currentHead + lineFor("after"));
    // Where nothing is left under the aside name, the comparison relies on readBytes giving no
    // bytes for a missing file.
    EXPECT_EQ(readBytes(aside), c.asideAfter);
}

// The trailing lambda turns each case name into part of the test name, so names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Changes, LogCurrentFile,
    testing::Values(
        CurrentFileCase{"Renamed", "aside.log",
                        [](const QString& current, const QString& aside) { QFile::rename(current, aside); },
                        lineFor("before"), {}},
        CurrentFileCase{"Removed", "aside.log",
                        [](const QString& current, const QString&) { QFile::remove(current); }, {}, {}},
        CurrentFileCase{"ReplacedByAnotherFile", "aside.log",
                        [](const QString& current, const QString& aside) {
                            // The POSIX rename replaces an existing target in one step, whereas
                            // QFile::rename refuses to overwrite. The path then leads to a
                            // different file than the one held open, and the next line has to
                            // follow the path.
                            writeBytes(aside, "written elsewhere\n");
                            ::rename(QFile::encodeName(aside).constData(), QFile::encodeName(current).constData());
                        },
                        {}, "written elsewhere\n"},
        CurrentFileCase{"RotatedByAnotherInstance", "Tester-1.log",
                        [](const QString& current, const QString&) {
                            // The limit of 1 KiB is passed by the 1024 filler bytes alone, so this
                            // single write appends behind "before" and then moves the file to
                            // generation 1. That leaves no current file, and the first log has to
                            // create one.
                            FixedClockLog other;
                            other.setDirectory(QFileInfo(current).path());
                            other.setPrintToConsole(false);
                            other.setMaxFileSize(1);
                            other.write(QString(1024, 'p'));
                        },
                        lineFor("before") + lineFor(QString(1024, 'p')), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A program the process starts would keep a removed log alive and could write into it.
TEST_F(LogFiles, NoProgramStartedAfterALineInheritsTheFileHeldOpen)
{
    log.write("held open");
    // The shell expands the descriptor list and readlink resolves each entry in its own process,
    // so what is printed are descriptors that survived the start of a program. This needs the
    // Linux /proc file system.
    CorvaneTest::TestProcess lister("/bin/sh", {"-c", "for fd in /proc/self/fd/*; do readlink \"$fd\"; done"});
    ASSERT_TRUE(lister.started());
    ASSERT_TRUE(lister.waitForExit(60s));
    const QByteArray open = lister.standardOutput();
    // The child's output pipe must be in the list. This proves that the listing worked, so the
    // missing log name below means something.
    EXPECT_TRUE(open.contains("pipe:")) << open.constData();
    EXPECT_FALSE(open.contains("Tester-0.log")) << open.constData();
}

// Each change is made while a file from the previous line is in use, so the log must compare
// folder and name again on the next write. After forgetDirectory the default folder applies, but
// the new bundle name stays.
TEST_F(LogFiles, AnotherFolderOrBundleNameTakesEffectAtTheNextLine)
{
    log.write("first");
    const QString elsewhere = CorvaneTest::currentHome().home() + "/elsewhere";
    log.setDirectory(elsewhere);
    log.write("second");
    ProgramIdentity::set(QString(), QStringLiteral("Renamed"), QString());
    log.write("third");
    log.forgetDirectory();
    log.write("fourth");

    EXPECT_EQ(readBytes(generation(0)), lineFor("first"));
    EXPECT_EQ(readBytes(elsewhere + "/Tester-0.log"), lineFor("second"));
    EXPECT_EQ(readBytes(elsewhere + "/Renamed-0.log"), lineFor("third"));
    EXPECT_EQ(readBytes(Folders::userLogs() + "/Corvane/Renamed-0.log"), lineFor("fourth"));
}

namespace {

// The limit is in KiB, while sizeAfterWrite is in bytes and includes the line the test writes.
struct SizeCase {
    const char* name;
    std::uint64_t maxFileSize;
    std::int64_t maxFileCount;
    qsizetype sizeAfterWrite;
    bool rotated;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class LogSizeLimit : public LogFiles, public testing::WithParamInterface<SizeCase> {};

}  // namespace

// The size is judged after the line is appended, so the line that fills the file moves along with
// it. After a rotation only generation 1 exists, since a new current file appears with the next
// line.
TEST_P(LogSizeLimit, RotatesOnlyAFileThatReachedTheLimit)
{
    const SizeCase& c = GetParam();
    log.setMaxFileSize(c.maxFileSize);
    log.setMaxFileCount(c.maxFileCount);
    const QByteArray line = lineFor("x");
    // Leaves exactly enough room for the 31-byte line: at the limit, 1048545 filler bytes plus 31
    // make 1048576, which is 1024 KiB. One filler byte less must not rotate.
    writeBytes(generation(0), QByteArray(c.sizeAfterWrite - line.size(), 'p'));

    log.write("x");

    EXPECT_EQ(generationsOnDisk(), c.rotated ? std::set<int>{1} : std::set<int>{0});
    const QString holder = generation(c.rotated ? 1 : 0);
    EXPECT_EQ(QFileInfo(holder).size(), c.sizeAfterWrite);
    EXPECT_TRUE(readBytes(holder).endsWith(line));
}

// A limit of 0 turns rotation off, and so does a count of 0 or below, even though 5000 bytes
// exceed 1 KiB. In the last case 2^60 KiB would be 2^70 bytes, which wraps to 0 in 64 bits; it has
// to behave as a limit that is never reached.
INSTANTIATE_TEST_SUITE_P(Boundaries, LogSizeLimit,
    testing::Values(
        SizeCase{"OneByteBelowTheLimit", 1024, 4, 1048575, false},
        SizeCase{"AtTheLimit", 1024, 4, 1048576, true},
        SizeCase{"PastTheLimit", 1, 4, 5000, true},
        SizeCase{"NoSizeLimit", 0, 4, 5000, false},
        SizeCase{"NoGenerations", 1, 0, 5000, false},
        SizeCase{"NegativeGenerations", 1, -1, 5000, false},
        SizeCase{"ALimitTooLargeForBytes", std::uint64_t(1) << 60, 4, 5000, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls cleanup directly, because a write would make the file non-empty. The first call runs with
// rotation off, the second with a real limit that 0 bytes do not reach.
TEST_F(LogFiles, NeverRotatesAnEmptyFile)
{
    log.setMaxFileSize(0);
    writeBytes(generation(0), {});
    log.cleanup();
    log.setMaxFileSize(1);
    log.cleanup();
    EXPECT_EQ(generationsOnDisk(), std::set<int>{0});
}

namespace {

struct ChainCase {
    const char* name;
    std::int64_t maxFileCount;
    std::vector<int> before;             // generation 0 is full in every case
    std::map<int, int> after;            // generation on disk -> the generation it was
};

void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

class LogGenerations : public LogFiles, public testing::WithParamInterface<ChainCase> {};

// Placed at the head of a file, it tells after the shift which generation the content came from.
QByteArray marker(int generation) { return "generation " + QByteArray::number(generation) + "\n"; }

}  // namespace

// With a count of 4, generation 3 is dropped, then 2 becomes 3, 1 becomes 2 and 0 becomes 1.
// Starting at the far end keeps a file from being overwritten before it has moved.
TEST_P(LogGenerations, ShiftsTheChainFromItsFarEnd)
{
    const ChainCase& c = GetParam();
    log.setMaxFileSize(1);
    log.setMaxFileCount(c.maxFileCount);
    // Only generation 0 gets 1024 filler bytes, which already puts it past the 1 KiB limit. The
    // older files stay small, as their size plays no part in the shift.
    for (int index : c.before)
        writeBytes(generation(index), marker(index) + QByteArray(index == 0 ? 1024 : 10, 'p'));

    log.write("fills generation 0");

    std::set<int> expected;
    for (const auto& [index, former] : c.after) {
        expected.insert(index);
        EXPECT_TRUE(readBytes(generation(index)).startsWith(marker(former))) << "generation " << index;
    }
    // Checking the set as well catches files that should have been dropped but are still there.
    EXPECT_EQ(generationsOnDisk(), expected);

    log.write("next");
    EXPECT_EQ(readBytes(generation(0)), lineFor("next"));
}

// In the gap case generation 1 is free, so 0 moves there and 2 stays where it is. With a count of
// 2 the old generation 1 is dropped, yet a leftover generation 2 still moves to 3. A count of 1
// leaves no place for an old file, so the full one is deleted.
INSTANTIATE_TEST_SUITE_P(Chains, LogGenerations,
    testing::Values(
        ChainCase{"AllGenerationsPresent", 4, {0, 1, 2, 3}, {{1, 0}, {2, 1}, {3, 2}}},
        ChainCase{"OnlyTheCurrentFile", 4, {0}, {{1, 0}}},
        ChainCase{"AGapStopsTheChain", 4, {0, 2}, {{1, 0}, {2, 2}}},
        ChainCase{"OneGenerationKeepsOnlyTheCurrentFile", 1, {0}, {}},
        ChainCase{"GenerationsBeyondTheCountStillShift", 2, {0, 1, 2}, {{1, 0}, {3, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogFiles, ThreadsNeverInterleaveTheirLines)
{
    // At most 108 bytes a line, the 4000 lines take about 432 KB. That stays below the default
    // limit of 1 MiB, so they all end up in generation 0.
    constexpr int kThreads = 8;
    constexpr int kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kLines; ++i)
                log.write(QStringLiteral("thread %1 line %2 ").arg(t).arg(i) + QString(60, 'y'));
        });
    }
    for (auto& thread : threads)
        thread.join();

    const QList<QByteArray> lines = readBytes(generation(0)).split('\n');
    // The extra element is the empty piece that split returns after the final line break.
    ASSERT_EQ(lines.size(), kThreads * kLines + 1);
    const QRegularExpression shape("^\\[" + QRegularExpression::escape(kStamp) + "\\]: thread \\d line \\d+ y{60}$");
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        ASSERT_TRUE(shape.match(QString::fromUtf8(lines[i])).hasMatch()) << lines[i].constData();
}

namespace {

// Every line of every generation, by the writer and number it carries.
std::map<QString, std::set<int>> linesByWriter(const QString& folder)
{
    std::map<QString, std::set<int>> found;
    const QRegularExpression shape("^\\[[^\\]]+\\]: (\\w+) (\\d+) x{40} end$");
    for (const QString& name : QDir(folder).entryList({"Shared-*.log"}, QDir::Files)) {
        for (const QByteArray& line : readBytes(folder + "/" + name).split('\n')) {
            if (line.isEmpty())
                continue;
            const auto match = shape.match(QString::fromUtf8(line));
            EXPECT_TRUE(match.hasMatch()) << "split or mixed line: " << line.constData();
            if (match.hasMatch())
                found[match.captured(1)].insert(match.captured(2).toInt());
        }
    }
    return found;
}

// Returns void because the ASSERT macros need that. Both programs are started before either is
// waited for; waiting inside the first loop would run them one after the other and test no sharing
// at all.
void runWriters(const QString& limitKiB, int lines)
{
    const QString program = CorvaneTest::builtProgram("corvane-test-log-writer");
    ASSERT_FALSE(program.isEmpty());
    std::vector<std::unique_ptr<CorvaneTest::TestProcess>> writers;
    for (const char* tag : {"alpha", "beta"}) {
        writers.push_back(std::make_unique<CorvaneTest::TestProcess>(
            program, QStringList{"Shared", tag, QString::number(lines), limitKiB}));
        ASSERT_TRUE(writers.back()->started());
    }
    for (auto& writer : writers) {
        ASSERT_TRUE(writer->waitForExit(60s));
        EXPECT_EQ(writer->exitCode(), 0);
    }
}

}  // namespace

TEST(LogProcesses, TwoProcessesSharingAFileLoseAndSplitNoLine)
{
    constexpr int kLines = 5000;
    runWriters("100000", kLines);
    const QString folder = Folders::userLogs() + "/Corvane";
    EXPECT_EQ(QDir(folder).entryList({"Shared-*.log"}, QDir::Files), QStringList{"Shared-0.log"});

    const auto found = linesByWriter(folder);
    ASSERT_EQ(found.size(), 2u);
    for (const auto& [writer, numbers] : found) {
        EXPECT_EQ(numbers.size(), size_t(kLines)) << writer.toStdString();
        // Together with the count of 5000 different numbers, a highest number of 4999 leaves room
        // for nothing but 0 to 4999 without a gap.
        EXPECT_EQ(*numbers.rbegin(), kLines - 1);
    }
}

TEST(LogProcesses, TwoProcessesRotatingTogetherShiftEachFileOnce)
{
    // About 480 KiB in all against a 128 KiB limit: three rotations, none of
    // which may push a generation past the last one kept.
    constexpr int kLines = 2500;
    runWriters("128", kLines);
    const QString folder = Folders::userLogs() + "/Corvane";
    EXPECT_TRUE(QFileInfo::exists(folder + "/Shared-1.log"));
    // The default count of 4 keeps generations 0 to 3. If both processes shifted the chain for the
    // same full file, old lines would be pushed out and the counts below would fall short.
    EXPECT_FALSE(QFileInfo::exists(folder + "/Shared-4.log"));

    const auto found = linesByWriter(folder);
    ASSERT_EQ(found.size(), 2u);
    for (const auto& [writer, numbers] : found)
        EXPECT_EQ(numbers.size(), size_t(kLines)) << writer.toStdString();
}

namespace {

// Each writer's numbers, from the oldest generation to the current file, in the order the files hold them.
std::map<QString, std::vector<int>> numbersOldestFirst(const QString& folder)
{
    std::map<QString, std::vector<int>> found;
    const QRegularExpression shape("^\\[[^\\]]+\\]: (\\w+) (\\d+) x{40} end$");
    for (int index = 9; index >= 0; --index) {
        for (const QByteArray& line : readBytes(folder + "/Shared-" + QString::number(index) + ".log").split('\n')) {
            const auto match = shape.match(QString::fromUtf8(line));
            if (match.hasMatch())
                found[match.captured(1)].push_back(match.captured(2).toInt());
        }
    }
    return found;
}

}  // namespace

// A writer that went on appending to the file another one had rotated would
// fill an old generation far past the limit, its lines behind the other's.
TEST(LogProcesses, TwoProcessesRotatingTogetherKeepEveryGenerationNearTheLimit)
{
    constexpr int kLines = 2500;
    constexpr qint64 kLimit = 128 * 1024;
    constexpr qint64 kLineBytes = 100;
    runWriters("128", kLines);
    const QString folder = Folders::userLogs() + "/Corvane";
    ASSERT_TRUE(QFileInfo::exists(folder + "/Shared-1.log"));
    for (int index = 1; index < 4; ++index) {
        const QFileInfo older(folder + "/Shared-" + QString::number(index) + ".log");
        if (!older.exists())
            break;
        // Each writer may add a line or two to a full file before one of them rotates it.
        EXPECT_GE(older.size(), kLimit) << "generation " << index;
        // The slack is 800 bytes, so an old generation has to measure from 131072 up to 131871
        // bytes.
        EXPECT_LT(older.size(), kLimit + 8 * kLineBytes) << "generation " << index;
    }
    // The write that reaches the limit also moves the file away, so the current file always ends
    // up below it. A missing file has size 0 and passes too.
    EXPECT_LT(QFileInfo(folder + "/Shared-0.log").size(), kLimit);

    const auto found = numbersOldestFirst(folder);
    ASSERT_EQ(found.size(), 2u);
    for (const auto& [writer, numbers] : found) {
        EXPECT_EQ(numbers.size(), size_t(kLines)) << writer.toStdString();
        // A line appended to an already rotated file would sit in an older generation than lines
        // its writer had written earlier, and so break the ascending order.
        EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end())) << writer.toStdString();
    }
}
