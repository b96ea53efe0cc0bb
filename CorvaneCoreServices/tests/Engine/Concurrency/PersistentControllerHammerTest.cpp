/*
 * Runs several processes against one new record store at the same time and checks that no write is
 * lost. The test starts its own executable again in two child modes: a reader, and one writer
 * process for each name in kWriters, all on the home the test handed down. Writers save and update
 * records of their own and records they share, while the reader polls until the stop file appears.
 * Only when all writers have exited does the test create that file, and then it checks the rows
 * and the logs.
 */
#include "Engine/PersistentController.h"

#include "Engine/StoreFixture.h"
#include "Foundation/Log.h"
#include "Platform/ProgramIdentity.h"
#include "Session/ConfigurationFixtures.h"
#include "Support/ChildMode.h"
#include "Support/TestProcess.h"

#include <QCoreApplication>
#include <QDirIterator>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using namespace StoreFixture;
using namespace std::chrono_literals;

namespace {

// A writer's position here picks its attribute in sharedAttributeOf(), so another writer needs
// another attribute there.
const QStringList kWriters{"a", "b", "c", "d"};
constexpr int kThreadsPerWriter = 2;
// Two threads of 100 give each writer 200 records of its own, with indices 0 to 199; 50 of them
// are deleted again.
constexpr int kRecordsPerThread = 100;
// Must not exceed kThreadsPerWriter * kRecordsPerThread, or the writers' loops would end before
// reaching the last shared records.
constexpr int kSharedRecords = 50;
// Every fourth record of a writer is deleted again.
constexpr int kDeletedEvery = 4;

// The attribute each writer sets on the shared records.
QString sharedAttributeOf(const QString& writer)
{
    // Each writer has a different attribute, so the writers never overwrite each other's value and
    // a missing one means a lost update.
    static const QStringList attributes{"failedmessage", "cachefilename", "lastaction", "substate"};
    return attributes.value(kWriters.indexOf(writer));
}

QString ownID(const QString& writer, int index)
{
    // Writer "a" with index 4 gives "Wa!4.1", which the SHARED! pattern of the final count does
    // not match.
    return QStringLiteral("W%1!%2.1").arg(writer).arg(index);
}

QString sharedID(int index)
{
    return QStringLiteral("SHARED!%1.1").arg(index);
}

// Paths under the home that the harness handed down; a child never makes a home of its own.
QString underHome(const QString& relativePath)
{
    return Folders::home() + '/' + relativePath;
}

QString sharedFile(int index)
{
    return underHome(QStringLiteral("Documents/Corvane/shared/%1.txt").arg(index));
}

QString stopFile()
{
    return underHome("hammer-stop");
}

void createFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("edits");
}

void startLogging(const QString& program)
{
    qunsetenv("UnitTest");
    ProgramIdentity::set(QString(), program, QString());
    // Keeps log lines off the console, as the test shows a child's output when that child fails.
    Log::logger().setPrintToConsole(false);
    Global::setLoggingEnabled(true);
    Global::setLogLevel(LogLevel::Error);
    Global::setServerURL(Server);
    Global::setUserID(User);
}

// Takes one record through a save and two updates, whose order produces the current and previous
// values the test looks for at the end. Only a failed save or delete is counted here; a lost
// update shows up in those final values.
void writeOwnRecord(const QString& writer, int index, std::atomic<int>& failures)
{
    const QString id = ownID(writer, index);
    const QString path = underHome(QStringLiteral("Documents/Corvane/%1/%2.txt").arg(writer).arg(index));
    createFile(path);
    if (!PersistentController::Save(
            checkedOut(id, {{"fullfilepath", path}, {"currentstate", "checkinStarted"}, {"currentstatus", "Queued"}})))
        ++failures;
    PersistentController::updatePersistent(
        id, {{"currentstate", "replacingOriginalFile"}, {"currentstatus", "Temporary failure"}});
    // This update leaves currentstatus alone, so previousstatus has to stay "Queued" while
    // previousstate moves on to "replacingOriginalFile".
    PersistentController::updatePersistent(id, {{"currentstate", "replacedOriginal"}, {"retrycount", index}});
    // Index 0 counts as well: 0, 4, 8 and so on up to 196 are deleted.
    if (index % kDeletedEvery == 0 && !PersistentController::deleteRecord(id))
        ++failures;
}

// Every writer saves the same shared ID, so a save may meet a row that others have already filled
// in. The test expects it to leave their attributes as they are.
void writeSharedRecord(const QString& writer, int index, std::atomic<int>& failures)
{
    if (!PersistentController::Save(checkedOut(sharedID(index), {{"fullfilepath", sharedFile(index)}})))
        ++failures;
    PersistentController::updatePersistent(sharedID(index),
                                           {{sharedAttributeOf(writer), QStringLiteral("%1-%2").arg(writer).arg(index)}});
}

}  // namespace

// One program of the hammer: two threads, each with records of its own and
// half of the shared ones.
CORVANE_TEST_CHILD_MODE(HammerWriter)
{
    const QString writer = qEnvironmentVariable("HAMMER_WRITER");
    startLogging("Hammer-" + writer);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreadsPerWriter; ++t) {
        // The thread number is captured by value because the loop changes it while threads run.
        // The rest is captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRecordsPerThread; ++i) {
                // Thread 1 at step 5 writes index 105, so the two threads never touch the same own
                // record.
                writeOwnRecord(writer, t * kRecordsPerThread + i, failures);
                // Thread 0 takes the even shared records and thread 1 the odd ones: step 5 of
                // thread 1 gives 11. Both run out after step 24, so the contention on shared rows
                // falls in the first quarter of the loop.
                if (const int shared = i * kThreadsPerWriter + t; shared < kSharedRecords)
                    writeSharedRecord(writer, shared, failures);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::printf("failures: %d\n", failures.load());
    return failures == 0 ? 0 : 1;
}

