#include "Support/ChildMode.h"
#include "Support/PageScript.h"
#include "Support/RecordingBrowser.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"
#include "Support/Wait.h"
#include "Support/WebViewTrust.h"
#include "Support/WindowShown.h"
#include "TestServerFixture.h"
#include "UI/NotificationMessageHandler.h"
#include "UI/WebDialogBridge.h"

#include <QAction>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonArray>
#include <QMenu>
#include <QNetworkCookie>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace std::chrono_literals;

namespace {

const QString kToken = QStringLiteral("tok-3f9a.b_7");
const QString kDialog = QStringLiteral("/dialogs/file-picker/index.html");

// The text as a literal of a page's script.
QString literal(const QString& text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson()) + "[0]";
}

// A script that gives the page a sandboxed frame of no origin, which sends the
// whole window to the address as soon as it runs.
QString sandboxedFrameSendingTheWindowTo(const QString& address)
{
    return "{ const f = document.createElement('iframe'); f.sandbox = 'allow-scripts allow-top-navigation';"
           " f.srcdoc = '<script>top.location.href = ' + JSON.stringify(" +
           literal(address) + ") + ';</' + 'script>'; document.body.appendChild(f); }";
}

class RecordingHandler : public ScriptMessageHandler {
public:
    void userContentController(UserContentController&, const ScriptMessage& message) override
    {
        messages.push_back(message);
    }
    std::vector<ScriptMessage> messages;
};

// A dialog of the test server in a web view of the shared profile, trusted as
// a user's system trusts the server, with the session cookie, a handler
// "message" and the result addresses recorded.
class WebDialogBridgeTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning()) << server.problems().toStdString();
        ASSERT_FALSE(server.frameOrigin().isEmpty());
        ASSERT_EQ(CorvaneTest::trustInWebViews(server.caFile()), QString());
        page = new QWebEnginePage(WebDialogBridge::sharedProfile(), &view);
        view.setPage(page);
        bridge = new WebDialogBridge(page, WebDialogBridge::serverOf(server.serverName()));
        bridge->userContentController().add(handler, QStringLiteral("message"));
        bridge->setResultAddressHandler([this](const QUrl& url) { addresses.push_back(url); });
        bridge->setLoadFailureHandler([this](const WebDialogBridge::LoadFailure& failure) { failures.push_back(failure); });
        view.show();
    }

    void reply(const QJsonObject& script) { ASSERT_TRUE(server.control("POST", "/_test/dialog-reply", script).contains("data")); }

    QUrl dialog(const QString& query = QStringLiteral("protocol=wkwebview")) const
    {
        return QUrl(server.baseUrl() + kDialog + "?" + query);
    }

    // The logged requests that came to the given origin ("host:port").
    QList<QJsonObject> requestsTo(const QString& hostAndPort) const
    {
        QList<QJsonObject> found;
        for (const QJsonValue& entry : server.requestLog())
            if (header(entry.toObject(), "Host") == hostAndPort)
                found << entry.toObject();
        return found;
    }

    static QString header(const QJsonObject& entry, const QString& name)
    {
        return CorvaneTest::TestServerFixture::header(entry, name);
    }

    QString frameHost() const
    {
        const QUrl origin(server.frameOrigin());
        return origin.host() + ':' + QString::number(origin.port());
    }

    CorvaneTest::TestServerFixture server;
    QWebEngineView view;
    QWebEnginePage* page = nullptr;
    WebDialogBridge* bridge = nullptr;
    std::shared_ptr<RecordingHandler> handler = std::make_shared<RecordingHandler>();
    std::vector<QUrl> addresses;
    std::vector<WebDialogBridge::LoadFailure> failures;
};

