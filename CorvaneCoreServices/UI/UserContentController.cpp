#include "UI/UserContentController.h"

#include "Platform/UrlOrigin.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

const QString kScriptName = QStringLiteral("corvane-script-message-handlers");
const QString kBridgeScriptName = QStringLiteral("corvane-script-message-bridge");
const QString kChannelObject = QStringLiteral("corvaneScriptMessages");
// The event by which a page's message passes from the page's world to the
// program's; the page may post it only through the handlers it was given.
const QString kMessageEvent = QStringLiteral("corvane-script-message");

QString webChannelLibrary()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The origin as a page's script reads it in location.origin.
QString scriptOrigin(const QUrl& url)
{
    const int defaultPort = url.scheme() == QLatin1String("http") ? 80 : 443;
    const int port = url.port(defaultPort);
    return url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded) +
           (port == defaultPort ? QString() : QLatin1Char(':') + QString::number(port));
}

QString jsonText(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// In the page's own world: the handlers, for a page of the allowed origin
// alone. A page of any other origin (an error page, a page the server's page
// went on to) finds none. A message goes to the program's world as text.
QString handlersScript(const QStringList& names, const QUrl& allowedOrigin)
{
    return QStringLiteral(R"JS(
(function () {
    if (location.origin !== %2[0])
        return;
    var handlers = {};
    %1.forEach(function (name) {
        handlers[name] = {
            postMessage: function (body) {
                document.dispatchEvent(new CustomEvent(%3[0], {detail: JSON.stringify([name, body === undefined ? null : body])}));
            }
        };
    });
    window.webkit = window.webkit || {};
    window.webkit.messageHandlers = handlers;
})();
)JS")
        .arg(jsonText(QJsonArray::fromStringList(names)), jsonText(QJsonArray{scriptOrigin(allowedOrigin)}),
             jsonText(QJsonArray{kMessageEvent}));
}

// In the program's world, which no page's script reaches: the web channel, for
// a page of the allowed origin alone. Messages posted before the channel is up
// wait in order and go out once it is.
QString bridgeScript(const QUrl& allowedOrigin)
{
    return webChannelLibrary() + QStringLiteral(R"JS(
(function () {
    if (location.origin !== %2[0])
        return;
    var bridge = null;
    var pending = [];
    document.addEventListener(%3[0], function (event) {
        var message;
        try { message = JSON.parse(event.detail); } catch (e) { return; }
        if (!Array.isArray(message) || typeof message[0] !== 'string')
            return;
        if (bridge)
            bridge.postMessage(message[0], message[1]);
        else
            pending.push(message);
    });
    new QWebChannel(qt.webChannelTransport, function (channel) {
        bridge = channel.objects.%1;
        pending.forEach(function (message) { bridge.postMessage(message[0], message[1]); });
        pending = [];
    });
})();
)JS")
        .arg(kChannelObject, jsonText(QJsonArray{scriptOrigin(allowedOrigin)}), jsonText(QJsonArray{kMessageEvent}));
}

QWebEngineScript documentScript(const QString& name, const QString& source, quint32 world)
{
    QWebEngineScript script;
    script.setName(name);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(world);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(source);
    return script;
}

}  // namespace

UserContentController::UserContentController(QWebEnginePage* page, const QUrl& allowedOrigin)
    : QObject(page)
    , m_page(page)
    , m_allowedOrigin(allowedOrigin)
    , m_channel(new QWebChannel(this))
{
    m_channel->registerObject(kChannelObject, this);
}

UserContentController::~UserContentController()
{
    if (m_page)
        m_page->setWebChannel(nullptr);
}

void UserContentController::add(std::shared_ptr<ScriptMessageHandler> handler, const QString& name)
{
    m_handlers.insert(name, std::move(handler));
    installScript();
}

void UserContentController::removeScriptMessageHandler(const QString& name)
{
    m_handlers.remove(name);
    installScript();
}

bool UserContentController::sameOrigin(const QUrl& a, const QUrl& b)
{
    return UrlOrigin::same(a, b);
}

void UserContentController::postMessage(const QString& name, const QVariant& body)
{
    // Whatever the page claims, the page's own address decides whose message it is.
    if (!m_page || !sameOrigin(m_page->url(), m_allowedOrigin))
        return;
    const auto handler = m_handlers.value(name);
    if (!handler)
        return;
    handler->userContentController(*this, ScriptMessage{name, body, m_page->url()});
}

void UserContentController::installScript()
{
    if (!m_page)
        return;
    QWebEngineScriptCollection& scripts = m_page->scripts();
    for (const QString& name : {kScriptName, kBridgeScriptName}) {
        for (const QWebEngineScript& old : scripts.find(name))
            scripts.remove(old);
    }
    // A page without handlers gets neither the channel nor a script.
    if (m_handlers.isEmpty()) {
        m_page->setWebChannel(nullptr);
        return;
    }
    // The channel's transport lives in a world of the program's own, beside
    // the page's: no page, of the server or of another origin, ever sees it.
    if (m_page->webChannel() != m_channel)
        m_page->setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);
    scripts.insert(documentScript(kBridgeScriptName, bridgeScript(m_allowedOrigin), QWebEngineScript::ApplicationWorld));
    scripts.insert(
        documentScript(kScriptName, handlersScript(m_handlers.keys(), m_allowedOrigin), QWebEngineScript::MainWorld));
}
