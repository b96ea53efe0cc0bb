/*
 * Lays out the shell's main web view and its pop-up and switches between them. showPopup() and
 * closeCurrentView() both go through setPopupShown(), which sets the menu entry, the Escape
 * filter, the banner and the button, then has windowDidResize() share out the area from the state
 * of m_popupWebView; that pointer therefore has to be right before the call. viewDidLoad()
 * computes the band height and registers the refresh observer, viewWillAppear() starts the network
 * monitor, and windowShouldClose() undoes both registrations before it asks the program to end.
 */
#include "ViewController.h"

#include "AppDelegate.h"
#include "NotificationScriptMessageHandler.h"
#include "ServerExport.h"

#include "Foundation/Constants.h"
#include "Platform/ApplicationTerminator.h"
#include "Platform/ComputerName.h"
#include "Platform/FileViewer.h"
#include "Platform/ProcessRunner.h"
#include "Foundation/CustomAlert.h"
#include "Session/Global.h"
#include "UI/WebDialogBridge.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

const char* const kTag = "CVV";
constexpr int kCloseButtonHeight = 30;

}  // namespace

ViewController::ViewController(std::unique_ptr<ReachabilityMonitor> reachability, QWidget* parent)
    : QWidget(parent)
    , m_reachability(std::move(reachability))
    , m_bannerImageView(new QLabel(Constants::CorvaneTitle(), this))
    , m_closeButton(new QPushButton(this))
    , m_handler(std::make_shared<NotificationScriptMessageHandler>())
{
    m_closeButton->setFixedHeight(kCloseButtonHeight);
    m_bannerImageView->setObjectName(QStringLiteral("banner"));
    m_bannerImageView->setStyleSheet(QStringLiteral("QLabel#banner { font-weight: 600; padding: 0 12px; }"));
    connect(m_closeButton, &QPushButton::clicked, this, &ViewController::closeCurrentView);
}

ViewController::~ViewController()
{
    Global::RemoveFromDock();
    // The observer's callback holds `this`, so it must not outlive the view. The token is zero
    // when windowShouldClose() has already removed it.
    if (m_refreshObserver)
        NotificationCenter::defaultCenter().removeObserver(m_refreshObserver);
    // Pages go before the profile they were made with, which the main web view holds as its last child.
    delete m_popupWebView;
    delete m_webView;
    delete m_pendingWebView;
}

void ViewController::viewDidLoad()
{
    CORVANE_LOG(QStringLiteral("Begin viewDidLoad"), LogLevel::Info, kTag);
    // With the button's fixed height of 30 this makes a band of 39 pixels.
    m_toolBarGapSize = 1.3 * m_closeButton->height();
    m_closeButton->hide();
    m_bannerImageView->hide();
    m_closeButton->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 15px; background: #007aff; "
                                                "color: white; padding: 0 16px; }"));
    m_closeButton->setText(Constants::CloseButtonCaption());
    m_closeButton->setToolTip(Constants::closeCurrentView());
    initialize(true);
    m_refreshObserver = NotificationCenter::defaultCenter().addObserver(
        AppDelegate::refreshPageNotification, [this](const QVariantMap& userInfo) { refreshView(userInfo); });
    appendMachineNamewithProcessorArch();
    CORVANE_LOG(QStringLiteral("End viewDidLoad"), LogLevel::Info, kTag);
}

void ViewController::viewWillAppear()
{
    setTitle();
    // The frame's size less the view's is what surrounds the view, and that is kept: a frame of
    // 1220x830 around a view of 1200x800 adds 20x30 and becomes 1220x800.
    if (QWidget* frame = window(); frame != this)
        frame->resize(frame->size() - size() + QSize(initialWebViewWidth, initialWebViewHeight));
    activate();
    Global::KeepInDock();
    // Connected before the monitor starts, so that a change reported during the start is not lost.
    connect(m_reachability.get(), &ReachabilityMonitor::reachabilityChanged, this,
            &ViewController::networkStateChanged);
    if (!m_reachability->startNotifier())
        CORVANE_LOG(QStringLiteral("Could not start reachability notifier"), LogLevel::Warning, "");
}

void ViewController::setTitle()
{
    if (QWidget* frame = window(); frame != this)
        frame->setWindowTitle(QStringLiteral("Corvane Vell [") + Global::ServerURL() + QStringLiteral("]"));
}

void ViewController::activate()
{
    window()->show();
    window()->raise();
    window()->activateWindow();
}

void ViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    windowDidResize();
}

void ViewController::windowDidResize()
{
    const int band = qRound(m_toolBarGapSize);
    if (m_webView)
        m_webView->resize(width(), height());
    // Centred in the band, 8 pixels from the right edge: (39 - 30) / 2 gives a top of 4. The
    // banner's 16 is that margin plus a gap of 8 before the button.
    m_closeButton->move(width() - m_closeButton->width() - 8, (band - m_closeButton->height()) / 2);
    m_bannerImageView->setGeometry(0, 0, width() - m_closeButton->width() - 16, band);
    if (!m_popupWebView)
        return;
    if (m_webView && !m_webView->isHidden())
        m_webView->resize(width(), height() - band);
    m_popupWebView->resize(width(), height() - band);
}

