/*
 * Checks how a URL gets from one program to another over a named local channel, and how a program
 * that is not running is started with it instead. A UrlReceiver claims the channel with listen()
 * and emits urlReceived, while UrlChannel::open or sendToRunningInstance sends, mostly from a
 * second thread so that both ends can live in one test process. Where the outcome depends on a
 * separate program, the test runs this binary again in a child mode or installs a shell script
 * that records its arguments. The last test covers the private per-user folder, which has to exist
 * before a test can place its own file or socket at the channel's path.
 */
#include "Platform/PrivateFolder.h"
#include "Platform/UrlChannel.h"

#include "Support/ChildMode.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"
#include "Support/Unprivileged.h"
#include "Support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace std::chrono_literals;
using CorvaneTest::currentHome;
using CorvaneTest::waitUntil;

namespace {

// Equals the host part of the corvOpen and CORVNOTIFY URLs passed to open() below, so a receiver
// listening under this name is the one those URLs reach.
const QString kWatcher = "com.corvane.useractionwatcher";

// Sends from another thread while this thread runs the receiver's event loop.
bool sendWhileReceiving(const std::function<bool()>& send)
{
    // The async launch policy forces a real second thread; a deferred call would run only inside
    // get(), when the event loop is no longer being served.
    auto sent = std::async(std::launch::async, send);
    waitUntil([&] { return sent.wait_for(0s) == std::future_status::ready; }, 10s);
    // If the wait above ran out, get() still blocks until the sender returns, so the references
    // captured by the callable stay valid for as long as it runs.
    return sent.get();
}

// A program in the stand-in program folder that records its arguments, one per line.
QString installRecordingStandIn(const QString& executable)
{
    // Every %1 in the script becomes the record path. For "corvane-agent" the script writes
    // corvane-agent.args.part under the test home and renames it to corvane-agent.args, the path
    // returned here.
    const QString folder = currentHome().root() + "/bin";
    const QString record = currentHome().root() + "/" + executable + ".args";
    QDir().mkpath(folder);
    QFile script(folder + "/" + executable);
    script.open(QIODevice::WriteOnly);
    // Written aside and renamed, so a test that sees the record sees all of it.
    script.write(QString("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n").arg(record).toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    // Points the program lookup of this process at the folder with the script, so a URL that no
    // running instance takes starts the script instead of an installed program.
    qputenv("CORVANE_APP_DIR", folder.toUtf8());
    return record;
}

}  // namespace

// Once the file named by the first argument appears, tries to own the watcher's
// channel, says whether it listens, and keeps what it got until it is ended.
CORVANE_TEST_CHILD_MODE(claimChannel)
{
    const QString go = QCoreApplication::arguments().value(1);
    // The parent waits for this line before it creates the file. Without the flush it could stay
    // in the stdout buffer, as stdout is not line-buffered when it is a pipe.
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    // A short polling interval lets two children that wait for the same file reach listen() almost
    // together, which is the race the parent wants.
    while (!QFile::exists(go))
        QThread::usleep(100);
    UrlReceiver receiver;
    // Both answers begin with "channel", so the parent can wait for one prefix and then tell them
    // apart.
    std::fputs(receiver.listen(kWatcher) ? "channel listening\n" : "channel refused\n", stdout);
    std::fflush(stdout);
    // Keeps the receiver alive. If the winner returned at once, its channel would be free again
    // and the slower child could listen too, without the two ever having competed.
    QThread::sleep(30);
    return 0;
}

TEST(UrlChannel, ARunningProgramReceivesTheUrlExactly)
{
    UrlReceiver receiver;
    ASSERT_TRUE(receiver.listen(kWatcher));
    QStringList received;
    QObject::connect(&receiver, &UrlReceiver::urlReceived, [&](const QString& url) { received << url; });

    // The escapes %20, %26, %5B and %5D and the mixed-case scheme would show any decoding or
    // normalising on the way, since the received text is compared character by character.
    const QString url = "corvOpen://com.corvane.useractionwatcher?filename=/home/a%20b/R%26D%20%5Bv2%5D.docx&processid=0";
    EXPECT_TRUE(sendWhileReceiving([&] { return UrlChannel::open(url); }));
    EXPECT_TRUE(sendWhileReceiving([&] { return UrlChannel::open("CORVNOTIFY://com.corvane.useractionwatcher?processid=7"); }));
    // A successful send does not prove that the signal has been emitted yet, so the count is
    // awaited before the list is indexed.
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }, 5s));
    EXPECT_EQ(received[0], url);
    EXPECT_EQ(received[1], "CORVNOTIFY://com.corvane.useractionwatcher?processid=7");
}