TEST_F(WebDialogBridgeTest, AFrameOfAnotherOriginSeesNoTokenAndReachesNothing)
{
    QSignalSpy cookies(WebDialogBridge::sharedProfile()->cookieStore(), &QWebEngineCookieStore::cookieAdded);
    bridge->setSessionToken(kToken);
    reply({{"via", "message"}, {"frame", true}, {"body", QJsonObject{{"type", "select"}, {"from", "dialog"}}}});

    bridge->load(dialog());

    // The dialog replies only once its frame has tried everything.
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !handler->messages.empty(); }, 20s));
    ASSERT_EQ(handler->messages.size(), 1u);
    EXPECT_EQ(handler->messages[0].body.toMap().value("from").toString(), "dialog");
    EXPECT_TRUE(bridge->isServerAddress(handler->messages[0].pageUrl));
    for (const QUrl& address : addresses)
        EXPECT_TRUE(bridge->isServerAddress(address)) << address.toString().toStdString();
    EXPECT_TRUE(std::none_of(addresses.begin(), addresses.end(),
                             [](const QUrl& address) { return QUrlQuery(address).hasQueryItem("action"); }));

    const QList<QJsonObject> frameRequests = requestsTo(frameHost());
    QStringList reports;
    for (const QJsonObject& request : frameRequests) {
        EXPECT_FALSE(header(request, "Cookie").contains("X-Auth-Token")) << request.value("target").toString().toStdString();
        if (request.value("path").toString() == "/frame/report")
            reports << QUrl::fromPercentEncoding(request.value("target").toString().toUtf8());
    }
    ASSERT_EQ(reports.size(), 2) << reports.join("\n").toStdString();
    EXPECT_EQ(reports[0], "/frame/report?cookies=&webkit=undefined&qt=undefined");
    EXPECT_TRUE(reports[1].contains("navigated=?action=0&selected=LIB!77")) << reports[1].toStdString();

    // The dialog's own requests carry the session, as a Secure cookie of the server's host alone.
    for (const QJsonObject& request : requestsTo(server.serverName()))
        EXPECT_TRUE(header(request, "Cookie").contains("X-Auth-Token=" + kToken))
            << request.value("target").toString().toStdString();
    ASSERT_GE(cookies.count(), 1);
    const auto cookie = cookies.first().first().value<QNetworkCookie>();
    EXPECT_EQ(cookie.name(), "X-Auth-Token");
    EXPECT_TRUE(cookie.isSecure());
    EXPECT_EQ(cookie.domain(), "127.0.0.1");
    EXPECT_EQ(cookie.path(), "/");
}

struct AddressCase {
    const char* name;
    // The page that navigates, relative to the server or the other origin.
    bool onServer;
    bool isResult;
};

class WebDialogResultAddress : public WebDialogBridgeTest, public testing::WithParamInterface<AddressCase> {};

TEST_P(WebDialogResultAddress, CountsOnlyForAPageOfTheServer)
{
    const QString base = GetParam().onServer ? server.baseUrl() : server.frameOrigin();
    reply({{"via", "navigate"}, {"query", "action=0&selected=LIB!77"}});
    // On the other origin the same page is the frame's, which navigates to the same result.
    bridge->load(QUrl(base + kDialog));

    ASSERT_TRUE(CorvaneTest::waitUntil(
        [&] { return QUrlQuery(page->url()).queryItemValue("action") == "0"; }, 20s));
    const QUrl result(base + kDialog + "?action=0&selected=LIB!77");
    const bool delivered = std::find(addresses.begin(), addresses.end(), result) != addresses.end();
    EXPECT_EQ(delivered, GetParam().isResult);
    // Nothing of the other origin counts, its first address neither.
    EXPECT_EQ(addresses.empty(), !GetParam().onServer);
}

INSTANTIATE_TEST_SUITE_P(Origins, WebDialogResultAddress,
                         testing::Values(AddressCase{"Server", true, true}, AddressCase{"OtherOrigin", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebDialogBridgeTest, AServerThatIsGoneIsAUrlLoadingError)
{
    const QUrl address = dialog();
    server.stop();

    bridge->load(address);

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !failures.empty(); }, 20s));
    EXPECT_EQ(failures[0].kind, WebDialogBridge::LoadFailure::Kind::UrlLoadingError);
    EXPECT_FALSE(failures[0].description.isEmpty());
}

TEST_F(WebDialogBridgeTest, AServerThatDoesNotAnswerInTimeIsAUrlLoadingErrorOnce)
{
    ASSERT_TRUE(server.addFault({{"path", kDialog}, {"delay_ms", 5000}}));

    bridge->load(dialog(), 500ms);

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !failures.empty(); }, 10s));
    CorvaneTest::waitUntil([] { return false; }, 500ms);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].kind, WebDialogBridge::LoadFailure::Kind::UrlLoadingError);
    EXPECT_EQ(failures[0].description, "The request timed out.");
}

using CorvaneTest::holds;