void ViewController::showPopup(QWebEnginePage* page)
{
    // One pop-up at a time: a new one takes the place of the one shown.
    closeCurrentView();
    const int band = qRound(m_toolBarGapSize);
    if (m_webView)
        m_webView->hide();
    m_popupWebView = new QWebEngineView(this);
    // setPage() does not take ownership; as the view's child, the page is deleted together with
    // the pop-up.
    page->setParent(m_popupWebView);
    m_popupWebView->setPage(page);
    m_popupWebView->setGeometry(0, band, width(), height() - band);
    m_popupWebView->show();
    // The page closing its own window (window.close()) ends the pop-up.
    connect(page, &QWebEnginePage::windowCloseRequested, this, [this, page] {
        // A closed pop-up lives on until its deferred deletion, so its page can still send this
        // signal; the comparison keeps it from closing a newer pop-up.
        if (m_popupWebView && m_popupWebView->page() == page)
            closeCurrentView();
    });
    setPopupShown(true);
}

bool ViewController::eventFilter(QObject* watched, QEvent* event)
{
    const auto* widget = qobject_cast<QWidget*>(watched);
    // The filter sits on the application and sees other windows' keys too. isAncestorOf() accepts
    // just widgets inside this view and in the same window, so a dialog keeps its own Escape. The
    // event type is tested before the cast, which is valid for key events alone.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && widget &&
        isAncestorOf(widget)) {
        closeCurrentView();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ViewController::closeCurrentView()
{
    if (!m_popupWebView)
        return;
    m_popupWebView->hide();
    // Deletion is deferred because the call can come from the pop-up's own page or from a key
    // event on its way to it.
    m_popupWebView->deleteLater();
    // Cleared by hand, since the QPointer would turn null only at the deletion; until then
    // windowDidResize() would still lay out for a pop-up.
    m_popupWebView = nullptr;
    setPopupShown(false);
    if (m_webView) {
        m_webView->show();
        m_webView->update();
    }
}

void ViewController::setPopupShown(bool shown)
{
    if (QAction* entry = viewMenuEntry(closeCurrentViewTag))
        entry->setVisible(shown);
    // While a pop-up is shown, Escape closes it before its page sees the key;
    // without one, the main web view's page keeps Escape for itself.
    if (shown)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    m_closeButton->setVisible(shown);
    m_bannerImageView->setVisible(shown);
    if (shown) {
        // The pop-up view was created later than these two and would otherwise be stacked above
        // them.
        m_closeButton->raise();
        m_bannerImageView->raise();
    }
    windowDidResize();
}

void ViewController::windowShouldClose()
{
    m_reachability->stopNotifier();
    disconnect(m_reachability.get(), nullptr, this, nullptr);
    if (m_bridge)
        m_bridge->userContentController().removeScriptMessageHandler(NotificationScriptMessageHandler::messageName);
    // The exchange leaves zero behind, so the destructor does not remove the observer a second
    // time.
    if (m_refreshObserver)
        NotificationCenter::defaultCenter().removeObserver(std::exchange(m_refreshObserver, 0));
    ApplicationTerminator::requestTermination();
}

void ViewController::fileDownloadedAtURL(const QString& path)
{
    // Queued, so the caller returns before the alert opens; with the view as context, the call is
    // dropped if the view is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [path] {
            CorvaneAlert::showAlert(QFileInfo(path).fileName() + QStringLiteral(" downloaded successfully !!!"),
                                    {QStringLiteral("OK")}, AlertStyle::Warning, Constants::CorvaneTitle(),
                                    AlertAction::FirstButton);
            revealInFileManager(path);
        },
        Qt::QueuedConnection);
}

void ViewController::revealInFileManager(const QString& path)
{
    QString problem;
    if (FileViewer::activateFileViewerSelecting({QUrl::fromLocalFile(path)}, &problem))
        return;
    CORVANE_LOG(QStringLiteral("No file manager showed ") + path + QStringLiteral(" - ") + problem, LogLevel::Warning,
                kTag);
    // The fallback opens the folder without a selection: "/tmp" for "/tmp/a.pdf".
    ProcessRunner::startDetached(QStringLiteral("xdg-open"), {QFileInfo(path).absolutePath()});
}

void ViewController::appendMachineNamewithProcessorArch()
{
    if (QAction* entry = viewMenuEntry(machineDescriptionTag))
        entry->setText(ComputerName::localizedName() + QString::fromUtf8(" \u2013\u2013 [") +
                       Global::getProcessorArchitecture() + QLatin1Char(']'));
}

QAction* ViewController::viewMenuEntry(int tag) const
{
    const QMenuBar* menuBar = window()->findChild<QMenuBar*>();
    if (!menuBar)
        return nullptr;
    for (const QAction* menuEntry : menuBar->actions()) {
        const QMenu* menu = menuEntry->menu();
        // The mnemonic mark is taken out, so "&View" matches as well.
        if (!menu || menu->title().remove(QLatin1Char('&')) != QLatin1String("View"))
            continue;
        for (QAction* entry : menu->actions()) {
            // The type is checked first because toInt() would also convert a text such as "44".
            // Null is a normal result, which callers have to test for.
            if (entry->data().typeId() == QMetaType::Int && entry->data().toInt() == tag)
                return entry;
        }
    }
    return nullptr;
}
