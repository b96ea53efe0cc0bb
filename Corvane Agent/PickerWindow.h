#pragma once

#include "AgentWindows.h"

#include "Rest/CorvaneRestApiServices.h"
#include "UI/WebDialogBridge.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QEventLoop;
class QWebEngineView;

// What the agent's two picker windows share: the server's file-picker page in
// a web view of the shared profile, signed in by the session cookie alone
// (Secure, for the server's host), whose main frame stays on the server and
// whose result addresses reach the window only from the picker page it
// loaded; the window's closing, modal or not; and the alert for a page that
// cannot be loaded.
//
// "Dismissing" the window: in a modal run it ends the run (Cancel, 0, for a
// cancel; else Stop, -1000) and the opener closes the window; otherwise the
// window closes and its close routine runs. Escape and the close button
// dismiss it too. Main thread only.
class PickerWindow : public QWidget, public AgentWindow {
    Q_OBJECT
public:
    static constexpr int ModalResponseCancel = 0;
    static constexpr int ModalResponseStop = -1000;

    ~PickerWindow() override;

    void showWindow() override;
    void whenNotInUse(std::function<void()> then) override;
    void setMenuBarController(StatusMenu* menuController) override { m_menuBarController = menuController; }
    StatusMenu* MenuBarController() const { return m_menuBarController; }
    bool ModalWindow() const { return m_modalWindow; }
    void setModalWindow(bool modal) { m_modalWindow = modal; }

    // Shows the window application-modal and waits until it is dismissed;
    // gives the response the dismissal ended the run with.
    int runModal();

    // Takes the session and starts loading the picker; false without a
    // sign-in token, when nothing is loaded.
    bool initialize();
    // The picker's address with its query, or none when no URL can be made of it.
    std::optional<QUrl> getURL() const;
    // The address with the picker's query items.
    virtual QString getInputQueryParameters(const QString& url) const = 0;

    QWebEngineView* webView() const { return m_webView; }
    bool isObserving() const { return m_isObserving; }
    const QString& token() const { return m_token; }
    const QString& serverName() const { return m_serverName; }

protected:
    // `failureAdvice` follows the description of a page that cannot be loaded.
    PickerWindow(QString logTag, QString failureAdvice);

    // The page is no longer followed, and its loading stops.
    void stopWatchingPage();
    void dismiss(bool cancel);
    void closeModalWindow(bool cancel);
    // What the window does with a result address of the server.
    virtual void observeValue(const QUrl& url) = 0;
    // The window's own close routine, once it has closed.
    virtual void closeWindow() = 0;
    // Whether the window closed (not in a modal run, which its opener ends).
    bool hasClosed() const { return m_closed; }
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    void activate();

    // "https://<server name>/dialogs/file-picker/"
    QString BASE_URL;
    QString SERVER_NAME;
    CorvaneRestApiServices corvaneRestApi;

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Marks the window's own code as running, from where the event loop hands
    // it over (a page's answer, the first appearance) until it returns.
    class InUse {
    public:
        explicit InUse(PickerWindow& window);
        ~InUse();
        InUse(const InUse&) = delete;
        InUse& operator=(const InUse&) = delete;

    private:
        PickerWindow& m_window;
    };

    // Loads the picker at the address once the session cookie is in the
    // profile's store, and follows the page's result addresses.
    void startPicker(const QUrl& address);
    void didFailProvisionalNavigation(const WebDialogBridge::LoadFailure& failure);

    QString m_logTag;
    QString m_failureAdvice;
    QString m_token;
    QString m_serverName;
    StatusMenu* m_menuBarController = nullptr;
    bool m_modalWindow = false;
    bool m_isObserving = false;
    bool m_appeared = false;
    bool m_closed = false;
    QWebEngineView* m_webView = nullptr;
    WebDialogBridge* m_bridge = nullptr;
    QEventLoop* m_modalLoop = nullptr;
    int m_inUse = 0;
    std::function<void()> m_whenNotInUse;
};
