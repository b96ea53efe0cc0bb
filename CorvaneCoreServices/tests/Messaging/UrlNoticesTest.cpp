/*
 * Checks the URLs that NotificationController sends to two other programs, and what it reports
 * when they cannot be reached. A FakeReceiver listens under a program's bundle identifier and
 * collects URLs in the order they arrive, while sendWhileReceiving runs the send on a second
 * thread so that the test's thread can keep handling events. Listening has to come before sending,
 * because the fixture points CORVANE_APP_DIR at an empty folder and a program that does not listen
 * cannot be started. The fixture also records user notifications, which shows which failures reach
 * the user.
 */
#include "Messaging/NotificationController.h"

#include "AutomationSwitches/Automation.h"
#include "Doubles/RecordingUserNotifications.h"
#include "Platform/PropertyList.h"
#include "Platform/UrlChannel.h"
#include "Support/TestHome.h"
#include "Support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <future>

using namespace std::chrono_literals;
using CorvaneTest::waitUntil;

namespace {

const QString kAgent = "com.corvane.vellagent";
const QString kWatcher = "com.corvane.useractionwatcher";

// A stand-in for the agent or the watcher: takes the URLs sent to that program.
class FakeReceiver {
public:
    explicit FakeReceiver(const QString& bundleIdentifier)
    {
        // ASSERT macros cannot be used in a constructor, so the result is kept in a field and the
        // tests assert it before they send.
        listening = receiver.listen(bundleIdentifier);
        QObject::connect(&receiver, &UrlReceiver::urlReceived, [this](const QString& url) { urls << url; });
    }
    UrlReceiver receiver;
    bool listening = false;
    QStringList urls;
};

// Sends from another thread while this thread runs the receivers' event loop.
bool sendWhileReceiving(const std::function<bool()>& send)
{
    auto sent = std::async(std::launch::async, send);
    // The wait's result is not looked at: after 10 s, get() below blocks until send returns, with
    // no events handled meanwhile.
    waitUntil([&] { return sent.wait_for(0s) == std::future_status::ready; }, 10s);
    return sent.get();
}

class UrlNotices : public testing::Test {
protected:
    void SetUp() override
    {
        // An empty program folder: a program that is not running cannot be started either.
        const QString programs = CorvaneTest::currentHome().root() + "/no-programs";
        QDir().mkpath(programs);
        // The variable belongs to the whole process, so TearDown has to remove it, or later tests
        // would look for programs in the empty folder.
        qputenv("CORVANE_APP_DIR", programs.toUtf8());
    }
    void TearDown() override { qunsetenv("CORVANE_APP_DIR"); }

