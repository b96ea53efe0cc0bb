#pragma once

#include "UI/UserContentController.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QWebEngineLoadingInfo;
class QWebEngineNavigationRequest;
class QWebEngineNewWindowRequest;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineUrlRequestInfo;
class QWebEngineUrlRequestInterceptor;

// The one road between a server page in a web view and the program that shows
// it (the sign-in windows, the filing windows, the agent's pickers, the web
// shell). Made over a page, it goes with the page, and it gives:
//
// - Script messages: the page's main frame, and only that, finds
//   window.webkit.messageHandlers.<name>.postMessage(body) for each handler
//   registered with userContentController(), while it shows a page of the
//   server; a message posted before the web channel is up waits and goes out
//   once it is. No page sees the channel itself, and sub-frames and pages of
//   any other origin have no handlers. A message reaches its handler only
//   while the page shows an address of the server.
// - Result addresses: a new address of the main frame goes to the
//   result-address handler only when it lies on the server and the page went
//   there from the page that the bridge loaded, or changed its own address in
//   place. The loaded page may go there before it has loaded (from its load
//   event, an inline script, a frame of its own, or while an image still
//   comes): the engine tells that as a redirect, as it tells the server's
//   redirect of the bridge's own request, and what tells them apart is that
//   the bridge's own load has committed its page first. Where the page went
//   from a page it went on to (another page of the server, one of another
//   origin) counts for nothing, nor does the address a load of the bridge's
//   own goes to. A sub-frame's navigation never changes the page's address.
// - Staying on the server, when asked: the main frame then goes to no address
//   of another origin. A web address of another origin opens in the user's
//   browser instead, and the page stays as it is; any other address goes
//   nowhere. Neither is a failed load. A main frame that leaves the server
//   all the same (about:blank comes without a navigation to refuse) goes back
//   to the page of the server it showed. The page then holds no frame of
//   another origin, and no other origin sends the main frame anywhere: a
//   frame's or a pop-up's step of the main frame is refused (a frame of no
//   origin's too, whether or not the page has loaded), the address it named is
//   no result, and the page's history takes no step back to it; the page's
//   menu offers no step back or forward. A page that keeps leaving, so that
//   the window goes back to it several times in a row, ends as a failed load.
// - The session: the token goes only into the profile's cookie store, as
//   Secure cookies of the server's host ("X-Auth-Token", or the names a page
//   asks for); no script writes it into a page, so no frame of another origin
//   can read it.
// - Loading: a load the bridge started that has not ended within its time-out
//   is stopped and reported as failed; every failed or stopped load of the main
//   frame goes to the load-failure handler.
// - Pop-ups: a page the server's page opens goes to the pop-up handler as a
//   plain page of the same profile, without handlers; without a handler the
//   pop-up is not opened.
// - No developer tools: the page's inspect and view-source actions are gone,
//   and no remote-debugging port is ever opened (WebEngineEnvironment).
//
// "The server" is a scheme, a host and a port; a page address counts as the
// server's only when all three are the same.
class WebDialogBridge : public QObject {
    Q_OBJECT
public:
    struct LoadFailure {
        enum class Kind {
            // The load was stopped: by a navigation policy, or by the program.
            Stopped,
            // The address could not be loaded: no connection, no name, a
            // refused certificate, a broken reply, no answer in time, a page
            // that keeps leaving the window.
            UrlLoadingError,
            // Any other failure of the engine.
            OtherError,
        };
        Kind kind = Kind::OtherError;
        QString description;
        QUrl url;
        // The engine's code of the failure; 0 for a time-out of the bridge's own.
        int code = 0;
    };

    static inline const QString sessionCookieName = QStringLiteral("X-Auth-Token");
    static constexpr std::chrono::milliseconds defaultLoadTimeout{60000};
    // The returns to the page of the server that come one after another, each
    // before the page the last one brought back has stayed for the settling
    // time, that a window takes before it gives up on the page.
    static constexpr int mostReturnsInARow = 5;
    static constexpr std::chrono::milliseconds returnSettlingTime{3000};

    WebDialogBridge(QWebEnginePage* page, const QUrl& server);
    ~WebDialogBridge() override;

    // The profile that every server page of the process shares, so that they
    // share cookies and web data. It keeps nothing on disk.
    static QWebEngineProfile* sharedProfile();
    // A profile of its own, for pages that must start without the cookies and
    // web data of any earlier page. It keeps nothing on disk. It must outlive
    // its pages, so the caller deletes it once they are gone.
    static QWebEngineProfile* privateProfile();
    // "https://<server name>": the server a session's server name ("host" or
    // "host:port") stands for.
    static QUrl serverOf(const QString& serverName);
    // What a log line may show of an address: no user, query or fragment,
    // which can carry codes and tokens.
    static QString loggable(const QUrl& url);

    QUrl server() const { return m_server; }
    bool isServerAddress(const QUrl& url) const;
    QWebEnginePage* page() const;

    // Where the page's handlers are registered.
    UserContentController& userContentController() { return *m_userContent; }

