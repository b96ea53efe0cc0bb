#pragma once

#include <QMap>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>

#include <memory>

class LoginManager;
class QWebEngineProfile;

// The page of the embedded sign-in window. Its navigation policy lets the
// server's sign-in pages load, hands the product's callback URLs to the program
// that registered the scheme, and catches the end of the code-flow sign-in at
// the loopback redirect address, which is never loaded: its code is exchanged
// here when the redirect carries the state the sign-in was started with.
//
// A navigation the policy cancels is reported by the page as a stopped load,
// which ends the window; the page tells first how the sign-in ended.
class SignInWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    SignInWebPage(std::shared_ptr<LoginManager> loginManager, QWebEngineProfile* profile, QObject* parent = nullptr);

    // The query items of a redirect in order: an item with a value sets its
    // name, a later one replacing an earlier; an item without a value removes
    // its name. The query is form data: values are percent-decoded and a "+"
    // is a blank.
    static QMap<QString, QString> redirectParameters(const QUrl& url);
    // What a log line may show of an address: no user, query or fragment,
    // which can carry codes and tokens.
    static QString loggable(const QUrl& url);

signals:
    // The code-flow sign-in reached its redirect, which brought a token or not.
    void redirectCaptured(bool signedIn);
    // A page went to the product's callback scheme: the program registered for
    // it (the agent) ends the sign-in.
    void callbackHandedOver();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    static bool isLoopbackRedirect(const QUrl& url);
    void captureRedirect(const QUrl& url);

    std::shared_ptr<LoginManager> m_loginManager;
};
