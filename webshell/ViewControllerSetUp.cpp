#include "ViewController.h"

#include "NotificationScriptMessageHandler.h"
#include "ExternalLinks.h"
#include "ServerExport.h"
#include "WebDownloads.h"
#include "WebShellPage.h"

#include "Foundation/CustomAlert.h"
#include "Login/LoginManager.h"
#include "Platform/ApplicationTerminator.h"
#include "Platform/URLSession.h"
#include "Session/Global.h"
#include "UI/WebDialogBridge.h"

#include <QTimer>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

const char* const kTag = "CVV";
constexpr std::chrono::seconds kPageTimeout{60};

const QString kNoNetworkMessage =
    QStringLiteral("No Internet Connection. Check the network cables, modem and router.\n\r\n"
                   "Please check your internet connection or try again later.");

void terminate()
{
    ApplicationTerminator::requestTermination();
}

QUrl server()
{
    return WebDialogBridge::serverOf(Global::ServerURL());
}

}  // namespace

QUrl ViewController::pageAddress()
{
    return QUrl(server().toString() + Global::webShellPath());
}

void ViewController::initialize(bool status)
{
    CORVANE_LOG(QStringLiteral("Begin initialize"), LogLevel::Info, kTag);
    if (!ReachabilityMonitor::isOnline(m_reachability->connection())) {
        CorvaneAlert::showWarningMessage(kNoNetworkMessage, QString(), AlertStyle::Critical);
        terminate();
        return;
    }
    Global::GetUserCredentials();
    // The server setting is a host and port; the check asks the address the page comes from.
    if (!Global::isValidURL(server().toString(), URLSession::shared())) {
        CORVANE_LOG(QStringLiteral("Invalid Server URL"), LogLevel::Warning, kTag);
        CorvaneAlert::showServerConnectionErrorMessage(QString(), QString(), AlertStyle::Critical);
        terminate();
        return;
    }
    CORVANE_LOG(QStringLiteral("Valid server URL"), LogLevel::Info, kTag);
    const LoginManager::ConnectionResult connection = LoginManager::shared()->isConnectedtoVell();
    if (connection.connected && !connection.token.isEmpty()) {
        CORVANE_LOG(QStringLiteral("CONNECTED & Token non-empty"), LogLevel::Info, kTag);
        initWKWebView(connection.token, status);
    } else {
        CORVANE_LOG(QStringLiteral("NOT CONNECTED. Token empty"), LogLevel::Info, kTag);
        if (connection.response == Global::ModalResponseStop) {
            CORVANE_LOG(QStringLiteral("User cancelled login screen"), LogLevel::Info, kTag);
            terminate();
        } else if (connection.response == Global::ModalResponseCancel) {
            CORVANE_LOG(QStringLiteral("User cancelled login screen."), LogLevel::Info, kTag);
            CorvaneAlert::showWarningMessage(QString(), QString(), AlertStyle::Critical);
            terminate();
        } else {
            Global::GetUserCredentials();
            if (Global::SAMLToken().isEmpty()) {
                CORVANE_LOG(QStringLiteral("Token empty. Show login screen"), LogLevel::Info, kTag);
                Global::showLoginDialog();
            }
            if (Global::SAMLToken().isEmpty())
                terminate();
            else
                initWKWebView(Global::SAMLToken(), status);
        }
    }
    CORVANE_LOG(QStringLiteral("End initialize"), LogLevel::Info, kTag);
}