    RecordingUserNotifications::Installation notifications = RecordingUserNotifications::installed();
};

TEST_F(UrlNotices, TheAgentReceivesTheBadgeAndLoginNoticesExactly)
{
    FakeReceiver agent(kAgent);
    ASSERT_TRUE(agent.listening);
    EXPECT_TRUE(sendWhileReceiving([] { return NotificationController::notifyAgentforRefreshingBadgeCount(); }));
    // The argument decides the URL: this identifier gives login=saml alone, while the next one, in
    // capitals to show that case is ignored, adds useraction=openvell.
    EXPECT_TRUE(sendWhileReceiving([] { return NotificationController::notifyAgentforLoginView("com.corvane.vellmac2"); }));
    EXPECT_TRUE(sendWhileReceiving(
        [] { return NotificationController::notifyAgentforLoginView("COM.CORVANE.CORVANE-VELL-2"); }));
    ASSERT_TRUE(waitUntil([&] { return agent.urls.size() == 3; }, 5s));
    EXPECT_EQ(agent.urls, (QStringList{"corvApp://com.corvane.vellagent?update_badgecount=true",
                                       "corvApp://com.corvane.vellagent?login=saml",
                                       "corvApp://com.corvane.vellagent?login=saml&useraction=openvell"}));
}

TEST_F(UrlNotices, TheWatcherReceivesPathsThatDecodeToThemselves)
{
    FakeReceiver watcher(kWatcher);
    ASSERT_TRUE(watcher.listening);
    // Left unescaped, the & would start a new query item and the # a fragment, so "R&D plan=1" has
    // to travel as R%26D%20plan%3D1.
    const QString path = QString::fromUtf8("/home/u/Corvane/R&D plan=1 + #2 100% Über.docx");
    EXPECT_TRUE(sendWhileReceiving([&] { return NotificationController::openCustomApp(path, 0); }));
    EXPECT_TRUE(sendWhileReceiving([] {
        return NotificationController::notifyWatcherforTrackingcvAI(-42, "WordAction", "", "a b.docx");
    }));
    // This must be an ASSERT, since the lines below index both entries.
    ASSERT_TRUE(waitUntil([&] { return watcher.urls.size() == 2; }, 5s));

    const QString open = watcher.urls[0];
    EXPECT_TRUE(open.startsWith("corvOpen://com.corvane.useractionwatcher?filename=/home/u/Corvane/R%26D%20plan%3D1"));
    EXPECT_TRUE(open.endsWith("&processid=0"));
    // Strict parsing keeps QUrl from repairing a stray %, which could hide a missing escape.
    const QUrlQuery query(QUrl(open, QUrl::StrictMode));
    EXPECT_EQ(query.queryItemValue("filename", QUrl::FullyDecoded), path);
    EXPECT_EQ(query.queryItems().size(), 2);

    // An empty argument keeps its key, as currentAction= shows, and a negative id is written with
    // its sign.
    EXPECT_EQ(watcher.urls[1], "corvNotify://com.corvane.useractionwatcher?processid=-42&executionAction=WordAction"
                               "&currentAction=&filename=a%20b.docx");
    EXPECT_TRUE(notifications->delivered().isEmpty());
}

TEST_F(UrlNotices, WithNobodyToTakeThemEveryNoticeFailsAndOnlyTheOpenNoticeTellsTheUser)
{
    EXPECT_FALSE(NotificationController::notifyAgentforRefreshingBadgeCount());
    EXPECT_FALSE(NotificationController::notifyAgentforLoginView("x"));
    EXPECT_FALSE(NotificationController::openCustomOpenURLScheme(NotificationController::corvaneOpenURLScheme, "/a", 0));
    EXPECT_FALSE(NotificationController::openCustomURLScheme(NotificationController::corvaneOpenURLScheme, "/a", 0));
    EXPECT_FALSE(NotificationController::notifyWatcherforTrackingcvAI(1, "a", "b", "c"));
    // Checked before openCustomApp runs, so the single notification found afterwards can only be
    // its own.
    EXPECT_TRUE(notifications->delivered().isEmpty());

    EXPECT_FALSE(NotificationController::openCustomApp("/home/u/Corvane/Report.docx", 0));
    const auto delivered = notifications->delivered();
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_EQ(delivered[0].subtitle, "Unable to open the document.");
    EXPECT_EQ(delivered[0].informativeText, "Report.docx");
}

TEST_F(UrlNotices, DuringAComponentTestTheOpenNoticeSendsNothing)
{
    QDir().mkpath(Automation::automationDataFolder());
    ASSERT_EQ(PropertyList::writeXmlFile(Automation::automationDataFolder() + Automation::InputPlistName,
                                         QVariantMap{{"isComponentTesting", "YES"}}),
              "");
    FakeReceiver watcher(kWatcher);
    ASSERT_TRUE(watcher.listening);
    // The watcher listens and could take the URL, so the false result comes from the switch and
    // not from a missing receiver.
    EXPECT_FALSE(sendWhileReceiving([] { return NotificationController::openCustomApp("/a.docx", 0); }));
    // One more round of events lets a URL that is still queued show up before the list is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(watcher.urls.isEmpty());
    EXPECT_TRUE(notifications->delivered().isEmpty());
}

}  // namespace
