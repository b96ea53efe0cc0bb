#pragma once

#include "Common.h"
#include "StatusMenu.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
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
    // The menu's commands arrive with their own change; until then the pending
    // action is only logged and put back to None.
    void performAction() override;

    // The configuration application that configureNodeJs() starts.
    static QString configurationApplication();

signals:
    // The refresh counted the failed check-ins of the local store.
    void failedFilesCounted(std::int64_t count);

private:
    void createMenu();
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
    QString m_helpfilePath;
    Common m_common;
};
