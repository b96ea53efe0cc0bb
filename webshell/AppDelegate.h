#pragma once

#include "Program/ProgramDescription.h"

#include <QString>

#include <memory>

class MainWindow;
class QObject;

// The web shell's delegate: one window per user session, started once. A
// second start, the agent's among them, brings that window to the front. The
// window lives until it is closed or the program is told to end.
class AppDelegate : public ProgramDelegate {
public:
    // The notice of the "View" menu's refresh and close entries, {"Action": <entry tag>}.
    static inline const QString refreshPageNotification = QStringLiteral("RefreshPage");

    AppDelegate();
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    static ProgramDescription program();

    // Makes sure the agent runs, then opens the window, which signs in.
    void applicationDidFinishLaunching() override;
    // The launch's arguments ("Open", server, the empty token, path) and those
    // another start hands over: the window is the session's, whatever they
    // name, so each only brings it forward.
    void open(const QString& urlOrFile) override;
    void applicationWillTerminate() override;

    // The "View" menu's entries: post "RefreshPage" with the entry's tag, for a
    // menu entry whose tag is 1 or more; any other sender posts nothing.
    static void onRefreshPageHandler(const QObject* sender);
    static void closeCurrentViewHandler(const QObject* sender);

private:
    std::unique_ptr<MainWindow> m_window;
    bool m_terminating = false;
};