void ViewController::initWKWebView(const QString& token, bool status)
{
    CORVANE_LOG(QStringLiteral("Begin initWebView"), LogLevel::Info, kTag);
    const QUrl page = pageAddress();
    CORVANE_LOG(QStringLiteral("Received a session token for ") + WebDialogBridge::loggable(page), LogLevel::Info,
                kTag);
    // Each set-up starts afresh: no cookie or web data of an earlier one is kept.
    delete m_pendingWebView;
    QWebEngineProfile* profile = WebDialogBridge::privateProfile();
    profile->setHttpUserAgent(userAgent);
    QWebEngineSettings* settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    // A PDF is a file to save, as every other file the client hands out.
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    m_export = std::make_unique<ServerExport>(server(), this);
    const auto takenElsewhere = [this](const QUrl& url) { return takeNavigation(url); };
    new WebDownloads(profile, this, [this](const QString& path) { fileDownloadedAtURL(path); }, takenElsewhere);
    // Loaded once the store holds the session, made now so that the store opens.
    auto* view = new QWebEngineView(this);
    view->hide();
    auto* webPage = new WebShellPage(profile, view, takenElsewhere);
    view->setPage(webPage);
    // The view's last child, so that it goes after the page.
    profile->setParent(view);
    m_pendingWebView = view;
    auto* bridge = new WebDialogBridge(webPage, server());
    m_handler->setView(this);
    bridge->userContentController().add(m_handler, NotificationScriptMessageHandler::messageName);
    bridge->userContentController().add(m_handler, NotificationScriptMessageHandler::downloadBlobName);
    bridge->setLoadFailureHandler([this](const WebDialogBridge::LoadFailure& failure) { loadFailed(failure); });
    // A pop-up's page has no handlers: only the main frame of the main web view reaches the shell.
    bridge->setPopupHandler([this](QWebEnginePage* popup) { openPopupWhenInside(popup); },
                            [takenElsewhere](QWebEngineProfile* popupProfile, QObject* parent) {
                                return new WebShellPage(popupProfile, parent, takenElsewhere);
                            });
    // The session goes to the server's host alone, as Secure cookies: none for
    // any other host or a parent domain, none over plain http. The step goes
    // with the view, so it runs only while the view is there.
    bridge->includeCustomCookies(sessionCookieNames, token, [=, this] { completeSetUp(view, bridge, page, status); });
    CORVANE_LOG(QStringLiteral("End initWebView"), LogLevel::Info, kTag);
}

bool ViewController::takeNavigation(const QUrl& url)
{
    if (url.scheme().compare(QLatin1String("cvl"), Qt::CaseInsensitive) == 0)
        return ExternalLinks::isCVLlink(url);
    if (!m_export || !m_export->isExport(url))
        return false;
    QTimer::singleShot(0, this, [this, url] {
        if (m_export)
            m_export->download(url);
    });
    return true;
}

void ViewController::loadFailed(const WebDialogBridge::LoadFailure& failure)
{
    // A navigation the shell or the page stopped, an export taken among them, is no failure to show.
    const bool stopped = failure.kind == WebDialogBridge::LoadFailure::Kind::Stopped;
    CORVANE_LOG(failure.description, stopped ? LogLevel::Info : LogLevel::Warning, "");
    if (stopped)
        return;
    showErrorInWebView(failure.code == 0 ? QString() : QString::number(failure.code), failure.description,
                       failure.url.toString());
}

void ViewController::openPopupWhenInside(QWebEnginePage* page)
{
    auto* shellPage = qobject_cast<WebShellPage*>(page);
    if (!shellPage) {
        showPopup(page);
        return;
    }
    // A window the pop-up opens in turn is decided as the first was, and takes its place when shown.
    connect(shellPage, &QWebEnginePage::newWindowRequested, this,
            [this, shellPage](QWebEngineNewWindowRequest& request) {
                if (!m_webView)
                    return;
                const auto takenElsewhere = [this](const QUrl& url) { return takeNavigation(url); };
                // The main web view's until shown, as the first: its pages go before the profile.
                auto* next = new WebShellPage(shellPage->profile(), m_webView, takenElsewhere);
                request.openIn(next);
                openPopupWhenInside(next);
            });
    shellPage->setFirstNavigationHandler([this, guard = QPointer<QWebEnginePage>(page)](const QUrl& url) {
        if (ExternalLinks::openOutside(url) || !WebShellPage::isShownInside(url)) {
            // Nothing of it is shown; it goes once its navigation has been refused.
            guard->deleteLater();
            return true;
        }
        QTimer::singleShot(0, this, [this, guard] {
            if (guard)
                showPopup(guard);
        });
        return false;
    });
}

void ViewController::completeSetUp(QWebEngineView* view, WebDialogBridge* bridge, const QUrl& page, bool status)
{
    releaseWebViews();
    m_pendingWebView = nullptr;
    m_webView = view;
    m_bridge = bridge;
    m_showsErrorPage = false;
    view->setGeometry(rect());
    view->lower();
    view->show();
    windowDidResize();
    if (!status)
        return;
    // The guard holds until the new page has loaded: what the page before it still posts is not taken again.
    connect(view, &QWebEngineView::loadFinished, this, [this] { m_runOnce = false; }, Qt::SingleShotConnection);
    bridge->load(page, kPageTimeout);
}

void ViewController::releaseWebViews()
{
    delete m_popupWebView;
    setPopupShown(false);
    m_bridge = nullptr;
    if (!m_webView)
        return;
    // It may be the page whose message asked for this set-up; it goes once that call has returned.
    m_webView->hide();
    m_webView->deleteLater();
    m_webView = nullptr;
}
