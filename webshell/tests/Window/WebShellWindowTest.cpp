/*
 * Follows the shell's window from set-up to close: the first load with the session as cookies, the
 * early end without a network or a session, the layout with and without a pop-up, and the requests
 * of the "View" menu. Tests that need a hand in the set-up build the window with their own
 * reachability monitor and call viewDidLoad themselves; the others use the fixture's open. Menu
 * entries are found by their tag, and the tags 950 and 951 travel as the "Action" of a
 * notification. The last two tests need no window and look at the program's description and at the
 * menu handlers alone.
 */
#include "WebShellFixture.h"

#include "AppDelegate.h"

#include "Platform/NotificationCenter.h"
#include "Platform/SuitePrograms.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QNetworkCookie>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace {

using namespace WebShellFixture;

struct ApiCase {
    const char* name;
    // The server's discovery switch: which versions it offers.
    QString discovery;
    // Where the client must be loaded from: "/vell/web" by default, "/corvane" when the server
    // offers "v1-only".
    QString path;
};

// GoogleTest finds this by the type's namespace, so it has to stay beside the struct; without it a
// failing case would be printed as raw bytes.
void PrintTo(const ApiCase& row, std::ostream* out)
{
    *out << row.name;
}

class WebShellSignedIn : public WebShellTest, public testing::WithParamInterface<ApiCase> {};

// The order matters: viewDidLoad makes the profile, the spy is attached to its cookie store, and
// only then is the window shown and the load awaited.
TEST_P(WebShellSignedIn, LoadsTheWebClientWithTheSessionAsSecureCookiesOfTheServerAlone)
{
    const ApiCase& c = GetParam();
    // An empty value leaves the server's discovery as the fixture set it up.
    if (!c.discovery.isEmpty()) {
        ASSERT_TRUE(server.setSwitches({{"discovery", c.discovery}}));
    }
    auto monitor = std::make_unique<FakeReachability>();
    window = std::make_unique<MainWindow>(std::move(monitor));
    view()->viewDidLoad();
    // The set-up's own profile, which takes the cookies before any page of it is made.
    auto* profile = view()->findChild<QWebEngineProfile*>();
    ASSERT_NE(profile, nullptr);
    // Records cookies from here on only, so it has to be in place before the client is loaded.
    QSignalSpy added(profile->cookieStore(), &QWebEngineCookieStore::cookieAdded);
    window->show();

    ASSERT_TRUE(waitForClientLoads(1)) << log().toStdString();
    const QList<QJsonObject> loads = clientLoads(c.path);
    ASSERT_EQ(loads.size(), 1);
    QStringList sent = header(loads[0], "Cookie").split("; ");
    sent.sort();
    EXPECT_EQ(sent, (QStringList{"cvToken=" + token, "token=" + token}));
    EXPECT_EQ(header(loads[0], "User-Agent"), ViewController::userAgent);
    // Not only the client's page but every request the server has seen must name the expected
    // host.
    for (const QJsonObject& request : requests())
        EXPECT_EQ(header(request, "Host"), server.serverName()) << request.value("target").toString().toStdString();

    QStringList stored;
    for (const QList<QVariant>& signal : added) {
        const auto cookie = signal.first().value<QNetworkCookie>();
        // Host-only: a domain without the leading "." that would take in other hosts.
        EXPECT_EQ(cookie.domain(), "127.0.0.1");
        EXPECT_TRUE(cookie.isSecure());
        EXPECT_EQ(cookie.path(), "/");
        EXPECT_EQ(cookie.value(), token.toUtf8());
        stored << QString::fromUtf8(cookie.name());
    }
    stored.sort();
    // The list holds one name per signal, so a third cookie, or one of the two added twice, would
    // fail here.
    EXPECT_EQ(stored, (QStringList{"cvToken", "token"}));
    EXPECT_EQ(textOf(view()->webView()->page(), "document.getElementById('session').textContent"), "authenticated");
    EXPECT_EQ(window->windowTitle(), "Corvane Vell [" + server.serverName() + "]");
}

