#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWebEngineDownloadRequest>

#include <functional>

class ProfileCookies;
class QWebEngineProfile;
class QWidget;

// Everything the web views of one profile (the main web view and its pop-ups)
// ask to save. A reply whose MIME type is one of the file types is fetched a
// second time with the views' cookies; only a successful (2xx) answer is
// offered to the user under its own name, and the file takes the place of the
// one at the path the user confirmed as a whole, or not at all. Any other
// download goes to the export handler, which takes the web client's exports;
// one that is no export is saved in the desktop's Downloads folder under a
// free name that fits the file system. Whatever does not end saved is told as
// a failure.
class WebDownloads : public QObject {
    Q_OBJECT
public:
    // `window` is where the panels and alerts belong; `saved` gets each file saved.
    WebDownloads(QWebEngineProfile* profile, QWidget* window, std::function<void(const QString& path)> saved,
                 std::function<bool(const QUrl&)> exportHandler);

private:
    void downloadRequested(QWebEngineDownloadRequest* download);
    void fetch(const QUrl& url, const QString& mimeType);
    void fetched(const QUrl& url, const QString& mimeType, int status, const QString& disposition,
                 const QByteArray& body, const QString& error);
    void saveInDownloads(QWebEngineDownloadRequest* download);
    void downloadEnded(QWebEngineDownloadRequest* download, QWebEngineDownloadRequest::DownloadState state);

    ProfileCookies* m_cookies;
    QPointer<QWidget> m_window;
    std::function<void(const QString&)> m_saved;
    std::function<bool(const QUrl&)> m_exportHandler;
};
