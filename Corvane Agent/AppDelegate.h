#pragma once

#include "AgentUrlRequests.h"
#include "AgentWindows.h"
#include "Common.h"
#include "StatusArea.h"
#include "StatusMenu.h"
#include "UrlAnswers.h"
#include "UrlRoads.h"

#include "Platform/NotificationCenter.h"
#include "Program/ProgramDescription.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class DistributedNotifications;
class SessionActivation;
class StoreChanges;

// The agent's life: its start-up, the session it loads, the requests it
// receives from other processes and the quit protocol, which stops the local
// servers before the process ends. It is also the registry of the agent's
// windows and the rows they share. One per process; main thread only.
class AppDelegate : public ProgramDelegate, private UrlRoads {
public:
    struct GlobalConstants {
        static inline const QString ApplicationName = QStringLiteral("Corvane Agent (Mac)");
    };

    static ProgramDescription program();
    // The delegate of the running agent, while it exists.
    static AppDelegate* applicationDelegate();

    explicit AppDelegate(StatusArea* statusArea = nullptr, AgentWindows* windows = nullptr);
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The answers other parts of the agent give; until one is installed its URLs are logged and dropped.
    void setAutomationRequests(std::unique_ptr<AutomationRequests> requests);
    void setReaderMenuActions(std::unique_ptr<ReaderMenuActions> actions);

    QStringList applicationWillFinishLaunching(const QStringList& launchArguments) override;
    void applicationDidFinishLaunching() override;
    // "quit" asks the agent to end; a file name is an open-files request; anything else a URL.
    void open(const QString& urlOrFile) override;
    void openFrom(const QString& urlOrFile, UrlSource source) override;
    TerminateReply applicationShouldTerminate() override;
    void applicationWillTerminate() override;
    void anotherInstanceRuns(const QStringList& handedOver) override;

    void Initialize();
    // "/config" as the first file name switches configuration mode on and loads the watcher's launch agent.
    void applicationOpenFiles(const QStringList& fileNames);
    void savePendingTasks();
    void executePendingTasks();
    // The user's session became the active one again.
    void switchIn();

    bool hasPendingTasks() const { return m_hasPendingTasks; }
    bool secondInstance() const { return m_secondInstance; }
    bool configMode() const { return m_configMode; }

    // ---- Sign-in for the other programs (AppDelegateSignIn.cpp) ----
    // Shows the sign-in window, at most one at a time, and leaves the outcome
    // for the program that asked: 1 or -1 under "UserActionWatcherAuthorization".
    // True only when the window reported a sign-in. A sign-in the window hands
    // to the browser is answered when its callback arrives.
    bool doLogin();

    // ---- Opening a document in its application (AppDelegateLaunch.cpp) ----
    // Has the watcher open and track the file, and records a document seen for
    // the first time as downloaded (unless the file is read-only). Always true.
    bool LaunchApplication(const QString& filePath, const QString& command, const QString& documentID,
                           quint64 fileSize, const QString& operatorName, const QString& authorName,
                           const QString& editDate, const QString& createDate, bool relaunch = false);
    static QString getFileNameOnly(const QString& fullFilePath);

    // ---- Pending check-in badge (AppDelegateBadge.cpp) ----
    // The start-up notice of failed check-ins, when there are any.
    void setBadgeCount();
    // The watcher's notice that its retries ran: the badge follows the store,
    // counted anew only when the store changed since the last notice.
    void updateBadgeCount(const QString& object);
    // Counts anew when the store, or the user whose rows count, changed since the last count.
    void recountBadgeIfChanged();
    // The count the badge shows; -1 until the first count.
    std::int64_t badgeCount() const;

    // ---- Automatic updates (AppDelegateUpdates.cpp) ----
    // Hands the configuration's feed and interval to the updater and checks in
    // the background, unless the feed is missing or the user switched updates off.
    void configureForAutoupdate();

