#pragma once

#include "UI/SignInDialog.h"

#include <QHash>
#include <QString>
#include <QUrl>

#include <memory>

class LoginManager;
class QAuthenticator;
class QLabel;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;
class SignInWebPage;

// The sign-in window that shows the server's own sign-in page in an embedded
// web view. It loads the login manager's sign-in address as soon as it is made
// (without one, it says why the server could not be asked for it: the login
// manager's discovery failure) and ends once the sign-in is over, with its
// outcome: 1 once the server granted a token (or a page handed the product's
// callback to the agent, which ends that sign-in), -1000 when it ended
// without one: the user closed it or pressed Escape, or the sign-in was
// refused or failed, which the user has been told already.
//
// A caller sets ModalWindow, runs it with exec() and reads the answer there;
// a window that is not modal closes itself instead and keeps the answer in
// result().
//
// Every window has a web profile of its own that keeps nothing on disk, so a
// sign-in never finds cookies or pages of an earlier one.
class CommonLoginViewController : public SignInDialog {
    Q_OBJECT
public:
    static inline const QString viewTitle = QStringLiteral("Sign In ");
    // The fixed user agent that the sign-in pages are asked for.
    static inline const QString userAgent = QStringLiteral(
        "Mozilla/5.0 (Linux; Android 9; Pixel Build/PQ3A.190801.002; wv) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Version/4.0 Chrome/77.0.3865.73 Mobile Safari/537.36 ZuvEruviro");

    explicit CommonLoginViewController(std::shared_ptr<LoginManager> loginManager, QWidget* parent = nullptr);
    ~CommonLoginViewController() override;

    QWebEngineView* webView() const { return m_webView; }
    // What the window shows in place of the sign-in page; empty while it shows the page.
    QString failureText() const;
    QString serverName() const { return m_serverName; }

    // Empties the process's cookie jar of server calls; a fresh web profile
    // holds the rest of what a sign-in must not inherit.
    static void clean();

    // A server's network-login challenge of the page. One with a realm (basic,
    // digest) is left to the web engine, which cancels it. One without a realm
    // is the NTLM challenge: the network-login sheet asks for a user name and a
    // password, once per host and port; a second challenge, or a cancelled
    // sheet, is refused and ends the window as a failed load does.
    void answerAuthentication(const QUrl& requestUrl, QAuthenticator* authenticator);

protected:
    void reject() override;
    void windowShouldClose() override;

private:
    void initialize();
    void showDiscoveryFailure();
    QWebEngineProfile* makeProfile();
    void observeAddress(const QUrl& url);
    void loadingChanged(const QWebEngineLoadingInfo& info);
    void failedLoad(const QString& error, bool alert);
    void refuseChallenge(QAuthenticator* authenticator);
    void closeModalWindow();
    void endOnce(Global::ModalResponse response);

    std::shared_ptr<LoginManager> m_loginManager;
    QString m_serverName;
    QString m_loginURL;
    bool m_ended = false;
    // How the window ends by itself: with a token, or after what brought none.
    Global::ModalResponse m_outcome = Global::ModalResponseStop;
    QHash<QString, int> m_challenges;  // "host:port" -> challenges so far
    QWebEngineView* m_webView = nullptr;
    QLabel* m_failure = nullptr;
    QWebEngineProfile* m_profile = nullptr;
    SignInWebPage* m_page = nullptr;
};