    // Sets the session cookie for the server; the empty token removes it.
    void setSessionToken(const QString& token);
    // The same for the pages of `profile` that are still to be made.
    static void setSessionToken(QWebEngineProfile* profile, const QUrl& server, const QString& token);
    // Sets the token as each of the named cookies, each a Secure cookie of the
    // server's host alone, and calls `whenStored` once the profile's store
    // holds them all, so that what the page loads then sends them with its
    // first request. A profile's store opens only with its first page's first
    // load, so a page that has loaded nothing yet loads an empty page first.
    // `whenStored` goes with the page: it is not called once the page is gone.
    void includeCustomCookies(const QStringList& names, const QString& token, std::function<void()> whenStored);
    // The same for an open store: the store takes the cookies in the
    // background and `whenStored` runs once it has confirmed them all, or once
    // `patience` has run out. It goes with the profile.
    static void includeCustomCookies(QWebEngineProfile* profile, const QUrl& server, const QStringList& names,
                                     const QString& token, std::function<void()> whenStored,
                                     std::chrono::milliseconds patience = std::chrono::seconds(10));

    void setResultAddressHandler(std::function<void(const QUrl&)> handler);
    // The main frame stays on the server from now on.
    void keepMainFrameOnServer();
    void setLoadFailureHandler(std::function<void(const LoadFailure&)> handler);
    using PageFactory = std::function<QWebEnginePage*(QWebEngineProfile* profile, QObject* parent)>;
    // The handler takes the pop-up page; it is the page's parent's until then.
    // `makePage`, when given, makes that page, of the profile and with the
    // parent given, in the place of a plain page; it gets no handlers either way.
    void setPopupHandler(std::function<void(QWebEnginePage*)> handler, PageFactory makePage = {});

    void load(const QUrl& url, std::chrono::milliseconds timeout = defaultLoadTimeout);

private:
    // Where the main frame's navigation under way comes from.
    enum class Origin {
        // A load of the bridge's own (load(), the empty page that opens the
        // cookie store): no page asked for it.
        OwnLoad,
        // The page the bridge loaded asked for it.
        LoadedPage,
        // Any other page asked for it.
        OtherPage,
        // The bridge takes the main frame back to the page of the server it
        // showed, which counts as it did then.
        Return,
    };

    // Where the page's history stands: it moves with each page the main frame commits.
    struct HistoryMark {
        int index = -1;
        int count = 0;
        QDateTime visited;
        bool operator==(const HistoryMark&) const = default;
    };

    void navigationRequested(QWebEngineNavigationRequest& request);
    // Whether the main frame's navigation under way has committed its page.
    bool navigationCommitted() const;
    HistoryMark historyMark() const;
    void refuse(QWebEngineNavigationRequest& request);
    // The requests of a page kept on the server, before they leave: none of a
    // frame of another origin, no step of the main frame that another origin started.
    void intercept(QWebEngineUrlRequestInfo& info);
    void remember(const QUrl& url);
    // Sends the main frame back to the page of the server it showed, once the
    // engine is done with the address it is at (the engine's error page of a
    // refused step, whatever its address); after too many returns in a row,
    // reports the page as failed instead.
    void returnToShownPage();
    // The return has brought the page back.
    void returned(const QUrl& url);
    void addressChanged(const QUrl& url);
    void loadingChanged(const QWebEngineLoadingInfo& info);
    void timedOut();
    void report(const LoadFailure& failure);
    void openPopup(QWebEngineNewWindowRequest& request);

    QPointer<QWebEnginePage> m_page;
    QUrl m_server;
    UserContentController* m_userContent = nullptr;
    QTimer m_loadTimer;
    // The stop that a time-out caused is reported as the time-out, once.
    bool m_stoppedForTimeout = false;
    bool m_keepsMainFrameOnServer = false;
    // The main frame's navigation under way, until its load ends, and where
    // the page's history stood when it began.
    std::optional<Origin> m_navigation;
    HistoryMark m_navigationStart;
    // The main frame shows the page that the bridge loaded (also after it
    // changed its own address in place).
    bool m_showsLoadedPage = false;
    QWebEngineUrlRequestInterceptor* m_interceptor = nullptr;
    // The address of the main frame's step that the interceptor refused: the
    // engine still shows its error page there.
    QUrl m_refused;
    // Every address a step of the main frame was refused to; the page's history keeps them.
    QSet<QUrl> m_refusedAddresses;
    // The last page of the server the main frame showed, and whether it was
    // the loaded page then.
    QUrl m_shownPage;
    bool m_shownPageWasLoaded = false;
    bool m_returnPending = false;
    // The return is under way until the main frame shows its page.
    bool m_returning = false;
    int m_returnsInARow = 0;
    // Runs while the page that a return brought back settles.
    QTimer m_settling;
    std::function<void(const QUrl&)> m_resultAddressHandler;
    std::function<void(const LoadFailure&)> m_loadFailureHandler;
    std::function<void(QWebEnginePage*)> m_popupHandler;
    PageFactory m_makePopupPage;
};
