#pragma once

#include <QWebEnginePage>

#include <functional>

// A page of the web shell: the web client's exports go to the export handler
// instead of being loaded, and its file inputs ask through the shell's file panels.
class WebShellPage : public QWebEnginePage {
    Q_OBJECT
public:
    // `exportHandler` is asked about each address the page goes to; true when it took it.
    WebShellPage(QWebEngineProfile* profile, QObject* parent, std::function<bool(const QUrl&)> exportHandler);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;

private:
    std::function<bool(const QUrl&)> m_exportHandler;
};