// The case names become part of the test names, where GoogleTest takes only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(ApiVersions, WebShellSignedIn,
                         testing::Values(ApiCase{"Version2", {}, "/vell/web"}, ApiCase{"Version1", "v1-only", "/corvane"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebShellTest, WithoutANetworkItSaysSoAndEndsWithoutAPage)
{
    auto monitor = std::make_unique<FakeReachability>();
    // Has to happen before the monitor is moved into the window, as the local pointer is null
    // afterwards.
    monitor->become(ReachabilityMonitor::Connection::NotReachable);
    window = std::make_unique<MainWindow>(std::move(monitor));
    view()->viewDidLoad();

    // Nothing is awaited: the alert and the request to end must both have come by the time
    // viewDidLoad returns.
    ASSERT_EQ(alerts->shown().size(), 1);
    const AlertDescription alert = alerts->shown().first();
    EXPECT_EQ(alert.style, AlertStyle::Critical);
    EXPECT_EQ(alert.messageText, "Corvane Vell");
    EXPECT_EQ(alert.informativeText, "No Internet Connection. Check the network cables, modem and router.\n\r\n"
                                     "Please check your internet connection or try again later.");
    EXPECT_EQ(alert.buttons, QStringList{"OK"});
    EXPECT_EQ(terminator->requests, 1);
    // No profile means that the set-up stopped before any page or cookie could be made.
    EXPECT_EQ(view()->findChild<QWebEngineProfile*>(), nullptr);
    EXPECT_TRUE(requests().isEmpty());
}

struct SignInCase {
    const char* name;
    Global::ModalResponse response;
    // Whether the sign-in leaves a new session.
    bool grants;
    // How many alerts the shell must show for this outcome.
    qsizetype alerts;
};

void PrintTo(const SignInCase& row, std::ostream* out)
{
    *out << row.name;
}

class WebShellWithoutSession : public WebShellTest, public testing::WithParamInterface<SignInCase> {};

TEST_P(WebShellWithoutSession, SignsInFirstAndEndsWhenTheSignInGivesNoSession)
{
    const SignInCase& c = GetParam();
    // Taken away before the window opens, so the set-up starts without a session.
    credentials->setToken({});
    const QString granted = server.issueToken("JDOE");
    // Gets the credentials and, if the case grants a session, the new token; an empty token stands
    // for a sign-in that leaves none.
    const auto window = std::make_shared<ConnectionTestSupport::CountingWindow>(credentials, c.response,
                                                                                c.grants ? granted : QString());
    SignInWindows::install(window);

    open();

    // Checked without a wait, so the sign-in has to be over when open returns.
    EXPECT_EQ(window->calls, 1);
    EXPECT_EQ(alerts->shown().size(), c.alerts);
    if (!c.grants) {
        // At least one request, as the ending may be asked for more than once; the test only needs
        // it to be asked for.
        EXPECT_GE(terminator->requests, 1);
        EXPECT_EQ(view()->findChild<QWebEngineProfile*>(), nullptr);
        return;
    }
    ASSERT_TRUE(waitForClientLoads(1));
    QStringList sent = header(clientLoads().first(), "Cookie").split("; ");
    sent.sort();
    // The cookies carry the token from the sign-in, not the one the fixture began with.
    EXPECT_EQ(sent, (QStringList{"cvToken=" + granted, "token=" + granted}));
    EXPECT_EQ(terminator->requests, 0);
}

INSTANTIATE_TEST_SUITE_P(
    SignIn, WebShellWithoutSession,
    // A cancelled sign-in says why nothing happens; a stopped one has nothing to say.
    testing::Values(SignInCase{"Granted", Global::ModalResponseOK, true, 0},
                    SignInCase{"Cancelled", Global::ModalResponseCancel, false, 1},
                    SignInCase{"Stopped", Global::ModalResponseStop, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The "View" menu entry with the tag as its data.
QAction* viewEntry(const MainWindow& window, int tag)
{
    for (QAction* menu : window.menuBar()->actions()) {
        // The title can hold a "&" that marks its shortcut key, so "&View" has to be compared as
        // "View".
        if (!menu->menu() || menu->menu()->title().remove('&') != "View")
            continue;
        for (QAction* entry : menu->menu()->actions()) {
            if (entry->data() == tag)
                return entry;
        }
    }
    // Null if the menu or the tag is not there; callers check this before they use the entry.
    return nullptr;
}

// Covers the window with no pop-up: its sizes, its menu entries, the keys and requests that must
// change nothing, and the one request to end the program on closing.
TEST_F(WebShellTest, TheWindowDescribesTheMachineKeepsEscapeForPopUpsAndEndsTheProgramWhenClosed)
{
    open();
    ASSERT_TRUE(waitForClientLoads(1));

    EXPECT_EQ(view()->size(), QSize(1200, 770));
    // The band follows the button's height: a button 20 pixels high gives a gap of 26.
    EXPECT_DOUBLE_EQ(view()->toolBarGapSize(), 1.3 * view()->closeButton()->height());
    QAction* machine = viewEntry(*window, 44);
    ASSERT_NE(machine, nullptr);
    EXPECT_TRUE(machine->text().endsWith(QString::fromUtf8(" \u2013\u2013 [") + Global::getProcessorArchitecture() + "]"))
        << machine->text().toStdString();
    ASSERT_NE(viewEntry(*window, 951), nullptr);
    // The close entry exists from the start but stays hidden until there is a pop-up to close.
    EXPECT_FALSE(viewEntry(*window, 951)->isVisible());
    EXPECT_TRUE(network->started);

    // Without a pop-up, Escape (which the page keeps) and the close entry change nothing.
    QWebEngineView* main = view()->webView();
    main->setFocus();
    QTest::keyClick(main->focusProxy(), Qt::Key_Escape);
    // The same request the close entry would post, sent although there is nothing to close.
    NotificationCenter::defaultCenter().post(AppDelegate::refreshPageNotification, {{"Action", 951}});
    EXPECT_EQ(view()->webView(), main);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->geometry(), view()->rect());
    EXPECT_FALSE(view()->closeButton()->isVisible());
    EXPECT_EQ(terminator->requests, 0);

    window->close();
    EXPECT_EQ(terminator->requests, 1);
    // Closing must also stop what the set-up started, not only ask for the end.
    EXPECT_FALSE(network->started);
}

TEST_F(WebShellTest, APopUpTakesTheViewBelowItsBandUntilEscapeClosesIt)
{
    open();
    ASSERT_TRUE(waitForClientLoads(1));
    // Sent from a pop-up, so this both opens the pop-up and has its page try to reach the
    // handlers.
    const int seq = post(message("message", QJsonObject{{"type", "unauthorized"}}, "popup"));

    const std::optional<QUrlQuery> report = reportOf(seq);
    ASSERT_TRUE(report) << log().toStdString();
    // The pop-up's page has no handlers to post to.
    EXPECT_EQ(report->queryItemValue("webkit"), "undefined");
    EXPECT_EQ(report->queryItemValue("reached"), "");
    ASSERT_NE(view()->popupWebView(), nullptr);
    // The shared profile means that the pop-up has the same cookies, and so the same session, as
    // the client.
    EXPECT_EQ(view()->popupWebView()->page()->profile(), view()->webView()->page()->profile());
    EXPECT_TRUE(view()->webView()->isHidden());
    EXPECT_TRUE(view()->closeButton()->isVisible());
    EXPECT_TRUE(viewEntry(*window, 951)->isVisible());
    // Resized before the geometry is checked, so the pop-up has to follow the window and not just
    // start out right.
    window->resize(window->size() + QSize(100, 60));
    // The gap is a fraction while geometry is in whole pixels: a button of 24 gives 31.2, so the
    // pop-up starts at 31 and is 31 lower in height than the view.
    const int band = qRound(view()->toolBarGapSize());
    EXPECT_EQ(view()->popupWebView()->geometry(), QRect(0, band, view()->width(), view()->height() - band));

    // Escape, while the user is in the pop-up.
    view()->popupWebView()->setFocus();
    QTest::keyClick(view()->popupWebView()->focusProxy(), Qt::Key_Escape);

    // The pop-up need not be gone when the key event returns, so its end is awaited.
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return view()->popupWebView() == nullptr; }, 5s));
    EXPECT_TRUE(view()->webView()->isVisible());
    EXPECT_EQ(view()->webView()->geometry(), view()->rect());
    EXPECT_FALSE(view()->closeButton()->isVisible());
    EXPECT_FALSE(viewEntry(*window, 951)->isVisible());
    // The "unauthorized" message from the pop-up must not have led to a sign-in.
    EXPECT_EQ(signIn->calls, 0);
}

