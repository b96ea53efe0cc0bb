#pragma once

#include "Filing/FilingWindowModel.h"
#include "Rest/CorvaneRestApiServices.h"
#include "UI/WebDialogBridge.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class NewVersionViewController;
class NotificationScriptMessageHandler;
class QWebEngineView;
class SelectAndSaveViewController;

// The filing window: it shows the server's dialog for the launch mode (the
// file-picker dialog, or the document-properties dialog for a new version) in
// a web view that carries the session, follows the page's address and takes
// its replies. The application runs one action, so every way out of the window
// ends the application.
//
// Made, then viewDidLoad(), then shown: the first showing sets the title and
// ends the application when the window has nothing to do.
class ViewController : public QWidget, public FilingWindowModel {
    Q_OBJECT
public:
    explicit ViewController(QWidget* parent = nullptr);
    // Leaves no temporary copy behind, whichever way the window ended.
    ~ViewController() override;

    void viewDidLoad();
    // The credentials the other programs handed over become the session.
    static void initUserDefaults();
    // The automation run of the window: files each upload without a dialog,
    // then ends the application. False when it could not sign in, so nothing ran.
    bool invokeHookFunctions(Mode mode);
    // The dialog's address, once its session cookie is in the web views' store;
    // none when the launch names no dialog or the address is not a URL.
    std::optional<QUrl> getURL(const QString& xauthToken);
    // Brings the window, and so the application, to the front.
    void activate();

    QWebEngineView* webView() const { return m_webView; }
    bool isObserving() const { return m_isObserving; }

    // The attachment dialog that opened this window, if one did.
    SelectAndSaveViewController* ParentView() const;
    void setParentView(SelectAndSaveViewController* dialog);

    // The upload goes as a new version of DOCUMENTID once the user confirmed
    // its profile in the new-version window, which this opens in front.
    bool showNewVersionDialog() override;
    // The new-version window while it is open.
    NewVersionViewController* newVersionWindow() const { return newVersionViewController.get(); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Hidden, not closed: a close is the user's way out, which ends the
    // application and takes the copies that the filing still uploads.
    void closeWindow() override { hide(); }
    void stopFollowingPage() override;
    void closeModalWindow() override;

private:
    void checkNewVersionProfile();
    void setUpWebView();
    // A reader may name any file to save: the window says above its dialog which one it files.
    void showSavedFile();
    void viewDidAppear();
    void windowShouldClose();
    void observeValue(const QUrl& url);
    void didFailProvisionalNavigation(const WebDialogBridge::LoadFailure& failure);

    CorvaneRestApiServices corvaneRestApi;
    std::unique_ptr<NewVersionViewController> newVersionViewController;
    QPointer<SelectAndSaveViewController> _view;
    std::shared_ptr<NotificationScriptMessageHandler> handler;
    QWebEngineView* m_webView = nullptr;
    WebDialogBridge* m_bridge = nullptr;
    bool m_isObserving = false;
    bool m_appeared = false;
};
