/*
 * Checks what UserActionWatcher and DocumentHolding tell about real processes: whether a document
 * is held open, whether a process runs and is still the recorded one, whether the agent is up, and
 * which process took a document over. The cases start small helper programs, steer them by lines
 * on their input and wait for the answering line, so that a probe runs after the state it asks
 * about has been reached. Expected answers are tied to the process ids of those helpers. The suite
 * that probes open documents also puts recording scripts first on PATH, to prove that the probes
 * work without starting command-line tools.
 */
#include "UserActionWatcher.h"

#include "Platform/Folders.h"
#include "Support/ChildMode.h"
#include "Support/LogCapture.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"
#include "Support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>

namespace {

using namespace std::chrono_literals;
using CorvaneTest::TestProcess;

// The label becomes part of the test's name, where googletest takes letters, digits and
// underscores; the file name itself may hold anything.
struct Document {
    const char* label;
    QString name;
};

void PrintTo(const Document& document, std::ostream* out) { *out << document.label; }

// The file comes into being when one of the scripts runs, so its mere absence is the proof.
const QString kRecord = QStringLiteral("/started-tools.txt");

// Programs named like the tools a probe might start, first on PATH: each
// records that it ran.
void putRecordingToolsFirstOnPath()
{
    const QString folder = CorvaneTest::currentHome().root() + QStringLiteral("/tools");
    QDir().mkpath(folder);
    for (const QString& tool : {QStringLiteral("lsof"), QStringLiteral("ps"), QStringLiteral("pgrep"), QStringLiteral("zsh")}) {
        QFile script(folder + QLatin1Char('/') + tool);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Each script appends its own path, so the record names the tool that was started.
        script.write("#!/bin/sh\necho \"$0\" >> '" + QFile::encodeName(CorvaneTest::currentHome().root() + kRecord) +
                     "'\n");
        // Closed before anything can run it: the text has to be written out, and Linux refuses to
        // execute a file that is open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The folder goes in front of the old PATH, so these four names resolve to the scripts while
    // other programs are still found.
    qputenv("PATH", (folder + QLatin1Char(':') + qEnvironmentVariable("PATH")).toUtf8());
}

class WatcherSensingProbes : public testing::TestWithParam<Document> {
protected:
    // The local QFile closes on return, so the test process does not hold the document that the
    // probes are asked about.
    void SetUp() override
    {
        putRecordingToolsFirstOnPath();
        QDir().mkpath(Folders::documents());
        path = Folders::documents() + QLatin1Char('/') + GetParam().name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("draft\n");
    }

    void TearDown() override
    {
        EXPECT_FALSE(QFileInfo::exists(CorvaneTest::currentHome().root() + kRecord)) << "a tool was started";
    }

    // Waits for "ready", so the editor has finished its start before a probe looks at it. The
    // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<TestProcess> startEditor(const QString& mode)
    {
        auto editor = std::make_unique<TestProcess>(CorvaneTest::builtProgram(QStringLiteral("corvane-test-editor")),
                                                    QStringList{mode, path});
        EXPECT_FALSE(editor->waitForLine(QStringLiteral("ready"), 5s).isEmpty());
        return editor;
    }

    // Returns once the editor has answered, so the next probe sees the state after the command and
    // not one halfway through.
    static void command(TestProcess& editor, const char* line, const char* answer)
    {
        ASSERT_TRUE(editor.writeInput(QByteArray(line) + '\n'));
        ASSERT_FALSE(editor.waitForLine(QString::fromLatin1(answer), 5s).isEmpty());
    }

    UserActionWatcher watcher;
    QString path;
};

// The process id stays the same through all steps, so the answer can change only with what the
// editor holds: open after a save in place and after a save by rename, closed after "close"
// although the editor still runs, and closed once it has ended.
TEST_P(WatcherSensingProbes, HeldDocumentIsOpenUntilReleased)
{
    const auto editor = startEditor(QStringLiteral("hold"));
    const qint64 pid = editor->processId();
    EXPECT_FALSE(watcher.isFileClosed(pid, path));
    command(*editor, "save", "saved");
    EXPECT_FALSE(watcher.isFileClosed(pid, path));
    // The old descriptor now names a deleted file; it still holds the document.
    command(*editor, "save-rename", "saved");
    EXPECT_FALSE(watcher.isFileClosed(pid, path));
    // The editor runs on, but it holds the document no more.
    command(*editor, "close", "closed");
    EXPECT_TRUE(watcher.isFileClosed(pid, path));
    editor->terminate();
    ASSERT_TRUE(editor->waitForExit(5s));
    EXPECT_TRUE(watcher.isFileClosed(pid, path));
}

TEST_P(WatcherSensingProbes, DocumentSavedByRenameIsNotHeld)
{
    const auto editor = startEditor(QStringLiteral("rename"));
    const qint64 pid = editor->processId();
    command(*editor, "save", "saved");
    // Untracked, the document has no process of its own to count.
    EXPECT_TRUE(watcher.isFileClosed(pid, path));
    // The same living process for which the document was just called closed: running and holding
    // are separate questions.
    EXPECT_TRUE(watcher.isProcessRunning(QString::number(pid), QStringLiteral("editor")));
    ASSERT_TRUE(editor->writeInput("close\n"));
    ASSERT_TRUE(editor->waitForExit(5s));
    EXPECT_TRUE(watcher.isFileClosed(pid, path));
    EXPECT_FALSE(watcher.isProcessRunning(QString::number(pid), QStringLiteral("editor")));
}

// The names carry brackets, quotes and shell characters, which would go wrong if a probe passed
// the path through a shell or a pattern unescaped.
INSTANTIATE_TEST_SUITE_P(
    Names, WatcherSensingProbes,
    testing::Values(Document{"DocumentNumber", QStringLiteral("Report (4711.v2).docx")},
                    Document{"BracketBeforeTheNumber", QStringLiteral("Plan [old](12.1).docx")},
                    Document{"ShellCharacters", QStringLiteral("Q'u\"o$t`e; d (7.1).docx")}),
    [](const testing::TestParamInfo<Document>& info) { return std::string(info.param.label); });

TEST(WatcherSensingProcessIds, OnlyDigitsNameAProcess)
{
    const UserActionWatcher watcher;
    const QString logs = CorvaneTest::currentHome().home() + "/logs";
    // Set up before the first probe, since the counts below cover the log lines of all six.
    CorvaneTest::logEverythingTo(logs);
    const QString own = QString::number(QCoreApplication::applicationPid());
    EXPECT_TRUE(watcher.isProcessRunning(own, QStringLiteral("self")));
    // Two of these contain the number of a running process, yet a space or a trailing command must
    // spoil the answer; "-1" is a number, but not digits alone.
    const QStringList others{QString(), QStringLiteral(" ") + own, own + QStringLiteral(";true"), QStringLiteral("-1"),
                             QStringLiteral("self")};
    for (const QString& text : others)
        EXPECT_FALSE(watcher.isProcessRunning(text, QStringLiteral("self"))) << text.toStdString();
    // Each probe gives its answer and its (empty) error output under the empty tag.
    const QString logged = QString::fromUtf8(CorvaneTest::loggedContent(logs));
    // One probe answers with the process id, the five others with empty data, and all six log an
    // empty error: counts of 1, 5 and 6.
    EXPECT_EQ(logged.count(QRegularExpression(R"(<INFO> <> [^\n]*: "Data - )" + own + R"(")")), 1) << logged.toStdString();
    EXPECT_EQ(logged.count(QRegularExpression(R"(<INFO> <> [^\n]*: "Data - ")")), others.size());
    EXPECT_EQ(logged.count(QRegularExpression(R"(<INFO> <> [^\n]*: "Error - ")")), others.size() + 1);
}

// The stand-in agent, once it has told its start: by then it has announced
// itself as the agent. A loaded machine may take many seconds to start it.
std::unique_ptr<TestProcess> startedAgent()
{
    const QString record = CorvaneTest::currentHome().root() + QStringLiteral("/agent-record.txt");
    // Set before the agent is created, because a child takes its environment over at its start.
    qputenv("CORVANE_STANDIN_RECORD", record.toUtf8());
    auto agent = std::make_unique<TestProcess>(CorvaneTest::builtProgram(QStringLiteral("corvane-watcher-standin-agent")),
                                               QStringList{});
    // The process id tells this agent's start from one recorded earlier in the same file, and the
    // line end keeps 471 from matching 4711.
    const QByteArray started = "start " + QByteArray::number(agent->processId()) + '\n';
    const bool told = CorvaneTest::waitUntil(
        [&] {
            QFile file(record);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains(started);
        },
        60s);
    EXPECT_TRUE(told) << "the stand-in agent never told its start";
    // Null lets the caller stop at its own assertion instead of probing for an agent that never
    // came up.
    if (!told)
        return nullptr;
    return agent;
}

// Asks before, during and after the agent's life. The start may take a while to show and is waited
// for; after the exit, the very next call has to say that nothing runs.
TEST(WatcherSensingMenulet, TheAgentOfThisUserIsFoundByItsRegistryEntry)
{
    EXPECT_EQ(UserActionWatcher::isMenuletRunning().statusMessage, QStringLiteral("[CORVANE AGENT] - NOT RUNNING"));
    const auto agent = startedAgent();
    ASSERT_TRUE(agent);
    ASSERT_TRUE(CorvaneTest::waitUntil([] { return UserActionWatcher::isMenuletRunning().running; }, 10s));
    EXPECT_EQ(UserActionWatcher::isMenuletRunning().statusMessage,
              QStringLiteral("[CORVANE AGENT] with pid:[%1] - RUNNING").arg(agent->processId()));
    agent->terminate();
    ASSERT_TRUE(agent->waitForExit(60s));
    const UserActionWatcher::MenuletState ended = UserActionWatcher::isMenuletRunning();
    EXPECT_FALSE(ended.running);
    EXPECT_EQ(ended.statusMessage, QStringLiteral("[CORVANE AGENT] - NOT RUNNING"));
}

// The tick keeps the agent's state between ticks: the agent's name on the
// session bus tells when it started or ended, and the login-screen flag is
// cleared once it has gone, as on every tick before.
TEST(WatcherSensingMenulet, TheTickFollowsTheAgentByItsNameOnTheBus)
{
    // A bus of the case's own: the session's bus is shared by every test at
    // once, and another test's agent holding the name would keep this one's from it.
    // The process must not have met a bus before, so the case runs in one of its own.
    if (!CorvaneTest::inAProcessOfItsOwn())
        return;
    // Without forking, the daemon stays the direct child that TestProcess looks after. It prints
    // its address to standard output, where the next line picks it up.
    TestProcess bus("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    const QString address = bus.waitForLine("unix:", 10s).trimmed();
    ASSERT_FALSE(address.isEmpty()) << bus.standardError().toStdString();
    // Has to precede both the watcher and the agent, so that the two meet on this bus and not on
    // the session's.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    UserActionWatcher watcher;
    // A true status means that the agent is absent and the flag was reset; while the agent runs,
    // the status is false.
    EXPECT_TRUE(watcher.clearloginScreenFlag().status);
    const auto agent = startedAgent();
    ASSERT_TRUE(agent);
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !watcher.clearloginScreenFlag().status; }, 10s));
    agent->terminate();
    ASSERT_TRUE(agent->waitForExit(60s));
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return watcher.clearloginScreenFlag().status; }, 10s));
    // A further call after the one that noticed the end still resets and reports, so the reset is
    // not limited to the moment of change.
    EXPECT_EQ(watcher.clearloginScreenFlag().message,
              QStringLiteral("***[CORVANE AGENT] - NOT RUNNING. Resetting login screen visible flag..."));
}

