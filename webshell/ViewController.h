#pragma once

#include "Platform/NotificationCenter.h"
#include "Platform/ReachabilityMonitor.h"
#include "UI/WebDialogBridge.h"

#include <QPointer>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>

#include <memory>
#include <optional>

class NotificationScriptMessageHandler;
class ServerExport;
class QAction;
class QLabel;
class QPushButton;
class QWebEnginePage;

// The web shell's one view: the server's web client in the main web view,
// signed in through the session's cookies, over the window's whole area; a
// pop-up the client opens takes the view's place below a banner and a close
// button until it is closed. It follows the network, reloads and shows the
// inline error page, and it is the window's delegate: closing the window ends
// the program.
//
// Made with the window's monitor, then viewDidLoad() (the sign-in and the set-up
// of the main web view), then shown, which runs viewWillAppear() once.
class ViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr int initialWebViewWidth = 1200;
    static constexpr int initialWebViewHeight = 770;
    // The menu entries the view finds by their data, in the menu titled "View".
    static constexpr int machineDescriptionTag = 44;
    static constexpr int refreshPageTag = 950;
    static constexpr int closeCurrentViewTag = 951;
    // What the server's web client knows the shell by, and the session cookies it reads.
    static inline const QString userAgent = QStringLiteral(
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 11_1) corvane-vell/10.4.0 AppleWebKit/605.1.15 (KHTML, like Gecko) "
        "Version/14.0.2 Safari/605.1.15 ZuvEruviro");
    static inline const QStringList sessionCookieNames = {QStringLiteral("cvToken"), QStringLiteral("token")};

    explicit ViewController(std::unique_ptr<ReachabilityMonitor> reachability, QWidget* parent = nullptr);
    ~ViewController() override;

    void viewDidLoad();
    void viewWillAppear();
    void setTitle();
    void closeCurrentView();
    // The window is closing: the monitor and the observers go, then the program.
    void windowShouldClose();
    void appendMachineNamewithProcessorArch();

    // ---- Sign-in and set-up of the main web view (ViewControllerSetUp.cpp) ----
    // The network, server and session checks; ends the program when one fails.
    void initialize(bool status);
    void initWKWebView(const QString& token, bool status);
    // "https://<server>/vell/web" for the version-2 server, "/corvane" otherwise.
    static QUrl pageAddress();

    // ---- Connectivity, reload and the error page (ViewControllerConnectivity.cpp) ----
    void networkStateChanged();
    void reloadWebView();
    void refreshView(const QVariantMap& userInfo);
    void showErrorInWebView(const QString& errorCode, const QString& errorDescr, const QString& errorURL);

    // The pop-up state: `page`, a page the main web view's page opened, is
    // shown in the pop-up web view, the main web view hidden.
    void showPopup(QWebEnginePage* page);

    // A file of the web client was saved at `path`: the user is told, then
    // the file is shown in the file manager.
    void fileDownloadedAtURL(const QString& path);
    // Shows the file selected in the desktop's file manager, else its folder.
    static void revealInFileManager(const QString& path);

    // Brings the window to the front.
    void activate();

    // The duplicate guard of the page's "unauthorized" message; the first load
    // of each new main web view clears it.
    bool runOnce() const { return m_runOnce; }
    void setRunOnce(bool value) { m_runOnce = value; }

    QWebEngineView* webView() const { return m_webView; }
    QWebEngineView* popupWebView() const { return m_popupWebView; }
    QPushButton* closeButton() const { return m_closeButton; }
    qreal toolBarGapSize() const { return m_toolBarGapSize; }
    std::optional<QUrl> currentURL() const { return m_currentURL; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowDidResize();
    void completeSetUp(QWebEngineView* view, WebDialogBridge* bridge, const QUrl& page, bool status);
    // The main web view and its pop-up go, with the profile of their set-up.
    void releaseWebViews();
    // The window's "View" menu entry with `tag` as its data, if there is one.
    QAction* viewMenuEntry(int tag) const;
    void setPopupShown(bool shown);
    // Takes the suite's links and the web client's exports, which run once
    // the navigation that asked for them has been refused.
    bool takeNavigation(const QUrl& url);
    // A load of the main web view that failed shows the inline error page.
    void loadFailed(const WebDialogBridge::LoadFailure& failure);
    // A page the web client opened as a new window: shown as the pop-up once
    // its first address is known, unless that address went outside.
    void openPopupWhenInside(QWebEnginePage* page);

    std::unique_ptr<ReachabilityMonitor> m_reachability;
    QPointer<QWebEngineView> m_webView;
    QPointer<QWebEngineView> m_popupWebView;
    // The main web view of a set-up that waits for its cookies, hidden until it loads.
    QPointer<QWebEngineView> m_pendingWebView;
    QPointer<WebDialogBridge> m_bridge;
    QLabel* m_bannerImageView = nullptr;
    QPushButton* m_closeButton = nullptr;
    std::optional<QUrl> m_currentURL;
    std::shared_ptr<NotificationScriptMessageHandler> m_handler;
    std::unique_ptr<ServerExport> m_export;
    bool m_runOnce = false;
    // Whether the main web view shows the inline error page, whose address is no page to come back to.
    bool m_showsErrorPage = false;
    qreal m_toolBarGapSize = 35.0;
    NotificationCenter::Token m_refreshObserver = 0;
};