TEST_F(WebDialogBridgeTest, APopUpOpensOnlyThroughItsHandlerAndWithoutHandlers)
{
    bridge->load(dialog());
    ASSERT_TRUE(holds(page, "typeof window.webkit.messageHandlers.message.postMessage === 'function'"));
    const auto openPopup = [&](const QString& name, const QString& query) {
        page->runJavaScript("window." + name + " = window.open('" + dialog(query).toString() + "'); true");
    };

    openPopup("refused", "refused=1");
    EXPECT_TRUE(holds(page, "window.refused !== undefined && window.refused.closed"));

    QWebEnginePage* popup = nullptr;
    QWebEngineView popupView;
    std::optional<QSignalSpy> loaded;
    bridge->setPopupHandler([&](QWebEnginePage* opened) {
        popup = opened;
        loaded.emplace(opened, &QWebEnginePage::loadFinished);
        popupView.setPage(opened);
        popupView.show();
    });
    openPopup("opened", "popup=1");

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return loaded && !loaded->isEmpty(); }, 10s));
    EXPECT_EQ(popup->profile(), page->profile());
    EXPECT_TRUE(holds(popup, "location.search === '?popup=1' && typeof window.webkit === 'undefined' && "
                             "typeof window.qt === 'undefined'"));
    EXPECT_TRUE(holds(page, "!window.opened.closed"));
    EXPECT_FALSE(page->action(QWebEnginePage::InspectElement)->isEnabled());
    EXPECT_FALSE(page->action(QWebEnginePage::ViewSource)->isEnabled());
}

TEST_F(WebDialogBridgeTest, AProfileOfItsOwnHasTheSessionCookiesBeforeItsFirstRequestAndNoOtherCookie)
{
    WebDialogBridge::setSessionToken(WebDialogBridge::sharedProfile(), bridge->server(), "shared-token");
    QWebEngineProfile* profile = WebDialogBridge::privateProfile();
    QSignalSpy added(profile->cookieStore(), &QWebEngineCookieStore::cookieAdded);
    auto* own = new QWebEngineView;
    auto* ownPage = new QWebEnginePage(profile, own);
    own->setPage(ownPage);
    profile->setParent(own);
    auto* ownBridge = new WebDialogBridge(ownPage, bridge->server());
    bool stored = false;
    ownBridge->includeCustomCookies({"cvToken", "token"}, kToken, [&] { stored = true; });

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return stored; }, 10s));
    EXPECT_EQ(added.count(), 2);
    server.control("DELETE", "/_test/requests");
    ownBridge->load(dialog());

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !requestsTo(server.serverName()).isEmpty(); }, 20s));
    QStringList sent = header(requestsTo(server.serverName()).first(), "Cookie").split("; ");
    sent.sort();
    EXPECT_EQ(sent, (QStringList{"cvToken=" + kToken, "token=" + kToken}));
    for (const QList<QVariant>& signal : added) {
        const auto cookie = signal.first().value<QNetworkCookie>();
        EXPECT_EQ(cookie.domain(), "127.0.0.1");
        EXPECT_TRUE(cookie.isSecure());
    }
    delete own;
}

TEST_F(WebDialogBridgeTest, APageOfAnyOtherOriginFindsNoHandlers)
{
    bridge->load(QUrl(server.frameOrigin() + kDialog + "?action=0"));
    ASSERT_TRUE(holds(page, "location.search === '?action=0'"));
    EXPECT_TRUE(holds(page, "typeof window.webkit === 'undefined'"));

    page->setHtml("<p>no origin</p>");
    ASSERT_TRUE(holds(page, "document.body.innerText === 'no origin'"));
    EXPECT_TRUE(holds(page, "typeof window.webkit === 'undefined'"));

    bridge->load(dialog("action=0"));
    EXPECT_TRUE(holds(page, "typeof window.webkit.messageHandlers.message.postMessage === 'function'"));
}

// The channel's transport and the object behind it are the program's alone:
// no page finds them, a page of another origin no more than the server's.
TEST_F(WebDialogBridgeTest, NoPageFindsTheChannelAndThePagesOfOtherOriginsNoHandlers)
{
    const struct {
        const char* name;
        QString address;
        bool handlers;
    } cases[] = {
        {"the server's page", dialog("action=0").toString(), true},
        {"a page of the second origin", server.frameOrigin() + kDialog + "?action=0", false},
        {"a plain http page", server.plainOrigin() + kDialog + "?action=0", false},
    };
    // Every case loads the same path and query: only the origin tells that the
    // page looked at is the one just loaded, not the one before it.
    const auto shows = [&](const QUrl& address) {
        const QString origin = address.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString();
        return holds(page, QString("location.origin === '%1' && location.search === '?action=0'").arg(origin));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bridge->load(QUrl(c.address));
        ASSERT_TRUE(shows(QUrl(c.address)));
        EXPECT_TRUE(holds(page, "typeof window.qt === 'undefined'"));
        EXPECT_TRUE(holds(page, QString("(typeof window.webkit !== 'undefined') === %1")
                                    .arg(c.handlers ? QStringLiteral("true") : QStringLiteral("false"))));
    }
    // The server's page reaches its handlers all the same.
    bridge->load(dialog("action=0"));
    ASSERT_TRUE(shows(dialog("action=0")));
    ASSERT_TRUE(holds(page, "typeof window.webkit !== 'undefined'"));
    page->runJavaScript("window.webkit.messageHandlers.message.postMessage({type: 'select', n: 1});");
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !handler->messages.empty(); }, 20s));
    EXPECT_EQ(handler->messages.back().body.toMap().value("n").toInt(), 1);
}

