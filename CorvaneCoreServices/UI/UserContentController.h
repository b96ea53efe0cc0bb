#pragma once

#include "UI/NotificationMessageHandler.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

class QWebChannel;
class QWebEnginePage;

// Gives the pages of a web view the script-message handlers they know from
// other browsers: a script injected into the main frame of every page of the
// allowed origin defines window.webkit.messageHandlers.<name>.postMessage(body),
// and each message reaches the handler registered under that name over a web
// channel. The channel lives in a script world of the program's own, so no
// page sees it; only pages of the allowed origin pass messages on to it, and
// the messages of any other page are dropped all the same. Sub-frames get
// neither the handlers nor the channel, and a page gets neither while no
// handler is registered. Registered handlers live as long as the controller.
// Made by WebDialogBridge, which programs use.
class UserContentController : public QObject {
    Q_OBJECT
public:
    UserContentController(QWebEnginePage* page, const QUrl& allowedOrigin);
    ~UserContentController() override;

    void add(std::shared_ptr<ScriptMessageHandler> handler, const QString& name);
    void removeScriptMessageHandler(const QString& name);

    QUrl allowedOrigin() const { return m_allowedOrigin; }
    static bool sameOrigin(const QUrl& a, const QUrl& b);

    // Called by the page's script through the web channel.
    Q_INVOKABLE void postMessage(const QString& name, const QVariant& body);

private:
    void installScript();

    QPointer<QWebEnginePage> m_page;
    QUrl m_allowedOrigin;
    QWebChannel* m_channel = nullptr;
    QMap<QString, std::shared_ptr<ScriptMessageHandler>> m_handlers;
};
