#include "Platform/PrivateFolder.h"
#include "Platform/UrlChannel.h"

#include "Support/TestHome.h"
#include "Support/Unprivileged.h"
#include "Support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <future>
#include <sys/stat.h>

using namespace std::chrono_literals;
using CorvaneTest::currentHome;
using CorvaneTest::waitUntil;

namespace {

const QString kWatcher = "com.corvane.useractionwatcher";

// Sends from another thread while this thread runs the receiver's event loop.
bool sendWhileReceiving(const std::function<bool()>& send)
{
    auto sent = std::async(std::launch::async, send);
    waitUntil([&] { return sent.wait_for(0s) == std::future_status::ready; }, 10s);
    return sent.get();
}

// A program in the stand-in program folder that records its arguments, one per line.
QString installRecordingStandIn(const QString& executable)
{
    const QString folder = currentHome().root() + "/bin";
    const QString record = currentHome().root() + "/" + executable + ".args";
    QDir().mkpath(folder);
    QFile script(folder + "/" + executable);
    script.open(QIODevice::WriteOnly);
    script.write(QString("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n").arg(record).toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    qputenv("CORVANE_APP_DIR", folder.toUtf8());
    return record;
}

}  // namespace

TEST(UrlChannel, ARunningProgramReceivesTheUrlExactly)
{
    UrlReceiver receiver;
    ASSERT_TRUE(receiver.listen(kWatcher));
    QStringList received;
    QObject::connect(&receiver, &UrlReceiver::urlReceived, [&](const QString& url) { received << url; });

    const QString url = "corvOpen://com.corvane.useractionwatcher?filename=/home/a%20b/R%26D%20%5Bv2%5D.docx&processid=0";
    EXPECT_TRUE(sendWhileReceiving([&] { return UrlChannel::open(url); }));
    EXPECT_TRUE(sendWhileReceiving([&] { return UrlChannel::open("CORVNOTIFY://com.corvane.useractionwatcher?processid=7"); }));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }, 5s));
    EXPECT_EQ(received[0], url);
    EXPECT_EQ(received[1], "CORVNOTIFY://com.corvane.useractionwatcher?processid=7");
}

TEST(UrlChannel, OnlyOneInstanceListens)
{
    UrlReceiver first;
    ASSERT_TRUE(first.listen(kWatcher));
    UrlReceiver second;
    EXPECT_FALSE(second.listen(kWatcher));
}

TEST(UrlChannel, AProgramThatIsNotRunningIsStartedWithTheUrl)
{
    const QString record = installRecordingStandIn("corvane-agent");
    const QString url = "corvApp://com.corvane.vellagent?login=saml&useraction=openvell";
    ASSERT_TRUE(UrlChannel::open(url));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(record); }, 5s));
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), (url + "\n").toUtf8());
}

TEST(UrlChannel, NothingToReachAnswersFalse)
{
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
    QCoreApplication::processEvents();
    EXPECT_FALSE(received);
}

TEST(PrivateFolder, IsMadePrivateAndRefusedWhenOthersCanEnter)
{
    const QString folder = PrivateFolder::ensure();
    ASSERT_EQ(folder, currentHome().runtimeDir() + "/corvane");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    ::chmod(QFile::encodeName(folder).constData(), 0777);
    EXPECT_EQ(PrivateFolder::ensure(), "");

    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(PrivateFolder::path(), currentHome().home() + "/.cache/corvane");
}