// Where the page that navigates to a result address came from decides: the
// dialog the bridge loaded, not a page it went on to, of the server or not.
struct ProvenanceCase {
    const char* name;
    // What the dialog goes to, given the server's result address.
    std::function<QString(const CorvaneTest::TestServerFixture& server, const QString& result)> leaveTo;
    bool counts;
};

class WebDialogProvenance : public WebDialogBridgeTest, public testing::WithParamInterface<ProvenanceCase> {};

TEST_P(WebDialogProvenance, AResultAddressCountsOnlyFromTheLoadedDialog)
{
    const QString result = server.baseUrl() + kDialog + "?action=0&selected=LIB!77";
    reply({{"via", "navigate"}, {"to", GetParam().leaveTo(server, result)}});

    bridge->load(dialog());

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return page->url() == QUrl(result); }, 20s)) << page->url().toString().toStdString();
    CorvaneTest::waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(std::count(addresses.begin(), addresses.end(), QUrl(result)), GetParam().counts ? 1 : 0);
}

void PrintTo(const ProvenanceCase& row, std::ostream* out)
{
    *out << row.name;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, WebDialogProvenance,
    testing::Values(
        ProvenanceCase{"TheDialog", [](const CorvaneTest::TestServerFixture&, const QString& result) { return result; }, true},
        ProvenanceCase{"APageOfTheSecondOrigin",
                       [](const CorvaneTest::TestServerFixture& server, const QString& result) {
                           return CorvaneTest::TestServerFixture::foreignPage(server.frameOrigin(), result);
                       },
                       false},
        ProvenanceCase{"APlainHttpPage",
                       [](const CorvaneTest::TestServerFixture& server, const QString& result) {
                           return CorvaneTest::TestServerFixture::foreignPage(server.plainOrigin(), result);
                       },
                       false},
        ProvenanceCase{"AnotherPageOfTheServer",
                       [](const CorvaneTest::TestServerFixture& server, const QString& result) {
                           return CorvaneTest::TestServerFixture::foreignPage(server.baseUrl(), result);
                       },
                       false}),
    [](const auto& info) { return std::string(info.param.name); });

// Kept on the server, the main frame goes to no other origin: a web address
// opens in the user's browser, any other goes nowhere, and the dialog stays
// without a failure.
TEST_F(WebDialogBridgeTest, AMainFrameKeptOnTheServerLeavesOtherAddressesToTheBrowser)
{
    const CorvaneTest::RecordingBrowser browser;
    bridge->keepMainFrameOnServer();
    view.resize(400, 300);
    ASSERT_TRUE(CorvaneTest::waitUntilExposed(&view));
    bridge->load(dialog());
    ASSERT_TRUE(holds(page, "document.title === 'Test dialog'"));
    const QUrl shown = page->url();
    const QString result = server.baseUrl() + kDialog + "?action=0&selected=LIB!77";
    const QString secondOrigin = CorvaneTest::TestServerFixture::foreignPage(server.frameOrigin(), result);
    const QString plain = CorvaneTest::TestServerFixture::foreignPage(server.plainOrigin(), result);
    // The user clicks a link of the page to the address; the page's script goes there by itself.
    const auto click = [&](const QString& address) {
        page->runJavaScript("{ const a = document.getElementById('link') || document.createElement('a'); a.href = " +
                            literal(address) + "; a.id = 'link'; a.textContent = 'link';"
                            " a.style = 'position:fixed;left:0;top:0;width:100%;height:100%';"
                            " document.body.appendChild(a); }");
        ASSERT_TRUE(holds(page, "document.getElementById('link').href === " + literal(QUrl(address).toString(QUrl::FullyEncoded))));
        ASSERT_TRUE(CorvaneTest::drawn(page));
        QWidget* target = view.focusProxy();
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    };
    const auto go = [&](const QString& address) { page->runJavaScript("location.href = " + literal(address) + ";"); };

    click(secondOrigin);
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return browser.addresses().size() == 1; }, 20s));
    go(plain);
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return browser.addresses().size() == 2; }, 20s)) << browser.addresses().join(" ").toStdString();
    click("smb://files.example/share");
    for (const QString& address : {QString("ssh://files.example"), QString("file:///etc/passwd")}) {
        go(address);
        CorvaneTest::waitUntil([] { return false; }, 300ms);
    }
    CorvaneTest::waitUntil([] { return false; }, 500ms);
    EXPECT_EQ(browser.addresses(), (QStringList{browser.asGiven(secondOrigin), browser.asGiven(plain)}));
    EXPECT_EQ(page->url(), shown);
    EXPECT_TRUE(holds(page, "document.title === 'Test dialog'")) << "the dialog stays";
    EXPECT_TRUE(failures.empty()) << (failures.empty() ? std::string() : failures.front().url.toString().toStdString());
    EXPECT_TRUE(addresses.empty());
    for (const QJsonValue& entry : server.requestLog())
        EXPECT_NE(entry.toObject().value("path").toString(), "/foreign/page");

    // A page of the server is no other origin.
    go(result);
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !addresses.empty(); }, 20s));
    EXPECT_EQ(addresses, std::vector<QUrl>{QUrl(result)});
    EXPECT_EQ(browser.addresses().size(), 2);
}

