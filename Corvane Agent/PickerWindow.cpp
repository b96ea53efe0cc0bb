/*
 * Runs a server page in a window and turns the addresses it goes to into calls on the subclass.
 * initialize reads the session, builds the view and its bridge, and loads the page once the
 * session cookie is stored; answers then reach observeValue, while a failed load stops the
 * watching and dismisses the window. Dismissing either ends the event loop of runModal or closes
 * the widget, depending on m_modalWindow. A count of running handlers lets an owner postpone work
 * until the last of them has returned.
 */
#include "PickerWindow.h"

#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Platform/URLSession.h"
#include "Session/Global.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

PickerWindow::PickerWindow(QString logTag, QString failureAdvice)
    : corvaneRestApi(URLSession::shared())
    , m_logTag(std::move(logTag))
    , m_failureAdvice(std::move(failureAdvice))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    resize(900, 640);
}

PickerWindow::~PickerWindow()
{
    stopWatchingPage();
    if (m_modalLoop)
        m_modalLoop->exit(ModalResponseStop);
    // The page goes while the window, which its handlers use, is still whole.
    delete m_webView;
}

PickerWindow::InUse::InUse(PickerWindow& window) : m_window(window)
{
    ++m_window.m_inUse;
}

PickerWindow::InUse::~InUse()
{
    // Handlers can nest, so only the outermost one runs the postponed function. It is moved out
    // first: the member is already empty when the function starts and is not touched afterwards.
    if (--m_window.m_inUse == 0 && m_window.m_whenNotInUse)
        std::exchange(m_window.m_whenNotInUse, {})();
}

void PickerWindow::whenNotInUse(std::function<void()> then)
{
    // One function is kept at most; a later one given while handlers run replaces the earlier.
    if (m_inUse == 0)
        then();
    else
        m_whenNotInUse = std::move(then);
}

void PickerWindow::showWindow()
{
    // Qt applies a changed modality only when a window is shown anew, so the hide makes the
    // modality set in runModal take effect on a window already visible.
    hide();
    show();
    raise();
    activateWindow();
}

int PickerWindow::runModal()
{
    // The loop lives on this stack frame, so m_modalLoop may be used only until exec returns and
    // is cleared right after.
    QEventLoop loop;
    m_modalLoop = &loop;
    setWindowModality(Qt::ApplicationModal);
    showWindow();
    const int response = loop.exec();
    m_modalLoop = nullptr;
    return response;
}

bool PickerWindow::initialize()
{
    SERVER_NAME = Global::getServerName();
    BASE_URL = QStringLiteral("https://") + SERVER_NAME + QStringLiteral("/dialogs/file-picker/");
    m_token = Global::SAMLToken();
    if (m_token.isEmpty())
        return false;
    m_serverName = corvaneRestApi.ServerName();
    // Without a usable address no view is created, yet the result is still true: true means that
    // there was a token, not that a page is loading.
    if (const std::optional<QUrl> request = getURL())
        startPicker(*request);
    activate();
    return true;
}

std::optional<QUrl> PickerWindow::getURL() const
{
    // Strict parsing refuses a malformed address instead of repairing it, and an empty server name
    // is caught by the empty host.
    const QUrl url(getInputQueryParameters(BASE_URL + QStringLiteral("index.html")), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    CORVANE_LOG(QStringLiteral("URL - ") + WebDialogBridge::loggable(url), LogLevel::Debug, m_logTag);
    return url;
}

void PickerWindow::startPicker(const QUrl& address)
{
    m_webView = new QWebEngineView(this);
    auto* page = new QWebEnginePage(WebDialogBridge::sharedProfile(), m_webView);
    m_webView->setPage(page);
    layout()->addWidget(m_webView);
    m_bridge = new WebDialogBridge(page, WebDialogBridge::serverOf(SERVER_NAME));
    // The window acts on the addresses its page goes to: no page of another
    // origin is shown where it could go to one.
    m_bridge->keepMainFrameOnServer();
    m_bridge->setResultAddressHandler([this](const QUrl& url) {
        const InUse running(*this);
        observeValue(url);
    });
    m_bridge->setLoadFailureHandler([this](const WebDialogBridge::LoadFailure& failure) {
        const InUse running(*this);
        didFailProvisionalNavigation(failure);
    });
    // Set before the cookie is requested because the callback tests it. If the watching has
    // stopped by the time the cookie is stored, the page is not loaded.
    m_isObserving = true;
    m_bridge->includeCustomCookies({WebDialogBridge::sessionCookieName}, m_token, [this, address] {
        if (m_isObserving)
            m_bridge->load(address);
    });
}

void PickerWindow::stopWatchingPage()
{
    // Makes repeated calls harmless and covers a window whose picker never started, where the
    // bridge and the view are still null.
    if (!m_isObserving)
        return;
    m_isObserving = false;
    m_bridge->setResultAddressHandler({});
    m_bridge->setLoadFailureHandler({});
    m_webView->stop();
}

void PickerWindow::didFailProvisionalNavigation(const WebDialogBridge::LoadFailure& failure)
{
    CORVANE_LOG(QStringLiteral("Error : ") + failure.description, LogLevel::Debug, m_logTag);
    CORVANE_LOG(QStringLiteral("***Navigation : ") + WebDialogBridge::loggable(failure.url), LogLevel::Debug,
                m_logTag);
    // The handlers go first, so the page can report nothing more while the alert is up. Failures
    // of another kind than UrlLoadingError dismiss the window without an alert.
    stopWatchingPage();
    if (failure.kind == WebDialogBridge::LoadFailure::Kind::UrlLoadingError)
        CorvaneAlert::showAlert(failure.description + m_failureAdvice, {Constants::OKButtonCaption()},
                                AlertStyle::Critical, Constants::CorvaneTitle(), AlertAction::FirstButton);
    dismiss(false);
}

void PickerWindow::dismiss(bool cancel)
{
    if (m_modalWindow) {
        closeModalWindow(cancel);
        return;
    }
    close();
}

void PickerWindow::closeModalWindow(bool cancel)
{
    // The flag that dismiss tests is set by the opener and is separate from the loop: with the
    // flag set but no run going, nothing happens here and the window stays open.
    if (m_modalLoop)
        m_modalLoop->exit(cancel ? ModalResponseCancel : ModalResponseStop);
}

void PickerWindow::activate()
{
    raise();
    activateWindow();
}

void PickerWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // This runs at every show, but viewDidAppear only after the first, since showWindow hides and
    // shows the window each time. The timer is bound to the window and lapses if the window goes
    // first.
    viewWillAppear();
    // After the window is up: what appears may run a panel of its own.
    if (!std::exchange(m_appeared, true))
        QTimer::singleShot(0, this, [this] {
            const InUse running(*this);
            viewDidAppear();
        });
}

void PickerWindow::closeEvent(QCloseEvent* event)
{
    if (m_modalWindow) {
        // The opener closes the window once its modal run is over.
        event->ignore();
        closeModalWindow(false);
        return;
    }
    // m_closed is set before closeWindow is called, so a further close, even from inside that
    // routine, does not run it twice.
    QWidget::closeEvent(event);
    if (!std::exchange(m_closed, true))
        closeWindow();
}

void PickerWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape dismisses the window; no other key is passed on.
    if (event->key() == Qt::Key_Escape)
        dismiss(false);
}
