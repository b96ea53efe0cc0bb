/*
 * Prepares a server dialog for the windows that show one. A caller first turns its address into a
 * request, which also puts the session token into the shared profile, then builds the view and
 * bridge and loads the request itself.
 */
#include "Application/DialogWebView.h"

#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Session/Global.h"

#include <QLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

namespace DialogWebView {

std::optional<QUrl> signedInRequest(const QString& address, const QString& serverName, const QString& token,
                                    const char* tag)
{
    // An empty address gives none without a log line; only a malformed one is logged.
    if (address.isEmpty())
        return std::nullopt;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) {
        CORVANE_LOG(QStringLiteral("The dialog address is no URL: ") + WebDialogBridge::loggable(url), LogLevel::Error,
                    tag);
        return std::nullopt;
    }
    // The cookie's server comes from `serverName`, not from the URL, and is set before the caller
    // gets the URL to load.
    WebDialogBridge::setSessionToken(WebDialogBridge::sharedProfile(), WebDialogBridge::serverOf(serverName), token);
    return url;
}

Parts create(QWidget& window, const QString& serverName)
{
    auto* view = new QWebEngineView(&window);
    // The page is a child of the view, and the view of the window, so deleting the view takes its
    // page along.
    auto* page = new QWebEnginePage(WebDialogBridge::sharedProfile(), view);
    view->setPage(page);
    // The window must already have a layout: it is used here without a check.
    window.layout()->addWidget(view);
    auto* bridge = new WebDialogBridge(page, WebDialogBridge::serverOf(serverName));
    // The dialog acts on the addresses its page goes to: no page of another
    // origin is shown where it could go to one.
    bridge->keepMainFrameOnServer();
    return {view, bridge};
}

void showLoadingError(const WebDialogBridge::LoadFailure& failure)
{
    CorvaneAlert::showAlert(failure.description + QStringLiteral("\r\n\r\nPlease check your server settings and try again"),
                            {Constants::OKButtonCaption()}, AlertStyle::Critical, Constants::CorvaneTitle(),
                            AlertAction::FirstButton);
}

}  // namespace DialogWebView
