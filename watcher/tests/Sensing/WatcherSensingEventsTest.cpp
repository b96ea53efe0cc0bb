/*
 * Changes files in the checkout folder under a running FSWatcherManager and checks the outcome in
 * two places: the text of the events log and the newest item kept for a path. The fixture lays out
 * the folder first and starts the watching last, so what stands there by then is the starting
 * state that later changes are measured against. Handling lags behind a change, so a case acts,
 * waits for a log entry or an item, and then compares. A table drives the plain file operations;
 * the cases after it cover flags, names differing in case, lost events and the log file itself.
 */
#include "FSEventsLog.h"
#include "FSWatcherManager.h"

#include "Foundation/Log.h"
#include "Platform/Folders.h"
#include "Support/RecordingAlertPresenter.h"
#include "Support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

using namespace std::chrono_literals;

QString checkoutFolder() { return Folders::documents() + QStringLiteral("/Corvane"); }

QString inFolder(const QString& name) { return checkoutFolder() + QLatin1Char('/') + name; }

// Appending makes an existing file grow and creates a missing one: "first" followed by " and more"
// goes from 5 to 14 bytes, the size change that the table relies on. A failed assertion ends this
// helper alone; the calling case runs on.
void writeFile(const QString& name, const QByteArray& bytes)
{
    QFile file(inFolder(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void removeFile(const QString& name) { ASSERT_TRUE(QFile::remove(inFolder(name))); }

// A log that is missing or cannot be opened reads as empty, so a wait for an entry goes on instead
// of failing at once.
QString fsEventsLog()
{
    QFile file(FSEventsLog::getLogsFilePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Searches the whole log at every look, so an entry from an earlier step satisfies it too; a case
// with several waits needs a text that is new at each step.
bool waitForEntry(const QString& text) { return CorvaneTest::waitUntil([&] { return fsEventsLog().contains(text); }, 5s); }

// Stops before the flags and so matches whatever flags follow. It does not match a created entry,
// which has two spaces after the path, but it does match a kind entry.
QString eventEntryOf(const QString& name) { return QStringLiteral(" :") + inFolder(name) + QStringLiteral(" : "); }

QString createdEntry(const QString& name) { return QStringLiteral(" :") + inFolder(name) + QStringLiteral("  : Created\n"); }

QString kindEntry(const QString& name, const QString& kind)
{
    return QStringLiteral(" :") + inFolder(name) + QStringLiteral(" : ") + kind + QLatin1Char('\n');
}

// Without a path this tells that some file was removed, not which one; the cases that wait for it
// remove a single file.
const QString kRemovedEntry = QStringLiteral(":Removed\n");

// The checkout folder as every case starts it: two files, a subfolder "Old"
// and a subfolder "Sub", all there before the watcher starts.
class WatcherSensingEvents : public testing::Test {
protected:
    // The watching starts last: a file written after that would be a change to report, not part of
    // the starting state.
    void SetUp() override
    {
        Log::defaultDirectory();
        ASSERT_TRUE(QDir().mkpath(inFolder(QStringLiteral("Old"))));
        ASSERT_TRUE(QDir().mkpath(inFolder(QStringLiteral("Sub"))));
        writeFile(QStringLiteral("Report.docx"), "first");
        writeFile(QStringLiteral("A.docx"), "a");
        manager.startWatching();
    }

    QString newest(const QString& name) const { return manager.popFromeventHashMap(inFolder(name)); }

    FSWatcherManager manager;
};

struct Operation {
    const char* name;
    // Runs in the test body, once the fixture is watching. It returns nothing, as the ASSERT
    // macros inside the lambdas require.
    std::function<void()> act;
    // The classification entry, or for a filtered path the event entry; worked
    // out in the test, under the test's home.
    std::function<QString()> entry;
    // Relative to the checkout folder, and not necessarily the path in the awaited entry: a rename
    // is awaited by its new name while the old one is looked up.
    QString itemPath;
    // The kind of the newest item; empty for none.
    QString newestKind;
};

// Without this, googletest would print a failing row as raw bytes.
void PrintTo(const Operation& operation, std::ostream* out) { *out << operation.name; }

class WatcherSensingOperations : public WatcherSensingEvents, public testing::WithParamInterface<Operation> {};

// The wait has to come first: for a row without an item, a lookup made too early would find
// nothing and pass before the event was handled. The item is then read without another wait, so it
// must be in place by the time the entry is in the log.
TEST_P(WatcherSensingOperations, ClassifiesAndKeepsTheNewestItem)
{
    const Operation& operation = GetParam();
    operation.act();
    ASSERT_TRUE(waitForEntry(operation.entry())) << fsEventsLog().toStdString();
    const QString item = newest(operation.itemPath);
    if (operation.newestKind.isEmpty()) {
        EXPECT_EQ(item, QString());
    } else {
        EXPECT_TRUE(item.endsWith(QLatin1Char(':') + operation.newestKind)) << item.toStdString();
        // Looking an item up leaves it in place, despite the "pop" in the method's name.
        EXPECT_EQ(newest(operation.itemPath), item);
    }
}

// The two rename rows do the same and await the same entry; they differ in the path looked up,
// which gives Removed for A.docx and Created for B.docx. "Sub" and "Old" exist at the start, so
// Sub/Inner.docx yields no item, and neither does "Old notes.docx", whose name merely begins like
// the subfolder. A subfolder made later is not filtered: its inner file is Created.
INSTANTIATE_TEST_SUITE_P(
    Table, WatcherSensingOperations,
    testing::Values(
        Operation{"Created", [] { writeFile(QStringLiteral("New.docx"), "x"); }, [] { return createdEntry(QStringLiteral("New.docx")); },
                  QStringLiteral("New.docx"), QStringLiteral("Created")},
        Operation{"SizeChanged", [] { writeFile(QStringLiteral("Report.docx"), " and more"); },
                  [] { return kindEntry(QStringLiteral("Report.docx"), QStringLiteral("Modified")); },
                  QStringLiteral("Report.docx"),
                  QStringLiteral("Modified")},
        Operation{"ChmodOnly",
                  [] { ASSERT_TRUE(QFile::setPermissions(inFolder(QStringLiteral("Report.docx")), QFile::ReadOwner)); },
                  [] { return kindEntry(QStringLiteral("Report.docx"), QStringLiteral("Others")); },
                  QStringLiteral("Report.docx"), {}},
        Operation{"Deleted", [] { removeFile(QStringLiteral("Report.docx")); }, [] { return kRemovedEntry; },
                  QStringLiteral("Report.docx"), QStringLiteral("Removed")},
        Operation{"RenamedFrom",
                  [] { ASSERT_TRUE(QFile::rename(inFolder(QStringLiteral("A.docx")), inFolder(QStringLiteral("B.docx")))); },
                  [] { return createdEntry(QStringLiteral("B.docx")); },
                  QStringLiteral("A.docx"), QStringLiteral("Removed")},
        Operation{"RenamedTo",
                  [] { ASSERT_TRUE(QFile::rename(inFolder(QStringLiteral("A.docx")), inFolder(QStringLiteral("B.docx")))); },
                  [] { return createdEntry(QStringLiteral("B.docx")); },
                  QStringLiteral("B.docx"), QStringLiteral("Created")},
        Operation{"CreatedAndDeletedBeforeHandling",
                  [] {
                      // Both steps follow at once, so that the file is gone when its creation is
                      // handled and the classification has nothing to examine.
                      writeFile(QStringLiteral("Brief.docx"), "x");
                      removeFile(QStringLiteral("Brief.docx"));
                  },
                  [] { return kindEntry(QStringLiteral("Brief.docx"), QStringLiteral("Invalid")); },
                  QStringLiteral("Brief.docx"), {}},
        Operation{"InsideSubfolderOfTheStart", [] { writeFile(QStringLiteral("Sub/Inner.docx"), "x"); },
                  [] { return eventEntryOf(QStringLiteral("Sub/Inner.docx")); },
                  QStringLiteral("Sub/Inner.docx"), {}},
        Operation{"NamedLikeTheStartOfASubfolder", [] { writeFile(QStringLiteral("Old notes.docx"), "x"); },
                  [] { return eventEntryOf(QStringLiteral("Old notes.docx")); },
                  QStringLiteral("Old notes.docx"), {}},
        Operation{"FinderMetadata", [] { writeFile(QStringLiteral(".DS_Store"), "x"); },
                  [] { return eventEntryOf(QStringLiteral(".DS_Store")); },
                  QStringLiteral(".DS_Store"), {}},
        Operation{"OpenFilesList", [] { writeFile(QStringLiteral("openfiles.json"), "[]"); },
                  [] { return eventEntryOf(QStringLiteral("openfiles.json")); },
                  QStringLiteral("openfiles.json"), {}},
        Operation{"HiddenFile", [] { writeFile(QStringLiteral(".~lock.Report.docx#"), "x"); },
                  [] { return createdEntry(QStringLiteral(".~lock.Report.docx#")); },
                  QStringLiteral(".~lock.Report.docx#"),
                  QStringLiteral("Created")},
        Operation{"SubfolderMadeAfterStart",
                  [] {
                      // The file follows its two new folders immediately, so it has to be reported
                      // even if it was written before the watcher took notice of them.
                      ASSERT_TRUE(QDir().mkpath(inFolder(QStringLiteral("Later/Deeper"))));
                      writeFile(QStringLiteral("Later/Deeper/Inner.docx"), "x");
                  },
                  [] { return createdEntry(QStringLiteral("Later/Deeper/Inner.docx")); },
                  QStringLiteral("Later/Deeper/Inner.docx"),
                  QStringLiteral("Created")}),
    [](const testing::TestParamInfo<Operation>& info) { return std::string(info.param.name); });

TEST_F(WatcherSensingEvents, ExtendedAttributeOnlyIsOthers)
{
    const QByteArray path = QFile::encodeName(inFolder(QStringLiteral("Report.docx")));
    if (::setxattr(path.constData(), "user.corvane", "1", 1, 0) != 0)
        GTEST_SKIP() << "the test folder's file system keeps no user attributes";
    ASSERT_TRUE(waitForEntry(kindEntry(QStringLiteral("Report.docx"), QStringLiteral("Others"))));
    EXPECT_EQ(newest(QStringLiteral("Report.docx")), QString());
}

TEST_F(WatcherSensingEvents, EventEntryNamesTheFlags)
{
    // The awaited text runs from the path to the line's end, so an entry that named a further flag
    // beside ItemCreated would not match.
    writeFile(QStringLiteral("New.docx"), "x");
    ASSERT_TRUE(waitForEntry(eventEntryOf(QStringLiteral("New.docx")) + QStringLiteral("ItemCreated\n")));
    const QString removed = eventEntryOf(QStringLiteral("A.docx")) + QStringLiteral("ItemRemoved\n");
    removeFile(QStringLiteral("A.docx"));
    ASSERT_TRUE(waitForEntry(removed));
    // The removal's own classification entry carries no path.
    EXPECT_TRUE(fsEventsLog().contains(QRegularExpression(QStringLiteral("\nEL\\.RC: \\d\\d\\.\\d\\d\\.\\d\\d\\.\\d{4}:Removed\n"))));
}

// The second file counts as Created although Case.docx is known, so the snapshot tells the two
// apart. Its growth from 1 to 5 bytes is then Modified, and CASE.DOCX finds that item. Removing
// Case.docx turns the item read through case.docx into Removed, though case.docx still exists.
TEST_F(WatcherSensingEvents, PathsDifferingInCaseShareTheItemsButNotTheSnapshot)
{
    writeFile(QStringLiteral("Case.docx"), "x");
    ASSERT_TRUE(waitForEntry(createdEntry(QStringLiteral("Case.docx"))));
    writeFile(QStringLiteral("case.docx"), "y");
    ASSERT_TRUE(waitForEntry(createdEntry(QStringLiteral("case.docx"))));
    writeFile(QStringLiteral("case.docx"), "more");
    ASSERT_TRUE(waitForEntry(kindEntry(QStringLiteral("case.docx"), QStringLiteral("Modified"))));
    EXPECT_TRUE(newest(QStringLiteral("CASE.DOCX")).endsWith(QStringLiteral(":Modified")));
    removeFile(QStringLiteral("Case.docx"));
    ASSERT_TRUE(waitForEntry(kRemovedEntry));
    EXPECT_TRUE(newest(QStringLiteral("case.docx")).endsWith(QStringLiteral(":Removed")));
}

// More changes than the kernel queues: the lost removal of a file known at the
// start is found by comparing the folder with the snapshot.
TEST_F(WatcherSensingEvents, DroppedEventsAreFoundByComparingTheFolder)
{
    // Each empty file is two events (created, closed after writing), in a
    // filtered subfolder, so only the dropped ones matter.
    const int beyondTheQueue = 9000;
    // 9000 files make 18,000 events, all queued ahead of the removal that is meant to get lost.
    for (int index = 0; index < beyondTheQueue; ++index)
        writeFile(QStringLiteral("Sub/%1").arg(index), {});
    removeFile(QStringLiteral("Report.docx"));
    writeFile(QStringLiteral("Late.docx"), "x");
    ASSERT_TRUE(waitForEntry(QStringLiteral(" : MustScanSubDirs, KernelDropped\n")));
    // The comparison may end after the dropped-events entry is written, hence a wait of its own.
    // Report.docx is read without one, so its removal must have been found by then.
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !newest(QStringLiteral("Late.docx")).isEmpty(); }, 10s));
    EXPECT_TRUE(newest(QStringLiteral("Report.docx")).endsWith(QStringLiteral(":Removed")));
    EXPECT_TRUE(newest(QStringLiteral("Late.docx")).endsWith(QStringLiteral(":Created")));
}

// The entries name the user's documents: the log is the user's alone, as the
// programs' own logs are, whether the watcher makes it or finds it readable by
// others from before.
TEST_F(WatcherSensingEvents, TheEventsLogIsReadableByTheUserAlone)
{
    const struct {
        const char* name;
        std::optional<mode_t> before;
    } cases[] = {{"made by the watcher", std::nullopt}, {"left readable by others", 0644}};
    // Under this mask a file created with the usual mode would end up as 0644, so 0600 has to come
    // from the watcher's own doing.
    const mode_t umaskBefore = ::umask(022);
    for (const auto& c : cases) {
        const QByteArray path = QFile::encodeName(FSEventsLog::getLogsFilePath());
        QFile::remove(FSEventsLog::getLogsFilePath());
        if (c.before) {
            QFile(FSEventsLog::getLogsFilePath()).open(QIODevice::WriteOnly);
            ASSERT_EQ(::chmod(path.constData(), *c.before), 0);
        }
        // A new name for each case, such as "Mode made by the watcher.docx", makes the write a
        // creation both times.
        const QString name = QStringLiteral("Mode %1.docx").arg(QLatin1String(c.name));
        writeFile(name, "x");
        ASSERT_TRUE(waitForEntry(createdEntry(name))) << c.name;
        struct stat info {};
        ASSERT_EQ(::stat(path.constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << c.name;
    }
    ::umask(umaskBefore);
}

// The log cannot take entries (a folder stands in its place): every entry is
// lost and logged, but the user is told once.
TEST_F(WatcherSensingEvents, ALogThatCannotBeAppendedToAlertsOnce)
{
    qunsetenv("UnitTest");
    const auto alerts = CorvaneTest::RecordingAlertPresenter::install();
    QFile::remove(FSEventsLog::getLogsFilePath());
    // The log file has to go first, since mkpath cannot make a folder where a file stands.
    ASSERT_TRUE(QDir().mkpath(FSEventsLog::getLogsFilePath()));
    for (const QString& name : {QStringLiteral("One.docx"), QStringLiteral("Two.docx"), QStringLiteral("Three.docx")})
        writeFile(name, "x");
    // Waits on the item because the log, now a folder, would read as empty for good.
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !newest(QStringLiteral("Three.docx")).isEmpty(); }, 5s));
    EXPECT_EQ(alerts->shown().size(), 1);
    AlertPresenter::install(nullptr);
}

}  // namespace