    // ---- Window registry and shared list data (AppDelegateRegistry.cpp) ----
    void showCheckInDocumentsView(StatusMenu* menuController);
    void showCheckOutDocumentsCache();
    // The close routines of the two list windows: the window is no longer kept.
    void checkInDocumentsWindowClosed();
    void checkOutDocumentsWindowClosed();
    // The picker windows: the upload window ("UploadDocumentWindowController")
    // and the open-document window ("OpenDocumentWindowController"), made,
    // counted and kept as the list windows are, until their close routines.
    void showUploadDocumentWindow(StatusMenu* menuController);
    void showOpenDocumentWindow(StatusMenu* menuController);
    void uploadDocumentWindowClosed();
    void openDocumentWindowClosed();
    AgentWindow* uploadDocumentWindowController() const { return m_uploadDocumentWindowController.get(); }
    AgentWindow* openDocumentWindowController() const { return m_openDocumentWindowController.get(); }
    // Every agent window's close: one open window less (never below 0), and the
    // agent leaves the Dock with the last.
    void agentWindowClosed();
    AgentWindow* checkInDocumentsWindowController() const { return m_checkInDocumentsWindowController.get(); }
    AgentWindow* checkOutDocumentsWindowController() const { return m_checkOutDocumentsWindowController.get(); }
    const QList<QVariantMap>& checkOutfilesTableData() const { return m_checkOutfilesTableData; }
    void updateCheckOutfilesData(const QList<QVariantMap>& data) { m_checkOutfilesTableData = data; }
    bool IsCheckOutfilesTableDataEmpty() const { return m_checkOutfilesTableData.isEmpty(); }
    std::optional<QString> uploadfilePath() const { return m_uploadfilePath; }
    void setUploadfilePath(const std::optional<QString>& path) { m_uploadfilePath = path; }
    // The agent windows that are open.
    int OpenMenuItems() const { return m_openMenuItems; }
    void setOpenMenuItems(int count) { m_openMenuItems = count; }
    StatusMenu* MenuBarController() const { return m_statusMenuController; }
    void setMenuBarController(StatusMenu* controller) { m_statusMenuController = controller; }

private:
    // The agent's badge: the count the status item shows.
    class Badge;
    // What a browser's callback did to the pending browser sign-in.
    enum class BrowserCallback { Ignored, NotSignedIn, SignedIn };

    // The configuration's logging switches, applied before the first line.
    static void applyLoggingSwitches();
    void showStatusItem();
    void watchSessionSwitches();
    void watchBadgeNotices();
    // The framework's notices no longer reach this agent's badge.
    void releaseBadge();
    void startLocalServer();

    // UrlRoads, the answers to the URLs (AppDelegateUrls.cpp).
    bool automationRunning() const override;
    void RedirectToAutomation(const QMap<QString, QString>& params) override;
    void readerMenuAction(const QString& link, UrlSource source) override;
    void completeBrowserSignIn(const QUrl& url, const QMap<QString, QString>& params) override;
    void requestSignIn(bool openWebClient) override;
    void refreshBadge() override;
    bool openHandedOverDocument(const QMap<QString, QString>& params) override;

    // The one place a browser's callback reaches the login manager.
    static BrowserCallback takeBrowserCallback(const QUrl& url);
    // A browser sign-in of the agent that returns to a loopback address is
    // taken by the agent's own listener; it ends as one of the callback scheme.
    void watchLoopbackSignIns();
    // What follows a taken callback: the asking program's answer, the window
    // state and the pending menu action.
    void endBrowserSignIn(bool signedIn, bool tokensInFragment);
    // Whether a browser sign-in this agent started awaits its callback.
    static bool browserSignInPendingHere();
    // The outcome of doLogin() for the program that asked.
    static void answerSignInRequest(bool signedIn);
    // Another program's sign-in window is up: the asking program is answered
    // once it has gone, signed in when a new session came with it.
    void answerOnceTheOtherWindowHasGone();
    void activateIgnoringOtherApps() const;
    void showKeptWindow(std::unique_ptr<AgentWindow>& field, const QString& identifier, StatusMenu* menuController);
    // Lets go of a window controller once its own close routine has returned.
    void releaseLater(std::unique_ptr<AgentWindow>& field);

    StatusArea* m_statusArea;
    AgentWindows* m_windows;
    AgentUrlRequests m_urlRequests{*this};
    std::unique_ptr<AutomationRequests> m_automationRequests;
    std::unique_ptr<ReaderMenuActions> m_readerMenuActions;
    bool m_hasPendingTasks = true;
    bool m_secondInstance = false;
    bool m_configMode = false;
    // A program waits for the outcome of the browser sign-in doLogin() started.
    bool m_signInRequestAwaitsBrowser = false;
    // A program waits for the outcome of another program's sign-in window.
    bool m_otherSignInWindowFollowed = false;
    static constexpr std::chrono::milliseconds kOtherSignInWindowPoll{500};
    Common m_common;
    // Taken only by LaunchApplication().
    std::mutex m_lock;
    std::shared_ptr<Badge> m_badge;
    // What the store looked like, and whose rows counted, at the last count.
    std::unique_ptr<StoreChanges> m_storeChanges;
    QString m_countedOwner;
    std::unique_ptr<DistributedNotifications> m_distNotificationCenter;
    std::unique_ptr<SessionActivation> m_sessionActivation;
    NotificationCenter::Token m_loopbackSignInObserver = 0;

    std::unique_ptr<AgentWindow> m_checkInDocumentsWindowController;
    std::unique_ptr<AgentWindow> m_checkOutDocumentsWindowController;
    std::unique_ptr<AgentWindow> m_uploadDocumentWindowController;
    std::unique_ptr<AgentWindow> m_openDocumentWindowController;
    QList<QVariantMap> m_checkOutfilesTableData;
    std::optional<QString> m_uploadfilePath;
    int m_openMenuItems = 0;
    StatusMenu* m_statusMenuController = nullptr;

    // Drops the queued pending tasks when the delegate goes first.
    QObject m_mainQueue;
};