using CorvaneTest::ForeignFrameStep;

// Kept on the server, the dialog holds no frame of another origin: one that
// would send the whole window to a result address of its choice, at once or
// later, never runs, and the dialog's own result still counts.
class WebDialogForeignFrame : public WebDialogBridgeTest, public testing::WithParamInterface<ForeignFrameStep> {};

TEST_P(WebDialogForeignFrame, NeverRunsAndTheDialogsOwnResultCounts)
{
    bridge->keepMainFrameOnServer();
    reply(CorvaneTest::TestServerFixture::afterAFrameSendingTheWindowTo(
        {{"via", "navigate"}, {"query", "action=0&selected=LIB!78"}}, GetParam().query, GetParam().delayMs));

    bridge->load(dialog());

    const QUrl own(server.baseUrl() + kDialog + "?action=0&selected=LIB!78");
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !addresses.empty(); }, 20s));
    EXPECT_EQ(addresses, std::vector<QUrl>{own});
    EXPECT_TRUE(requestsTo(frameHost()).isEmpty());
    EXPECT_TRUE(failures.empty()) << (failures.empty() ? std::string() : failures.front().url.toString().toStdString());
}

INSTANTIATE_TEST_SUITE_P(Timings, WebDialogForeignFrame,
                         testing::Values(ForeignFrameStep{"AtLoad", "action=0&selected=LIB!77&filename=x.docx", 0},
                                         ForeignFrameStep{"Later", "action=0&selected=LIB!77&filename=x.docx", 400}),
                         [](const auto& info) { return std::string(info.param.name); });

