#include "UI/WebDialogBridge.h"

#include "Platform/BrowserLauncher.h"
#include "Session/Global.h"

#include <QAction>
#include <QSet>
#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include <utility>

namespace {

const char* const kTag = "UI:WEB";

QUrl originOf(const QUrl& server)
{
    return server.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// No domain makes it a cookie of the server's host alone, none of its sub-domains.
QNetworkCookie sessionCookie(const QString& name, const QString& token)
{
    QNetworkCookie cookie(name.toUtf8(), token.toUtf8());
    cookie.setPath(QStringLiteral("/"));
    cookie.setSecure(true);
    return cookie;
}

// The engine's code for a request that an interceptor blocked.
constexpr int kBlockedByInterceptor = -20;

bool isUrlLoadingError(QWebEngineLoadingInfo::ErrorDomain domain)
{
    switch (domain) {
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
    case QWebEngineLoadingInfo::CertificateErrorDomain:
    case QWebEngineLoadingInfo::DnsErrorDomain:
    case QWebEngineLoadingInfo::HttpErrorDomain:
        return true;
    default:
        return false;
    }
}

// Hands every request of the page to the bridge before it leaves, on the main thread.
class RequestGate : public QWebEngineUrlRequestInterceptor {
public:
    RequestGate(std::function<void(QWebEngineUrlRequestInfo&)> check, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent)
        , m_check(std::move(check))
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override { m_check(info); }

private:
    std::function<void(QWebEngineUrlRequestInfo&)> m_check;
};

// The steps of the main frame that no page picks the address of: the
// program's loads, and the page's reload and history.
bool choosesNoAddress(QWebEngineUrlRequestInfo::NavigationType type)
{
    switch (type) {
    case QWebEngineUrlRequestInfo::NavigationTypeTyped:
    case QWebEngineUrlRequestInfo::NavigationTypeReload:
    case QWebEngineUrlRequestInfo::NavigationTypeBackForward:
        return true;
    default:
        return false;
    }
}

}  // namespace

WebDialogBridge::WebDialogBridge(QWebEnginePage* page, const QUrl& server)
    : QObject(page)
    , m_page(page)
    , m_server(originOf(server))
    , m_userContent(new UserContentController(page, m_server))
{
    for (const QWebEnginePage::WebAction action : {QWebEnginePage::InspectElement, QWebEnginePage::ViewSource}) {
        page->action(action)->setVisible(false);
        page->action(action)->setEnabled(false);
    }
    m_loadTimer.setSingleShot(true);
    connect(&m_loadTimer, &QTimer::timeout, this, &WebDialogBridge::timedOut);
    m_settling.setSingleShot(true);
    connect(&m_settling, &QTimer::timeout, this, [this] { m_returnsInARow = 0; });
    connect(page, &QWebEnginePage::navigationRequested, this, &WebDialogBridge::navigationRequested);
    connect(page, &QWebEnginePage::urlChanged, this, &WebDialogBridge::addressChanged);
    connect(page, &QWebEnginePage::loadingChanged, this, &WebDialogBridge::loadingChanged);
    connect(page, &QWebEnginePage::newWindowRequested, this, &WebDialogBridge::openPopup);
}

WebDialogBridge::~WebDialogBridge() = default;

QWebEngineProfile* WebDialogBridge::sharedProfile()
{
    // The engine's own default profile is off the record and lives as long as
    // the engine, so no page can outlive it.
    return QWebEngineProfile::defaultProfile();
}

QWebEngineProfile* WebDialogBridge::privateProfile()
{
    // A profile without a storage name is off the record.
    return new QWebEngineProfile;
}

QUrl WebDialogBridge::serverOf(const QString& serverName)
{
    return QUrl(QStringLiteral("https://") + serverName);
}

QString WebDialogBridge::loggable(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

QWebEnginePage* WebDialogBridge::page() const
{
    return m_page;
}

bool WebDialogBridge::isServerAddress(const QUrl& url) const
{
    return UserContentController::sameOrigin(url, m_server);
}

void WebDialogBridge::setSessionToken(const QString& token)
{
    if (m_page)
        setSessionToken(m_page->profile(), m_server, token);
}

void WebDialogBridge::setSessionToken(QWebEngineProfile* profile, const QUrl& server, const QString& token)
{
    const QNetworkCookie cookie = sessionCookie(sessionCookieName, token);
    QWebEngineCookieStore* store = profile->cookieStore();
    if (token.isEmpty())
        store->deleteCookie(cookie, originOf(server));
    else
        store->setCookie(cookie, originOf(server));
}

void WebDialogBridge::includeCustomCookies(const QStringList& names, const QString& token,
                                           std::function<void()> whenStored)
{
    if (!m_page)
        return;
    const auto set = [page = m_page, server = m_server, names, token, whenStored = std::move(whenStored)] {
        includeCustomCookies(page->profile(), server, names, token, whenStored);
    };
    if (!m_page->url().isEmpty()) {
        set();
        return;
    }
    connect(m_page, &QWebEnginePage::loadFinished, this, set, Qt::SingleShotConnection);
    m_page->setUrl(QUrl(QStringLiteral("about:blank")));
}

void WebDialogBridge::includeCustomCookies(QWebEngineProfile* profile, const QUrl& server,
                                           const QStringList& names, const QString& token,
                                           std::function<void()> whenStored, std::chrono::milliseconds patience)
{
    if (names.isEmpty()) {
        whenStored();
        return;
    }
    QWebEngineCookieStore* store = profile->cookieStore();
    // Lives with the store; ends with the first of confirmation and patience.
    auto* wait = new QTimer(store);
    wait->setSingleShot(true);
    auto pending = std::make_shared<QSet<QByteArray>>();
    for (const QString& name : names)
        pending->insert(name.toUtf8());
    const QString host = originOf(server).host();
    auto callback = std::make_shared<std::function<void()>>(std::move(whenStored));
    const auto finish = [wait, callback](bool confirmed) {
        if (!*callback)
            return;
        if (!confirmed)
            CORVANE_LOG(QStringLiteral("The cookie store did not confirm the session in time; going on"),
                        LogLevel::Warning, kTag);
        const std::function<void()> call = std::exchange(*callback, {});
        wait->deleteLater();
        call();
    };
    connect(wait, &QTimer::timeout, wait, [finish] { finish(false); });
    connect(store, &QWebEngineCookieStore::cookieAdded, wait, [=](const QNetworkCookie& cookie) {
        if (cookie.domain() == host && cookie.value() == token.toUtf8() && pending->remove(cookie.name()) &&
            pending->isEmpty())
            finish(true);
    });
    wait->start(patience);
    for (const QString& name : names)
        store->setCookie(sessionCookie(name, token), originOf(server));
}

void WebDialogBridge::setResultAddressHandler(std::function<void(const QUrl&)> handler)
{
    m_resultAddressHandler = std::move(handler);
}

void WebDialogBridge::keepMainFrameOnServer()
{
    m_keepsMainFrameOnServer = true;
    if (m_interceptor || !m_page)
        return;
    // The page's history keeps the addresses of refused steps.
    for (const QWebEnginePage::WebAction action : {QWebEnginePage::Back, QWebEnginePage::Forward})
        m_page->action(action)->setVisible(false);
    m_interceptor = new RequestGate([this](QWebEngineUrlRequestInfo& info) { intercept(info); }, this);
    m_page->setUrlRequestInterceptor(m_interceptor);
}

void WebDialogBridge::setLoadFailureHandler(std::function<void(const LoadFailure&)> handler)
{
    m_loadFailureHandler = std::move(handler);
}

void WebDialogBridge::setPopupHandler(std::function<void(QWebEnginePage*)> handler, PageFactory makePage)
{
    m_popupHandler = std::move(handler);
    m_makePopupPage = std::move(makePage);
}

void WebDialogBridge::load(const QUrl& url, std::chrono::milliseconds timeout)
{
    if (!m_page)
        return;
    m_stoppedForTimeout = false;
    m_returnsInARow = 0;
    m_settling.stop();
    m_loadTimer.start(timeout);
    m_page->load(url);
}

void WebDialogBridge::navigationRequested(QWebEngineNavigationRequest& request)
{
    if (!request.isMainFrame())
        return;
    using Type = QWebEngineNavigationRequest::NavigationType;
    const Type type = request.navigationType();
    // No page can ask for a typed navigation: only the program loads that way.
    if (m_keepsMainFrameOnServer && type != Type::TypedNavigation && !isServerAddress(request.url())) {
        refuse(request);
        return;
    }
    if (type == Type::BackForwardNavigation && m_refusedAddresses.contains(request.url())) {
        request.reject();
        CORVANE_LOG(QStringLiteral("A step in the history to a refused address is refused: ") + loggable(request.url()),
                    LogLevel::Warning, kTag);
        return;
    }
    // A return to the very address the page showed commits no new address.
    if (m_returning && m_navigation == Origin::Return && navigationCommitted())
        returned(m_page->url());
    // The return's own load leaves the refused address known until its error page is gone.
    if (type != Type::TypedNavigation || !m_returning)
        m_refused.clear();
    std::optional<Origin> origin;
    if (type == Type::TypedNavigation)
        origin = m_returning ? Origin::Return : Origin::OwnLoad;
    // Before its page has committed, a redirect is the server's, and goes on
    // with the navigation it redirects, from where that came; after, the page
    // itself went on before it had loaded.
    else if (type != Type::RedirectNavigation || !m_navigation || navigationCommitted())
        origin = m_showsLoadedPage ? Origin::LoadedPage : Origin::OtherPage;
    if (origin) {
        m_navigation = origin;
        m_navigationStart = historyMark();
    }
}

bool WebDialogBridge::navigationCommitted() const
{
    return historyMark() != m_navigationStart;
}

WebDialogBridge::HistoryMark WebDialogBridge::historyMark() const
{
    if (!m_page)
        return {};
    const QWebEngineHistory* history = m_page->history();
    // Each commit gives the current entry a new time, even one that replaces an entry of the same address.
    return {history->currentItemIndex(), history->count(), history->currentItem().lastVisited()};
}

void WebDialogBridge::refuse(QWebEngineNavigationRequest& request)
{
    const QUrl url = request.url();
    request.reject();
    if (BrowserLauncher::isWebAddress(url)) {
        CORVANE_LOG(QStringLiteral("An address of another origin opens in the browser: ") + loggable(url),
                    LogLevel::Info, kTag);
        BrowserLauncher::open(url);
    } else {
        CORVANE_LOG(QStringLiteral("An address of another origin is not followed: ") + loggable(url),
                    LogLevel::Warning, kTag);
    }
}

void WebDialogBridge::intercept(QWebEngineUrlRequestInfo& info)
{
    const QUrl url = info.requestUrl();
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeSubFrame) {
        if (!isServerAddress(url)) {
            info.block(true);
            CORVANE_LOG(QStringLiteral("A frame of another origin is not loaded: ") + loggable(url), LogLevel::Warning,
                        kTag);
        }
        return;
    }
    if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
        return;
    // The program's own steps (its loads and the server's redirects of them,
    // reloads, steps in the history) come without an initiator, and so does
    // the step of a page of no origin (a sandboxed frame, say), at any time:
    // the kind of step tells them apart.
    const QUrl initiator = info.initiator();
    if (isServerAddress(initiator) || (initiator.isEmpty() && choosesNoAddress(info.navigationType())))
        return;
    info.block(true);
    m_refused = url;
    m_refusedAddresses.insert(url);
    CORVANE_LOG(QStringLiteral("A step of the main frame that another origin started is refused: ") + loggable(url),
                LogLevel::Warning, kTag);
}

void WebDialogBridge::remember(const QUrl& url)
{
    if (!isServerAddress(url))
        return;
    m_shownPage = url;
    m_shownPageWasLoaded = m_showsLoadedPage;
}

void WebDialogBridge::returnToShownPage()
{
    if (m_returnPending || m_shownPage.isEmpty() || m_returnsInARow > mostReturnsInARow)
        return;
    m_settling.stop();
    if (++m_returnsInARow > mostReturnsInARow) {
        CORVANE_LOG(QStringLiteral("The page of the server keeps leaving the window: ") + loggable(m_shownPage),
                    LogLevel::Error, kTag);
        m_loadTimer.stop();
        m_navigation.reset();
        report({LoadFailure::Kind::UrlLoadingError, tr("The page of the server keeps leaving the window."),
                m_shownPage});
        return;
    }
    m_returnPending = true;
    QTimer::singleShot(0, this, [this] {
        m_returnPending = false;
        if (!m_page)
            return;
        CORVANE_LOG(QStringLiteral("The window goes back to the page of the server it showed: ") + loggable(m_shownPage),
                    LogLevel::Info, kTag);
        m_returning = true;
        m_page->load(m_shownPage);
    });
}

void WebDialogBridge::returned(const QUrl& url)
{
    m_returning = false;
    m_showsLoadedPage = m_shownPageWasLoaded && isServerAddress(url);
    m_settling.start(returnSettlingTime);
}

void WebDialogBridge::addressChanged(const QUrl& url)
{
    if (!url.isEmpty() && url == m_refused) {
        CORVANE_LOG(QStringLiteral("An address that another origin sent the window to is no result: ") + loggable(url),
                    LogLevel::Warning, kTag);
        returnToShownPage();
        return;
    }
    if (m_keepsMainFrameOnServer && !url.isEmpty() && !isServerAddress(url) && !m_shownPage.isEmpty()) {
        CORVANE_LOG(QStringLiteral("The window left the server for ") + loggable(url), LogLevel::Warning, kTag);
        returnToShownPage();
        return;
    }
    // Without a navigation under way the page changed its own address in place.
    // The end of the load that left the server may come after the return began.
    const Origin origin = m_returning ? Origin::Return
                                      : m_navigation.value_or(m_showsLoadedPage ? Origin::LoadedPage : Origin::OtherPage);
    if (origin == Origin::Return)
        returned(url);
    else if (origin == Origin::OwnLoad)
        m_showsLoadedPage = !url.isEmpty() && isServerAddress(url);
    else if (m_navigation)
        m_showsLoadedPage = false;
    remember(url);
    if (!m_resultAddressHandler || url.isEmpty() || origin == Origin::OwnLoad || origin == Origin::Return)
        return;
    if (!isServerAddress(url)) {
        CORVANE_LOG(QStringLiteral("An address of another origin is no result: ") + loggable(url), LogLevel::Warning,
                    kTag);
        return;
    }
    if (origin != Origin::LoadedPage) {
        CORVANE_LOG(QStringLiteral("An address that the loaded page did not go to is no result: ") + loggable(url),
                    LogLevel::Warning, kTag);
        return;
    }
    m_resultAddressHandler(url);
}

void WebDialogBridge::loadingChanged(const QWebEngineLoadingInfo& info)
{
    // The error page of a refused step, and the load of the page that the step
    // cut short, are no failures of the window's page, which it goes back to.
    // The end of the refused step may come once the return has begun, under
    // the return's address: its code tells it apart from a failure of the return.
    const bool ended = info.status() == QWebEngineLoadingInfo::LoadStoppedStatus ||
                       info.status() == QWebEngineLoadingInfo::LoadFailedStatus;
    const bool cutShort = info.status() == QWebEngineLoadingInfo::LoadStoppedStatus && !m_returning;
    const bool refusedHere = info.errorCode() == kBlockedByInterceptor;
    if (ended && !m_refused.isEmpty() && (info.url() == m_refused || cutShort || refusedHere)) {
        m_navigation.reset();
        // A second return would cut the first one short.
        if (!m_returning)
            returnToShownPage();
        return;
    }
    // A page that loaded is no failure, whatever its HTTP status.
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        m_loadTimer.stop();
        // A return to the very address the page showed commits no new
        // address; the end of the load it cut short may come first.
        if (m_returning && info.url() == m_shownPage)
            returned(info.url());
        m_navigation.reset();
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        // A page's step off the server, refused here or by the engine (an
        // address of a scheme it does not show): the page stays as it was.
        if (m_keepsMainFrameOnServer && !isServerAddress(info.url()))
            return;
        m_loadTimer.stop();
        m_navigation.reset();
        if (std::exchange(m_stoppedForTimeout, false))
            return;
        report({LoadFailure::Kind::Stopped, info.errorString(), info.url(), info.errorCode()});
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        m_loadTimer.stop();
        m_navigation.reset();
        m_stoppedForTimeout = false;
        report({isUrlLoadingError(info.errorDomain()) ? LoadFailure::Kind::UrlLoadingError
                                                      : LoadFailure::Kind::OtherError,
                info.errorString(), info.url(), info.errorCode()});
        return;
    }
}

void WebDialogBridge::timedOut()
{
    if (!m_page)
        return;
    const QUrl url = m_page->requestedUrl();
    m_stoppedForTimeout = true;
    m_page->triggerAction(QWebEnginePage::Stop);
    report({LoadFailure::Kind::UrlLoadingError, tr("The request timed out."), url});
}

void WebDialogBridge::report(const LoadFailure& failure)
{
    if (m_loadFailureHandler)
        m_loadFailureHandler(failure);
}

void WebDialogBridge::openPopup(QWebEngineNewWindowRequest& request)
{
    if (!m_popupHandler || !m_page) {
        CORVANE_LOG(QStringLiteral("Pop-up not opened: ") + loggable(request.requestedUrl()), LogLevel::Info, kTag);
        return;
    }
    QWebEnginePage* popup = m_makePopupPage ? m_makePopupPage(m_page->profile(), m_page->parent())
                                            : new QWebEnginePage(m_page->profile(), m_page->parent());
    request.openIn(popup);
    m_popupHandler(popup);
}