// The program's own description and the suite's table must agree, since the suite looks the
// program up by this identifier.
TEST(WebShellProgramIdentity, IsTheOneTheSuiteStartsAndEndsItBy)
{
    const ProgramDescription program = AppDelegate::program();
    const SuitePrograms::Program* entry = SuitePrograms::forBundleIdentifier(program.bundleIdentifier.toStdString());
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->executable, "corvane-vell");
    EXPECT_EQ(program.bundleIdentifier, "com.corvane.Corvane-Vell-2");
    EXPECT_EQ(program.bundleName, entry->title);
    EXPECT_TRUE(program.runsOncePerUser);
}

struct RefreshSender {
    const char* name;
    // The sending menu entry's data; none for a sender that is no menu entry.
    std::optional<QVariant> data;
    // The "Action" that must be posted; none if the sender must cause no post.
    std::optional<int> posted;
};

void PrintTo(const RefreshSender& row, std::ostream* out)
{
    *out << row.name;
}

class RefreshPageRequest : public testing::TestWithParam<RefreshSender> {};

// Both handlers get the same sender and must treat it alike, posting its tag if that is a positive
// number and nothing otherwise.
TEST_P(RefreshPageRequest, IsPostedOnlyForAMenuEntryWithATag)
{
    const RefreshSender& c = GetParam();
    QList<QVariantMap> posts;
    const auto observer = NotificationCenter::defaultCenter().addObserver(
        AppDelegate::refreshPageNotification, [&](const QVariantMap& userInfo) { posts << userInfo; });
    QAction entry;
    QObject other;
    if (c.data)
        entry.setData(*c.data);

    for (const auto handler : {&AppDelegate::onRefreshPageHandler, &AppDelegate::closeCurrentViewHandler})
        handler(c.data ? static_cast<QObject*>(&entry) : &other);

    // The observer writes to the local list by reference, so it has to go before the test ends.
    NotificationCenter::defaultCenter().removeObserver(observer);
    // One post per handler: tag 950 gives two maps with "Action" 950. With nothing to post the
    // count is 0, the list is empty and the 0 put in for the missing tag plays no part.
    const QList<QVariantMap> expected(c.posted ? 2 : 0, QVariantMap{{"Action", c.posted.value_or(0)}});
    EXPECT_EQ(posts, expected);
}

// "NoTag" is a menu entry with empty data, while "NotAMenuEntry" is sent by a plain QObject; the
// handlers must cope with both.
INSTANTIATE_TEST_SUITE_P(Senders, RefreshPageRequest,
                         testing::Values(RefreshSender{"Refresh", QVariant(950), 950},
                                         RefreshSender{"CloseView", QVariant(951), 951},
                                         RefreshSender{"TagZero", QVariant(0), std::nullopt},
                                         RefreshSender{"NegativeTag", QVariant(-1), std::nullopt},
                                         RefreshSender{"NoTag", QVariant(), std::nullopt},
                                         RefreshSender{"NotAMenuEntry", std::nullopt, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
