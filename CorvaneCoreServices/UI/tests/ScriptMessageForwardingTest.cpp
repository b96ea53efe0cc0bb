#include "Support/PageScript.h"
#include "Support/Wait.h"
#include "UI/NotificationMessageHandler.h"
#include "UI/UserContentController.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

// The first message goes while the page is still being read, before the web
// channel can be up: it waits and comes first.
const QByteArray kPage = R"(<html><body><script>
window.webkit.messageHandlers.test.postMessage('early');
window.addEventListener('load', function () {
    window.webkit.messageHandlers.test.postMessage({action: 'open', ids: [1, 2], text: 'a "quoted" ü'});
    window.webkit.messageHandlers.test.postMessage('second');
});
</script><p>page</p></body></html>)";

// Serves the same page for every request, on a loopback port of its own: two
// of them are two origins.
class PageServer : public QTcpServer {
public:
    PageServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                  QByteArray::number(kPage.size()) + "\r\nConnection: close\r\n\r\n" + kPage);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/page").arg(serverPort())); }
};

class RecordingDelegate : public ScriptMessageHandler {
public:
    void userContentController(UserContentController& controller, const ScriptMessage& message) override
    {
        controllers.push_back(&controller);
        messages.push_back(message);
    }
    std::vector<UserContentController*> controllers;
    std::vector<ScriptMessage> messages;
};

struct ForwardingView {
    explicit ForwardingView(const QUrl& allowedOrigin)
        : controller(new UserContentController(view.page(), allowedOrigin))
    {
        controller->add(forwarder, "test");
    }
    bool load(const QUrl& url)
    {
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        view.load(url);
        view.show();
        return loaded.wait(30000) && loaded.first().first().toBool();
    }
    QWebEngineView view;
    UserContentController* controller;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<NotificationMessageHandler> forwarder = std::make_shared<NotificationMessageHandler>(delegate);
};

TEST(ScriptMessageForwarding, APageOfTheAllowedOriginReachesTheDelegateWithItsBodyIntact)
{
    PageServer server;
    ForwardingView web(server.url().adjusted(QUrl::RemovePath));
    ASSERT_TRUE(web.load(server.url()));
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return web.delegate->messages.size() >= 3; }, 20s));

    EXPECT_EQ(web.delegate->messages[0].body.toString(), "early");
    const ScriptMessage& first = web.delegate->messages[1];
    EXPECT_EQ(first.name, "test");
    EXPECT_EQ(first.pageUrl, server.url());
    const QVariantMap body = first.body.toMap();
    EXPECT_EQ(body.value("action").toString(), "open");
    EXPECT_EQ(body.value("ids").toList(), (QVariantList{1, 2}));
    EXPECT_EQ(body.value("text").toString(), QString::fromUtf8("a \"quoted\" ü"));
    EXPECT_EQ(web.delegate->messages[2].body.toString(), "second");
    EXPECT_EQ(web.delegate->controllers[0], web.controller);
}

TEST(ScriptMessageForwarding, APageOfAnotherOriginIsNotAnswered)
{
    PageServer allowed;
    PageServer other;
    ForwardingView web(allowed.url().adjusted(QUrl::RemovePath));
    ASSERT_TRUE(web.load(other.url()));
    // The page finds neither the handlers nor the channel. A message forged
    // straight through the channel, from the one world that reaches it, is
    // dropped on our side all the same.
    EXPECT_TRUE(CorvaneTest::holds(web.view.page(), "typeof window.webkit === 'undefined'"));
    EXPECT_TRUE(CorvaneTest::holds(web.view.page(), "typeof window.qt === 'undefined'"));
    web.view.page()->runJavaScript("new QWebChannel(qt.webChannelTransport, function (channel) {"
                                   "    channel.objects.corvaneScriptMessages.postMessage('test', 'forged');"
                                   "    document.title = 'forged'; });",
                                   QWebEngineScript::ApplicationWorld);
    ASSERT_TRUE(CorvaneTest::holds(web.view.page(), "document.title === 'forged'"));
    CorvaneTest::waitUntil([] { return false; }, 1500ms);
    EXPECT_TRUE(web.delegate->messages.empty());
}

TEST(ScriptMessageForwarding, AForwarderWithoutALiveDelegateDropsMessages)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    NotificationMessageHandler forwarder(delegate);
    QWebEnginePage page;
    UserContentController controller(&page, QUrl("https://dms.example.test"));
    forwarder.userContentController(controller, ScriptMessage{"test", 1, {}});
    EXPECT_EQ(delegate->messages.size(), 1u);

    auto next = std::make_shared<RecordingDelegate>();
    forwarder.setDelegate(next);
    forwarder.userContentController(controller, ScriptMessage{"test", 2, {}});
    EXPECT_EQ(delegate->messages.size(), 1u);
    ASSERT_EQ(next->messages.size(), 1u);

    next.reset();
    EXPECT_EQ(forwarder.delegate(), nullptr);
    forwarder.userContentController(controller, ScriptMessage{"test", 3, {}});
    EXPECT_EQ(NotificationMessageHandler().delegate(), nullptr);
}

}  // namespace