// Both receivers live in one process here, so the refusal must not depend on the holder being
// another process.
TEST(UrlChannel, OnlyOneInstanceListens)
{
    UrlReceiver first;
    ASSERT_TRUE(first.listen(kWatcher));
    UrlReceiver second;
    EXPECT_FALSE(second.listen(kWatcher));
}

TEST(UrlChannel, TwoInstancesStartingTogetherNeverBothListen)
{
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        // A new file name for each run, since a file left by an earlier run would let the children
        // go before both are ready.
        const QString go = currentHome().root() + QStringLiteral("/go-%1").arg(run);
        // Declared inside the loop so that one run's process objects are gone before the next run
        // starts. A child still holding the channel would make both newcomers be refused.
        std::vector<std::unique_ptr<CorvaneTest::TestProcess>> instances;
        for (int i = 0; i < 2; ++i) {
            instances.push_back(std::make_unique<CorvaneTest::TestProcess>(
                QCoreApplication::applicationFilePath(), QStringList{go}, CorvaneTest::childEnvironment("claimChannel")));
            // Waiting for each child takes its start-up time out of the race; from here on both
            // only poll for the file.
            ASSERT_FALSE(instances.back()->waitForLine("ready", 10s).isEmpty());
        }
        QFile(go).open(QIODevice::WriteOnly);
        QStringList answers;
        for (const auto& instance : instances)
            answers << instance->waitForLine("channel", 10s);
        // Both counts are needed: a child that gives no answer in time is neither listening nor
        // refused, and checking one count alone could miss it.
        EXPECT_EQ(answers.count("channel listening"), 1) << answers.join(", ").toStdString();
        EXPECT_EQ(answers.count("channel refused"), 1) << answers.join(", ").toStdString();
    }
}

TEST(UrlChannel, AStaleSocketFileDoesNotKeepTheChannel)
{
    ASSERT_FALSE(PrivateFolder::ensure().isEmpty());
    // An ordinary file takes the place of a socket left by a program that ended without removing
    // it. Nobody answers there, so listen() has to clear the path and claim it.
    QFile stale(UrlChannel::socketPath(kWatcher));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    UrlReceiver receiver;
    EXPECT_TRUE(receiver.listen(kWatcher));
}

TEST(UrlChannel, ABusyReceiverGetsTheUrlOnceAndNoSecondInstanceStarts)
{
    // The script is installed so that a fallback start would leave a record file; the last check
    // relies on that file being absent.
    const QString record = installRecordingStandIn("corvane-watcher");
    UrlReceiver receiver;
    ASSERT_TRUE(receiver.listen(kWatcher));
    QStringList received;
    QObject::connect(&receiver, &UrlReceiver::urlReceived, [&](const QString& url) { received << url; });

    const QString url = "corvOpen://com.corvane.useractionwatcher?filename=/home/a/Plan.docx&processid=0";
    // Declared after the receiver, the list and the URL, so on an early return the future is
    // destroyed first, and its destructor waits for the sender while these still exist.
    auto sent = std::async(std::launch::async, [&] { return UrlChannel::open(url); });
    // The receiving thread is busy, as in a sign-in wait, and runs no event loop.
    std::this_thread::sleep_for(8s);
    ASSERT_TRUE(waitUntil([&] { return sent.wait_for(0s) == std::future_status::ready; }, 10s));
    EXPECT_TRUE(sent.get());
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }, 5s));
    // The condition is never true, so this just serves the event loop for half a second. A second
    // delivery of the same URL would arrive in that time and break the comparison below.
    waitUntil([] { return false; }, 500ms);
    EXPECT_EQ(received, QStringList{url});
    EXPECT_FALSE(QFile::exists(record)) << "a second instance was started";
}