// A sandboxed frame of no origin that the dialog holds and a pop-up of another
// origin that it opened reach the window as its top and its opener: their step
// of the main frame to a result address is refused, gives no result and no
// failure, and the dialog shows again.
TEST_F(WebDialogBridgeTest, AStepOfTheMainFrameThatNoPageOfTheServerStartedIsNoResult)
{
    QWebEngineView popupView;
    QWebEnginePage* popup = nullptr;
    bridge->keepMainFrameOnServer();
    bridge->setPopupHandler([&](QWebEnginePage* opened) {
        popup = opened;
        popupView.setPage(opened);
        popupView.show();
    });
    bridge->load(dialog());
    const QString result = server.baseUrl() + kDialog + "?action=0&selected=LIB!77";
    const QString foreign = CorvaneTest::TestServerFixture::foreignPage(server.frameOrigin(), QString());
    const struct {
        const char* name;
        std::function<void()> step;
    } cases[] = {
        {"a sandboxed frame of no origin", [&] { page->runJavaScript(sandboxedFrameSendingTheWindowTo(result)); }},
        {"a pop-up of another origin",
         [&] {
             page->runJavaScript("window.open(" + literal(foreign) + "); true;");
             ASSERT_TRUE(CorvaneTest::waitUntil([&] { return popup != nullptr; }, 20s));
             ASSERT_TRUE(holds(popup, "location.pathname === '/foreign/page' && document.readyState === 'complete'"));
             popup->runJavaScript("window.opener.location.href = " + literal(result) + ";");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(holds(page, "document.title === 'Test dialog'"));
        QSignalSpy changes(page, &QWebEnginePage::urlChanged);
        QSignalSpy ends(page, &QWebEnginePage::loadFinished);
        c.step();
        // The end of the refused step comes before or after the dialog shows again.
        ASSERT_TRUE(CorvaneTest::waitUntil(
            [&] { return changes.count() >= 2 && page->url() == dialog() && !ends.isEmpty(); }, 20s))
            << page->url().toString().toStdString();
        EXPECT_EQ(changes.first().first().toUrl(), QUrl(result));
        EXPECT_TRUE(holds(page, "document.title === 'Test dialog'"));
        EXPECT_TRUE(addresses.empty());
        EXPECT_TRUE(failures.empty()) << (failures.empty() ? std::string() : failures.front().url.toString().toStdString());
    }
}

// A main frame kept on the server that leaves it by a road without a
// navigation to refuse goes back to the dialog it showed, which counts as the
// loaded dialog still.
TEST_F(WebDialogBridgeTest, AMainFrameSentToABlankPageGoesBackToTheDialog)
{
    bridge->keepMainFrameOnServer();
    const char* const roads[] = {"location.href = 'about:blank';", "location.replace('about:blank');",
                                 "window.open('about:blank', '_self');"};
    bridge->load(dialog());
    for (const char* road : roads) {
        SCOPED_TRACE(road);
        ASSERT_TRUE(holds(page, "document.title === 'Test dialog'"));
        QSignalSpy left(page, &QWebEnginePage::urlChanged);
        page->runJavaScript(road);
        ASSERT_TRUE(CorvaneTest::waitUntil([&] {
            return std::any_of(left.begin(), left.end(), [](const QList<QVariant>& signal) {
                return signal.first().toUrl() == QUrl("about:blank");
            });
        }, 20s));
        ASSERT_TRUE(CorvaneTest::waitUntil([&] { return page->url() == dialog(); }, 20s)) << page->url().toString().toStdString();
        EXPECT_TRUE(holds(page, "document.title === 'Test dialog'"));
    }
    const QString result = server.baseUrl() + kDialog + "?action=0&selected=LIB!77";
    page->runJavaScript("location.href = '" + result + "';");
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !addresses.empty(); }, 20s));
    EXPECT_EQ(addresses, std::vector<QUrl>{QUrl(result)});
    EXPECT_TRUE(failures.empty());
}

// The bridge as the windows that act on result addresses set it up: the main
// frame kept on the server.
class WebDialogKeptOnServer : public WebDialogBridgeTest {
protected:
    void SetUp() override
    {
        WebDialogBridgeTest::SetUp();
        bridge->keepMainFrameOnServer();
    }

    QString result(const QString& selected = QStringLiteral("LIB!77")) const
    {
        return server.baseUrl() + kDialog + "?action=0&selected=" + selected;
    }

    std::string failureText() const
    {
        return failures.empty() ? std::string() : failures.front().description.toStdString();
    }
};

// The dialog answers before its page has loaded, which the engine tells as a
// redirect; the server's own redirect of the bridge's request is none of the
// page's answers.
struct EarlyAnswerCase {
    const char* name;
    // What the dialog's reply adds to its navigation to the result address.
    QJsonObject timing;
    bool serverRedirectsTheRequest;
    bool isResult;
};

void PrintTo(const EarlyAnswerCase& row, std::ostream* out)
{
    *out << row.name;
}

class WebDialogEarlyAnswer : public WebDialogKeptOnServer, public testing::WithParamInterface<EarlyAnswerCase> {};

TEST_P(WebDialogEarlyAnswer, CountsOnceWhenTheDialogGaveIt)
{
    const EarlyAnswerCase& c = GetParam();
    QJsonObject answer{{"via", "navigate"}, {"query", "action=0&selected=LIB!77"}};
    for (auto it = c.timing.begin(); it != c.timing.end(); ++it)
        answer.insert(it.key(), it.value());
    reply(answer);
    if (c.serverRedirectsTheRequest) {
        ASSERT_TRUE(server.addFault({{"path", "^" + kDialog + "$"},
                                     {"status", 302},
                                     {"times", 1},
                                     {"add_headers", QJsonObject{{"Location", result()}}}}));
    }

    bridge->load(dialog());

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return page->url() == QUrl(result()); }, 20s))
        << page->url().toString().toStdString();
    ASSERT_TRUE(holds(page, "document.getElementById('state').textContent === 'result'"));
    CorvaneTest::waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(addresses, c.isResult ? std::vector<QUrl>{QUrl(result())} : std::vector<QUrl>());
    EXPECT_TRUE(failures.empty()) << failureText();
}

