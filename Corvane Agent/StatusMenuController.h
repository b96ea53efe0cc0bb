#pragma once

#include "Common.h"
#include "StatusMenu.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QMenu;

// The status menu and what its commands need between two clicks: each time the
// menu is about to open it brings its items in line with the failed check-ins
// of the local store, the network, the developer mode, the update settings and
// the sign-in. The items carry their tags as data (StatusMenuIndex). One for the
// life of the agent; main thread only.
class StatusMenuController : public QObject, public StatusMenu {
    Q_OBJECT
public:
    // The tags of the menu's items.
    enum class StatusMenuIndex {
        NetworkActivityIndicator = 1,
        NetworkErrorDescription = 2,
        OpenCorvaneVell = 3,
        OpenDocument = 4,
        UploadDocument = 5,
        ResolveConflict = 6,
        ShowCacheData = 7,
        StartWatcher = 8,
        StopWatcher = 9,
        Preferences = 10,
        CheckforUpdates = 11,
        Help = 12,
        AboutCorvaneAgent = 13,
        LogOut = 14,
        Quit = 15,
    };

    // Whether the machine has a network; the platform's reachability unless a test gives another.
    using NetworkProbe = std::function<bool()>;

    explicit StatusMenuController(NetworkProbe isConnectedToNetwork = {}, QObject* parent = nullptr);
    ~StatusMenuController() override;

    QMenu* statusMenu() const { return m_statusMenu.get(); }
    // The item of that tag; none when the menu has no such item.
    QAction* item(StatusMenuIndex tag) const;
    // Registers the controller with the agent's delegate and runs the configuration application.
    void awakeFromNib();
    // The refresh that runs each time the menu is about to open.
    void menuNeedsUpdate();
    // Runs the installed configuration application, when there is one.
    void configureNodeJs() const;
    QString helpfilePath() const { return m_helpfilePath; }

    MacMenuItem userAction() const override { return m_userAction; }
    void setUserAction(MacMenuItem action) override { m_userAction = action; }
    // Runs the command a browser sign-in held up, with no check of its own, and puts None back.
    void performAction() override;

    // ---- The commands of the items; the agent's status item binds About and Preferences ----
    // The commands that talk to the server first check that one is configured
    // and that a session exists, which may run a sign-in; the first four keep
    // themselves as the pending action for a sign-in the browser completes.
    // The check-in and checked-out lists open from the store without the
    // session check while the configured server does not answer.
    void OnOpenWebDesktopClicked();
    void OnOpenDocumentClicked();
    void OnUploadDocumentClicked();
    void onCheckInDocuments();
    void onShowCheckOutCacheData();
    void onStartUserActionWatcher();
    void onStopUserActionWatcher();
    void onCheckForUpdatesClicked();
    void OnHelpButtonClick();
    // Ends the session at the server and empties both tokens everywhere; the web shells quit.
    void logoutMenuHandler();
    // Removes the integration application's action flags, has the web shells
    // quit and asks the agent to end through its quit protocol.
    void quitClicked();

    // ---- What the commands and the pending action run ----
    void openCorvaneVellVC();
    void openDocumentVC();
    void uploadDocumentVC();
    bool uploadDocument();
    void showCheckInDocumentsView();

    // The configuration application that configureNodeJs() starts.
    static QString configurationApplication();

signals:
    // The refresh counted the failed check-ins of the local store.
    void failedFilesCounted(std::int64_t count);

private:
    void createMenu();
    void bindCommands();
    // Runs the command of an item with every item disabled, in the menu and
    // wherever the desktop shows it, so that no second command starts while it runs.
    void runCommand(void (StatusMenuController::*command)());
    // A server address is configured and answers.
    static bool hasValidServer();
    // True, logged, when a list of the store opens without the server, which does not answer.
    static bool opensWithoutTheServer();
    // A session exists, after a sign-in when one was needed. With `warn`, the
    // warning when it does not and the sign-in's window answered 0.
    static bool passesSessionCheck(bool warn);
    // The steps of the commands of tags 3 to 5: the pending action, the
    // checks, then `open`.
    void runServerCommand(const char* name, MacMenuItem pendingAction, void (StatusMenuController::*open)());
    void showFailures();
    // False when offline: the rest of the refresh does not run then.
    bool showNetworkState();
    void showDeveloperItems();
    void showUpdateItem();
    void showSignInItem();
    void setEnabled(StatusMenuIndex tag, bool enabled) const;
    void setVisible(StatusMenuIndex tag, bool visible) const;

    NetworkProbe m_isConnectedToNetwork;
    std::unique_ptr<QMenu> m_statusMenu;
    MacMenuItem m_userAction = MacMenuItem::None;
    // Every item of the menu, disabled together while a command runs.
    QActionGroup* m_items = nullptr;
    QString m_helpfilePath;
    Common m_common;
};