// A program that holds the channel's socket but never answers (it ends
// before it reads, as one that quits without stopping first): the URL was
// written, not taken, and the sender must start the program anew.
TEST(UrlChannel, AUrlThatNoReceiverAnsweredIsNotTaken)
{
    ASSERT_FALSE(PrivateFolder::ensure().isEmpty());
    QLocalServer silent;
    QLocalServer::removeServer(UrlChannel::socketPath(kWatcher));
    // The system completes a connection to a listening socket before the program accepts it, so
    // the sender can connect and write although nothing here runs an event loop for this server.
    // Only the missing answer can make the send return false after one second.
    ASSERT_TRUE(silent.listen(UrlChannel::socketPath(kWatcher)));

    EXPECT_FALSE(UrlChannel::sendToRunningInstance(kWatcher, "corvOpen://x?filename=/home/a/Plan.docx", 1s));
}

// A receiver answers from a thread of its own: its program's thread may be
// busy for longer than a sender waits, and the URL is still taken once.
TEST(UrlChannel, AReceiverAnswersWhileItsThreadIsBusyLongerThanTheSenderWaits)
{
    UrlReceiver receiver;
    ASSERT_TRUE(receiver.listen(kWatcher));
    QStringList received;
    QObject::connect(&receiver, &UrlReceiver::urlReceived, [&](const QString& url) { received << url; });

    auto sent = std::async(std::launch::async, [] { return UrlChannel::sendToRunningInstance(kWatcher, "corvOpen://x", 1s); });
    // Three seconds exceed the sender's limit of one, and this thread serves no events meanwhile.
    // The sender can thus only have been answered from another thread, which the zero wait below
    // confirms.
    std::this_thread::sleep_for(3s);
    ASSERT_EQ(sent.wait_for(0s), std::future_status::ready);
    EXPECT_TRUE(sent.get());
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }, 5s));
    EXPECT_EQ(received, QStringList{"corvOpen://x"});
}

TEST(UrlChannel, AProgramThatIsNotRunningIsStartedWithTheUrl)
{
    const QString record = installRecordingStandIn("corvane-agent");
    const QString url = "corvApp://com.corvane.vellagent?login=saml&useraction=openvell";
    ASSERT_TRUE(UrlChannel::open(url));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(record); }, 5s));
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The script prints one line per argument, so a single line equal to the URL shows that it was
    // passed as one argument and that no shell split it at the "&".
    EXPECT_EQ(file.readAll(), (url + "\n").toUtf8());
}

TEST(UrlChannel, NothingToReachAnswersFalse)
{
    // Nothing listens and this test installs no script: the first URL has a scheme that can start
    // a program but finds none, the second has an unknown scheme, and the third call only tries a
    // running instance.
    EXPECT_FALSE(UrlChannel::open("corvApp://com.corvane.vellagent?update_badgecount=true"));
    EXPECT_FALSE(UrlChannel::open("unknown://host?x=1"));
    EXPECT_FALSE(UrlChannel::sendToRunningInstance(kWatcher, "corvOpen://x", 200ms));
}

TEST(UrlChannel, AnotherUserCannotSendAUrl)
{
    UrlReceiver receiver;
    ASSERT_TRUE(receiver.listen(kWatcher));
    bool received = false;
    QObject::connect(&receiver, &UrlReceiver::urlReceived, [&] { received = true; });

    const bool sent = sendWhileReceiving([] {
        return CorvaneTest::runAsUnprivilegedUser(
            [] { return UrlChannel::sendToRunningInstance(kWatcher, "corvOpen://x?filename=evil", 2s); });
    });
    EXPECT_FALSE(sent);
    // Delivers what may still be queued, so a URL that got through despite the false result would
    // be seen by the check below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(received);
}

TEST(PrivateFolder, IsMadePrivateAndRefusedWhenOthersCanEnter)
{
    const QString folder = PrivateFolder::ensure();
    ASSERT_EQ(folder, currentHome().runtimeDir() + "/corvane");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // The mask drops the file type bits that st_mode also carries, leaving just the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    ::chmod(QFile::encodeName(folder).constData(), 0777);
    // A folder that is open to others is refused with an empty path, not quietly tightened,
    // because others may already have put something in it.
    EXPECT_EQ(PrivateFolder::ensure(), "");

    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(PrivateFolder::path(), currentHome().home() + "/.cache/corvane");
}