TEST(WatcherSensingTemporaryFile, FollowsTheOfficeFamilies)
{
    // For .docx the first two characters give way to "~$", so Report becomes ~$port, and a name of
    // one or two letters leaves nothing before the ending. The .xlsx and .PPTX names keep all
    // their letters behind the prefix, and one that already has it gets no second. Memo.DOCX and
    // notes.txt come back unchanged.
    const struct {
        QString document;
        QString temporary;
    } cases[] = {
        {"/c/Report(4711.2).docx", "/c/~$port(4711.2).docx"},
        {"/c/Budget(12.1).xlsx", "/c/~$Budget(12.1).xlsx"},
        {"/c/~$Budget(12.1).xlsx", "/c/~$Budget(12.1).xlsx"},
        {"/c/Deck.PPTX", "/c/~$Deck.PPTX"},
        {"/c/Memo.DOCX", "/c/Memo.DOCX"},
        {"/c/notes.txt", "/c/notes.txt"},
        {"/c/ab.docx", "/c/~$.docx"},
        {"/c/a.docx", "/c/~$.docx"},
    };
    for (const auto& [document, temporary] : cases)
        EXPECT_EQ(UserActionWatcher::getTemporaryFile(document), temporary) << document.toStdString();
}

}  // namespace

namespace {

class WatcherSensingClosedDecision : public testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(Folders::documents());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("draft\n");
    }

    std::unique_ptr<TestProcess> startEditor(const QString& mode) const
    {
        auto editor = std::make_unique<TestProcess>(CorvaneTest::builtProgram(QStringLiteral("corvane-test-editor")),
                                                    QStringList{mode, path});
        EXPECT_FALSE(editor->waitForLine(QStringLiteral("ready"), 5s).isEmpty());
        return editor;
    }

    // Set while the fixture is constructed, before SetUp creates the file at this path.
    const QString path = Folders::documents() + QStringLiteral("/Report (4711.v2).docx");
};

