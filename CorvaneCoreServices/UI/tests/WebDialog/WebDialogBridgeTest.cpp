#include "Support/ChildMode.h"
#include "Support/PageScript.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"
#include "Support/Wait.h"
#include "Support/WebViewTrust.h"
#include "TestServerFixture.h"
#include "UI/NotificationMessageHandler.h"
#include "UI/WebDialogBridge.h"

#include <QAction>
#include <QJsonArray>
#include <QNetworkCookie>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace std::chrono_literals;

namespace {

const QString kToken = QStringLiteral("tok-3f9a.b_7");
const QString kDialog = QStringLiteral("/dialogs/file-picker/index.html");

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