INSTANTIATE_TEST_SUITE_P(
    Moments, WebDialogEarlyAnswer,
    testing::Values(EarlyAnswerCase{"FromItsLoadEvent", {{"at", "onload"}}, false, true},
                    EarlyAnswerCase{"FromAnInlineScript", {{"at", "inline"}}, false, true},
                    EarlyAnswerCase{"FromAFrameOfItsOwn", {{"at", "srcdoc"}}, false, true},
                    // The dialog's image would come long after the test.
                    EarlyAnswerCase{"WhileAnImageStillComes", {{"slowImageMs", 60000}}, false, true},
                    EarlyAnswerCase{"TheServersRedirectOfTheRequest", {}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A sandboxed frame of no origin is no page of the server while the dialog
// still loads either: its step of the window is refused, and the dialog
// shows again.
TEST_F(WebDialogKeptOnServer, AFrameOfNoOriginThatStepsTheWindowWhileTheDialogLoadsIsRefused)
{
    // The dialog's image comes long after the test: its page loads all along.
    reply({{"via", "message"}, {"body", QJsonObject{{"type", "loaded"}}}, {"at", "onload"}, {"slowImageMs", 60000}});
    QSignalSpy changes(page, &QWebEnginePage::urlChanged);
    bridge->load(dialog());
    ASSERT_TRUE(holds(page, "document.title === 'Test dialog' && document.readyState === 'interactive'"));

    page->runJavaScript(sandboxedFrameSendingTheWindowTo(result()));

    ASSERT_TRUE(CorvaneTest::waitUntil(
        [&] {
            return std::any_of(changes.begin(), changes.end(),
                               [&](const QList<QVariant>& signal) { return signal.first().toUrl() == QUrl(result()); }) &&
                   page->url() == dialog();
        },
        20s))
        << page->url().toString().toStdString();
    EXPECT_TRUE(holds(page, "document.title === 'Test dialog'"));
    EXPECT_TRUE(addresses.empty());
    EXPECT_TRUE(failures.empty()) << failureText();
    EXPECT_TRUE(handler->messages.empty()) << "the dialog is still loading";
}

// A refused step stays in the page's history: no step back takes the window
// to its address, neither from the page's menu, which has none, nor in any
// other way (a mouse's back button).
TEST_F(WebDialogKeptOnServer, AStepBackToARefusedAddressIsRefused)
{
    view.resize(400, 300);
    ASSERT_TRUE(CorvaneTest::waitUntilExposed(&view));
    bridge->load(dialog());
    ASSERT_TRUE(holds(page, "document.title === 'Test dialog'"));
    QSignalSpy changes(page, &QWebEnginePage::urlChanged);
    page->runJavaScript(sandboxedFrameSendingTheWindowTo(result()));
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return changes.count() >= 2 && page->url() == dialog(); }, 20s))
        << page->url().toString().toStdString();
    ASSERT_TRUE(holds(page, "document.title === 'Test dialog'"));
    ASSERT_TRUE(CorvaneTest::drawn(page));

    QWidget* target = view.focusProxy();
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::RightButton, {}, target->rect().center());
    ASSERT_TRUE(CorvaneTest::waitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }, 10s));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QStringList offered;
    for (const QAction* action : menu->actions())
        if (action->isVisible() && !action->isSeparator())
            offered << action->text();
    menu->close();
    EXPECT_FALSE(offered.isEmpty());
    for (const QWebEnginePage::WebAction step : {QWebEnginePage::Back, QWebEnginePage::Forward})
        EXPECT_FALSE(offered.contains(page->action(step)->text())) << offered.join(", ").toStdString();

    page->triggerAction(QWebEnginePage::Back);
    CorvaneTest::waitUntil([] { return false; }, 1s);
    EXPECT_EQ(page->url(), dialog());
    EXPECT_TRUE(addresses.empty());

    // The dialog's own answer still counts.
    page->runJavaScript("location.href = " + literal(result("LIB!78")) + ";");
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !addresses.empty(); }, 20s));
    EXPECT_EQ(addresses, std::vector<QUrl>{QUrl(result("LIB!78"))});
    EXPECT_TRUE(failures.empty()) << failureText();
}

