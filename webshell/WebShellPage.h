#pragma once

#include <QWebEnginePage>

#include <functional>

// A page of the web shell: the addresses the shell takes itself (the web
// client's exports, the suite's links) go to its handler instead of being
// loaded, an address of a scheme the engine does not show itself goes nowhere,
// and its file inputs ask through the shell's file panels.
class WebShellPage : public QWebEnginePage {
    Q_OBJECT
public:
    // `takenElsewhere` is asked about each address the page goes to; true when it took it.
    WebShellPage(QWebEngineProfile* profile, QObject* parent, std::function<bool(const QUrl&)> takenElsewhere);

    // Asked once, about the first address the page goes to, before the other
    // handler; true refuses it. A new window learns there where it goes.
    void setFirstNavigationHandler(std::function<bool(const QUrl&)> handler) { m_firstNavigation = std::move(handler); }

    // Whether the engine shows the address itself: a web address, or a document
    // the engine makes of its own (the blank page, inline and page-made ones).
    // Any other scheme (smb:, ssh:, mailto:, file: ...) would start a handler
    // of the desktop or open the user's files.
    static bool isShownInside(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;

private:
    std::function<bool(const QUrl&)> m_takenElsewhere;
    std::function<bool(const QUrl&)> m_firstNavigation;
};