// The agent's side: lists, retries and counts until the writers are done.
CORVANE_TEST_CHILD_MODE(HammerReader)
{
    startLogging("Hammer-reader");
    int reads = 0;
    int failures = 0;
    // The check comes last, so at least one round is read even if the stop file is already there.
    do {
        if (!PersistentController::retrieve().status)
            ++failures;
        if (!PersistentController::getRetryItems().status)
            ++failures;
        // The count changes while the writers run, so it is not compared with anything.
        PersistentController::fetchFailedFilesCount();
        ++reads;
    } while (!QFileInfo::exists(stopFile()));
    std::printf("reads: %d failures: %d\n", reads, failures);
    return failures == 0 ? 0 : 1;
}

namespace {

using PersistentControllerHammer = PersistentStoreTest;

// The mode travels in the environment, not in arguments, and so does the writer's name, which is
// empty for the reader.
std::unique_ptr<CorvaneTest::TestProcess> startChild(const QString& mode, const QString& writer = {})
{
    QProcessEnvironment environment = CorvaneTest::childEnvironment(mode);
    environment.insert("HAMMER_WRITER", writer);
    return std::make_unique<CorvaneTest::TestProcess>(QCoreApplication::applicationFilePath(), QStringList(),
                                                      environment);
}

// Every line that reports a failure, from the logs of every program.
QStringList troubleInLogs(int& saveLines)
{
    QStringList trouble;
    QDirIterator it(Folders::userLogs() + "/Corvane", {"*.log"}, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : file.readAll().split('\n')) {
            // The second text is SQLite's message for a lock it could not get; it counts as
            // trouble even on a line without the error tag.
            if (line.contains("<ERROR>") || line.contains("database is locked"))
                trouble << QString::fromUtf8(line);
            if (line.contains("Begin Save-CacheData"))
                ++saveLines;
        }
    }
    return trouble;
}

}  // namespace

TEST_F(PersistentControllerHammer, FiveProgramsShareANewStoreWithoutLosingAWrite)
{
    // The programs read the logging switches from the configuration as well.
    ConfigurationFixtures::writeUser({{"Enable Logging", true}, {"Log Level", "3"}});
    // The shared files are made before any child starts, since the writers create only their own.
    for (int k = 0; k < kSharedRecords; ++k)
        createFile(sharedFile(k));
    // The store must not exist yet, so that creating it is part of the race.
    ASSERT_FALSE(QFileInfo::exists(primaryStoreFile()));

    const auto reader = startChild("HammerReader");
    std::vector<std::unique_ptr<CorvaneTest::TestProcess>> writers;
    for (const QString& writer : kWriters)
        writers.push_back(startChild("HammerWriter", writer));
    for (const auto& writer : writers) {
        ASSERT_TRUE(writer->waitForExit(600s));
        EXPECT_EQ(writer->exitCode(), 0) << writer->standardOutput().toStdString()
                                         << writer->standardError().toStdString();
    }
    // Created only after the last writer has exited, so the reader keeps polling for as long as
    // any of them writes.
    createFile(stopFile());
    ASSERT_TRUE(reader->waitForExit(120s));
    EXPECT_EQ(reader->exitCode(), 0) << reader->standardOutput().toStdString();

    for (const QString& writer : kWriters) {
        for (int i = 0; i < kThreadsPerWriter * kRecordsPerThread; ++i) {
            const QString id = ownID(writer, i);
            if (i % kDeletedEvery == 0) {
                EXPECT_FALSE(PersistentController::isDocumentIDExistsInCache(id)) << id.toStdString();
                continue;
            }
            const auto text = [&](PersistentAttribute attribute) {
                return PersistentController::GetState(id, attribute).toString();
            };
            EXPECT_EQ(text(PersistentAttribute::currentstate), "replacedOriginal") << id.toStdString();
            EXPECT_EQ(text(PersistentAttribute::previousstate), "replacingOriginalFile") << id.toStdString();
            EXPECT_EQ(text(PersistentAttribute::currentstatus), "Temporary failure") << id.toStdString();
            EXPECT_EQ(text(PersistentAttribute::previousstatus), "Queued") << id.toStdString();
            // Each record carries its own index as the count, so values mixed up between rows
            // would show.
            EXPECT_EQ(PersistentController::GetState(id, PersistentAttribute::retrycount), QVariant(qint64(i)));
        }
    }

    // Counted with SQL, because reading by ID would not reveal that several writers had each
    // inserted a row for the same document.
    EXPECT_EQ(DirectReader().scalar("SELECT COUNT(*) FROM \"CheckOutFiles\" WHERE \"documentid\" LIKE 'SHARED!%'")
                  .toInt(),
              kSharedRecords);
    for (int k = 0; k < kSharedRecords; ++k) {
        for (const QString& writer : kWriters) {
            const auto attribute = fromRawValue<PersistentAttribute>(sharedAttributeOf(writer));
            EXPECT_EQ(PersistentController::GetState(sharedID(k), *attribute).toString(),
                      QStringLiteral("%1-%2").arg(writer).arg(k));
        }
    }

    // troubleInLogs() adds to this value, so it starts at zero. Four writers with 200 own and 50
    // shared saves each should bring it to 1000.
    int saveLines = 0;
    const QStringList trouble = troubleInLogs(saveLines);
    // The logs were written at all: every save logs its first line.
    EXPECT_EQ(saveLines, int(kWriters.size()) * (kThreadsPerWriter * kRecordsPerThread + kSharedRecords));
    EXPECT_TRUE(trouble.isEmpty()) << trouble.mid(0, 5).join('\n').toStdString();
}