// The lock's name is the document's full name between ".~lock." and "#". An empty file is enough:
// its presence counts, not its content.
TEST_F(WatcherSensingClosedDecision, LibreOfficeLockFileBesideTheDocument)
{
    EXPECT_FALSE(UserActionWatcher::isLibreOfficeLockPresent(path));
    QFile lock(Folders::documents() + QStringLiteral("/.~lock.Report (4711.v2).docx#"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    EXPECT_TRUE(UserActionWatcher::isLibreOfficeLockPresent(path));
}

// The time given with the process id is when it was recorded. A process that started later than
// that must be another one with a reused id, hence false for a moment five seconds before the
// start. The extra second puts the other moment clearly after it. Once the process has ended, no
// time makes it the same.
TEST_F(WatcherSensingClosedDecision, RecordedProcessIsTheSameUntilItEnds)
{
    const QDateTime beforeStart = QDateTime::currentDateTime().addSecs(-5);
    const auto editor = startEditor(QStringLiteral("rename"));
    const qint64 pid = editor->processId();
    EXPECT_TRUE(UserActionWatcher::isSameProcess(pid, QDateTime::currentDateTime().addSecs(1)));
    EXPECT_FALSE(UserActionWatcher::isSameProcess(pid, beforeStart));
    ASSERT_TRUE(editor->writeInput("close\n"));
    ASSERT_TRUE(editor->waitForExit(5s));
    EXPECT_FALSE(UserActionWatcher::isSameProcess(pid, QDateTime::currentDateTime().addSecs(1)));
}

// What took a document from the process that the desktop started for it: a
// process of the document's program first, one that holds the document before
// one that shows nothing of it, then another program that holds the document
// (as an indexer does for a moment), then a lock file beside it. The launcher
// itself is none.
TEST_F(WatcherSensingClosedDecision, TheTakerOfADocumentIsItsProgramBeforeAnotherThatHoldsIt)
{
    // A copy at a path of its own, so that an editor run from the built path is no instance of
    // this program. The folder is made first because QFile::copy does not create it.
    const QString program = CorvaneTest::currentHome().root() + "/program/corvane-test-editor";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(program).path()));
    ASSERT_TRUE(QFile::copy(CorvaneTest::builtProgram(QStringLiteral("corvane-test-editor")), program));
    const auto instanceOf = [&](const QString& mode, const QString& document) {
        auto instance = std::make_unique<TestProcess>(program, QStringList{mode, document});
        EXPECT_FALSE(instance->waitForLine(QStringLiteral("ready"), 5s).isEmpty());
        return instance;
    };
    DocumentHolding holding;
    // Flattens the answer for comparison: -1 stands for no taker, which has to stay distinct from
    // the process id 0 that a lock file alone yields.
    const auto takerOf = [&](qint64 launcher = 0) {
        const std::optional<DocumentHolding::Taker> taker = holding.takerOf(path, program, launcher);
        return taker ? std::pair(taker->pid, taker->showsDocument) : std::pair(qint64(-1), false);
    };
    EXPECT_EQ(takerOf(), std::pair(qint64(-1), false));

    QFile lock(Folders::documents() + QStringLiteral("/.~lock.Report (4711.v2).docx#"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    // The lock file stays for the rest of the case, so each taker found below also outranks it.
    EXPECT_EQ(takerOf(), std::pair(qint64(0), true));

    // The shell opens the document as descriptor 3, and exec turns it into sleep with the same
    // process id and the descriptor still open. The path arrives as $0, so its spaces and
    // parentheses need no quoting.
    TestProcess indexer(QStringLiteral("/bin/sh"), {"-c", "exec 3<\"$0\"; echo holding; exec sleep 30", path});
    ASSERT_FALSE(indexer.waitForLine(QStringLiteral("holding"), 5s).isEmpty());
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return takerOf().first == indexer.processId(); }, 5s));
    EXPECT_TRUE(takerOf().second);

    const auto showingNothing = instanceOf(QStringLiteral("rename"), Folders::documents() + QStringLiteral("/other"));
    // The program's own process wins over the indexer even though it was given another document;
    // the second value is false because nothing ties it to this one.
    EXPECT_EQ(takerOf(), std::pair(showingNothing->processId(), false));

    const auto holdingIt = instanceOf(QStringLiteral("hold"), path);
    EXPECT_EQ(takerOf(), std::pair(holdingIt->processId(), true));
    // With the holder named as the launcher, the next choice is the program's other process, still
    // ahead of the indexer.
    EXPECT_EQ(takerOf(holdingIt->processId()), std::pair(showingNothing->processId(), false));
}

// Both editors were given the same path, but the one in "rename" mode keeps no descriptor on it.
// The list is checked for members, not for equality, so a further holder would do no harm.
TEST_F(WatcherSensingClosedDecision, HoldersAreTheProcessesWithTheFileOpen)
{
    const auto holding = startEditor(QStringLiteral("hold"));
    const auto renaming = startEditor(QStringLiteral("rename"));
    const QList<qint64> holders = UserActionWatcher::holdersOfFile(path);
    EXPECT_TRUE(holders.contains(holding->processId()));
    EXPECT_FALSE(holders.contains(renaming->processId()));
}

}  // namespace