// A page of another origin that sends the window to the very address it
// shows: the step is refused, and the window shows the dialog again (not the
// engine's page of the refusal), whose own answer then counts.
TEST_F(WebDialogKeptOnServer, ARefusedStepToTheAddressTheWindowShowsBringsTheDialogBack)
{
    QWebEngineView popupView;
    QWebEnginePage* popup = nullptr;
    bridge->setPopupHandler([&](QWebEnginePage* opened) {
        popup = opened;
        popupView.setPage(opened);
        popupView.show();
    });
    bridge->load(dialog());
    const QString foreign = CorvaneTest::TestServerFixture::foreignPage(server.frameOrigin(), QString());
    const struct {
        const char* name;
        std::function<void()> step;
    } cases[] = {
        {"a sandboxed frame of no origin",
         [&] { page->runJavaScript(sandboxedFrameSendingTheWindowTo(dialog().toString())); }},
        {"a pop-up of another origin",
         [&] {
             page->runJavaScript("window.open(" + literal(foreign) + "); true;");
             ASSERT_TRUE(CorvaneTest::waitUntil([&] { return popup != nullptr; }, 20s));
             ASSERT_TRUE(holds(popup, "location.pathname === '/foreign/page' && document.readyState === 'complete'"));
             popup->runJavaScript("window.opener.location.href = " + literal(dialog().toString()) + ";");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(holds(page, "document.title === 'Test dialog'"));
        QSignalSpy ends(page, &QWebEnginePage::loadFinished);
        c.step();
        // The refused step ends, then the dialog's load.
        ASSERT_TRUE(CorvaneTest::waitUntil(
            [&] {
                return std::any_of(ends.begin(), ends.end(), [](const QList<QVariant>& e) { return !e.first().toBool(); }) &&
                       ends.last().first().toBool();
            },
            20s));
        EXPECT_TRUE(holds(page, "document.title === 'Test dialog'"));
        EXPECT_EQ(page->url(), dialog());
        EXPECT_TRUE(failures.empty()) << failureText();
    }
    EXPECT_TRUE(addresses.empty());
    page->runJavaScript("location.href = " + literal(result()) + ";");
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !addresses.empty(); }, 20s));
    EXPECT_EQ(addresses, std::vector<QUrl>{QUrl(result())});
}

// A dialog that leaves the server at every load would have the window go back
// to it again and again: after a few returns in a row the load has failed.
TEST_F(WebDialogKeptOnServer, APageThatKeepsLeavingEndsAsAFailedLoad)
{
    reply({{"via", "navigate"}, {"to", "about:blank"}});

    bridge->load(dialog());

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !failures.empty(); }, 60s));
    CorvaneTest::waitUntil([] { return false; }, 1s);
    const QJsonArray log = server.requestLog();
    const auto loads = std::count_if(log.begin(), log.end(), [](const QJsonValue& entry) {
        return entry.toObject().value("path").toString() == kDialog;
    });
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].kind, WebDialogBridge::LoadFailure::Kind::UrlLoadingError);
    EXPECT_EQ(failures[0].description, "The page of the server keeps leaving the window.");
    EXPECT_EQ(failures[0].url, dialog());
    EXPECT_GE(loads, 1 + WebDialogBridge::mostReturnsInARow);
    EXPECT_TRUE(addresses.empty());
}

// A web view process started with every switch that opens a remote-debugging
// port: in the environment, in the engine's switches and in its arguments.
CORVANE_TEST_CHILD_MODE(webViewWithDebuggingAsked)
{
    QWebEngineView view;
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.setHtml("<html><body>page</body></html>");
    view.show();
    if (!loaded.wait(30000))
        return 2;
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, quint16(qEnvironmentVariableIntValue("DEBUG_PORT")));
    return probe.waitForConnected(2000) ? 1 : 0;
}

TEST(WebEngineEnvironmentDebugging, NoSwitchOpensARemoteDebuggingPort)
{
    QTcpServer free;
    ASSERT_TRUE(free.listen(QHostAddress::LocalHost, 0));
    const QString port = QString::number(free.serverPort());
    free.close();
    QProcessEnvironment environment = CorvaneTest::childEnvironment("webViewWithDebuggingAsked");
    environment.insert("DEBUG_PORT", port);
    environment.insert("QTWEBENGINE_REMOTE_DEBUGGING", port);
    environment.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--remote-debugging-port=" + port);

    CorvaneTest::TestProcess child(QCoreApplication::applicationFilePath(),
                                   {"--webEngineArgs", "--remote-debugging-port=" + port}, environment);

    ASSERT_TRUE(child.waitForExit(60s)) << child.standardError().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << child.standardError().toStdString();
}

}  // namespace
