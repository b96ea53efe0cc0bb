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
const QString kChannelObject = QStringLiteral("corvaneScriptMessages");

QString webChannelLibrary()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Messages posted before the channel is up wait in order and go out once it is.
QString handlersScript(const QStringList& names)
{
    const QString list = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact));
    return webChannelLibrary() + QStringLiteral(R"JS(
(function () {
    var bridge = null;
    var pending = [];
    function send(name, body) {
        if (body === undefined)
            body = null;
        if (bridge)
            bridge.postMessage(name, body);
        else
            pending.push([name, body]);
    }
    var handlers = {};
    %1.forEach(function (name) {
        handlers[name] = { postMessage: function (body) { send(name, body); } };
    });
    window.webkit = window.webkit || {};
    window.webkit.messageHandlers = handlers;
    new QWebChannel(qt.webChannelTransport, function (channel) {
        bridge = channel.objects.%2;
        pending.forEach(function (message) { bridge.postMessage(message[0], message[1]); });
        pending = [];
    });
})();
)JS")
        .arg(list, kChannelObject);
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
    for (const QWebEngineScript& old : scripts.find(kScriptName))
        scripts.remove(old);
    // A page without handlers gets neither the channel nor a script.
    if (m_handlers.isEmpty()) {
        m_page->setWebChannel(nullptr);
        return;
    }
    if (m_page->webChannel() != m_channel)
        m_page->setWebChannel(m_channel, QWebEngineScript::MainWorld);
    QWebEngineScript script;
    script.setName(kScriptName);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(handlersScript(m_handlers.keys()));
    scripts.insert(script);
}
