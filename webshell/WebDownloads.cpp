/*
 * Sends each download the profile announces down one of three paths: a separate fetch for the
 * configured file types, the export handler, or the engine's save into the downloads folder. The
 * first path that takes a download ends the matter, so the order of the tests in
 * downloadRequested() decides. A fetched reply comes back as a queued call and passes a save panel
 * before it is written, while the engine's save is followed through its state changes. Both share
 * the same two reports, the saved callback and reportFailure().
 */
#include "WebDownloads.h"

#include "DownloadFileName.h"
#include "FilePanels.h"
#include "ProfileCookies.h"

#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Platform/AtomicFile.h"
#include "Platform/Folders.h"
#include "Platform/SafeFileName.h"
#include "Platform/URLSession.h"
#include "Session/Global.h"
#include "UI/WebDialogBridge.h"

#include <QCoreApplication>
#include <QDir>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWidget>

namespace {

const char* const kTag = "CVV";
// A saved file is the user's own, with the modes of the user's other files.
constexpr mode_t kFileMode = 0644;
// What the engine adds to a download's name: " (<n>)" to a taken one, then
// ".crdownload" while it writes.
constexpr qsizetype kEngineNameBytes = 6 + 11;

void reportFailure(const QString& reason)
{
    CORVANE_LOG(QStringLiteral("Download failed: ") + reason, LogLevel::Error, kTag);
    CorvaneAlert::showWarningMessage(QStringLiteral("The file was not saved: ") + reason,
                                     Constants::downloadFailedTitle(), AlertStyle::Warning);
}

}  // namespace

// The profile is the parent, so the caller need not keep the object: it lives and dies with the
// profile whose downloads it handles.
WebDownloads::WebDownloads(QWebEngineProfile* profile, QWidget* window, std::function<void(const QString&)> saved,
                           std::function<bool(const QUrl&)> exportHandler)
    : QObject(profile)
    , m_cookies(new ProfileCookies(profile))
    , m_window(window)
    , m_saved(std::move(saved))
    , m_exportHandler(std::move(exportHandler))
{
    connect(profile, &QWebEngineProfile::downloadRequested, this, &WebDownloads::downloadRequested);
}

void WebDownloads::downloadRequested(QWebEngineDownloadRequest* download)
{
    const QUrl url = download->url();
    const QString mimeType = download->mimeType();
    // An address with ".eml" anywhere in it skips the fetch even when its type is configured, and
    // goes on to the export handler and then the engine. The match is case-sensitive:
    // "/mail.eml?id=4" skips, "/mail.EML" does not.
    if (DownloadFileName::isMimeTypeConfigured(mimeType) && !url.toString().contains(QLatin1String(".eml"))) {
        // The engine's own fetch is dropped: the file is fetched again, where its status can be seen.
        download->cancel();
        fetch(url, mimeType);
        return;
    }
    if (m_exportHandler && m_exportHandler(url)) {
        // The handler has taken the address, so the engine's copy must not be saved as well. The
        // state signal is not connected yet, so this cancel raises no failure alert.
        download->cancel();
        return;
    }
    saveInDownloads(download);
}

void WebDownloads::fetch(const QUrl& url, const QString& mimeType)
{
    CORVANE_LOG(QStringLiteral("Fetching a file of the web client: ") + WebDialogBridge::loggable(url), LogLevel::Info,
                kTag);
    URLRequest request(url);
    if (const QString cookies = m_cookies->headerFor(url); !cookies.isEmpty())
        request.headers.set(QStringLiteral("Cookie"), cookies);
    // The web client's cookies go to its own origin only.
    request.redirectsStayInOrigin = true;
    // The profile, and this object with it, may be gone when the reply comes. The pointer is
    // tested inside the queued step, right before the call, and a late reply is dropped.
    QPointer<WebDownloads> self(this);
    const auto task = URLSession::shared().dataTask(
        request, [self, url, mimeType](std::optional<QByteArray> data, std::optional<HTTPURLResponse> response,
                                       std::optional<URLError> error) {
            // Zero stands for no response at all; fetched() then shows the error text in place of
            // a status.
            const int status = response ? response->statusCode : 0;
            const QString disposition =
                response ? response->value(QStringLiteral("Content-Disposition")).value_or(QString()) : QString();
            const QString problem = error ? error->description : QString();
            QMetaObject::invokeMethod(
                qApp,
                [=, body = data.value_or(QByteArray())] {
                    if (self)
                        self->fetched(url, mimeType, status, disposition, body, problem);
                },
                Qt::QueuedConnection);
        });
    task->resume();
}

void WebDownloads::fetched(const QUrl& url, const QString& mimeType, int status, const QString& disposition,
                           const QByteArray& body, const QString& error)
{
    if (status < 200 || status > 299) {
        reportFailure(status == 0 ? error
                                  : QStringLiteral("the server answered %1 for %2")
                                        .arg(status)
                                        .arg(WebDialogBridge::loggable(url)));
        return;
    }
    // An empty path from the panel ends the matter without a write, an alert or the saved
    // callback.
    const QString path = FilePanels::installed()->savePath(m_window, DownloadFileName::forReply(mimeType, disposition));
    if (path.isEmpty())
        return;
    if (const QString problem = AtomicFile::write(path, body, kFileMode); !problem.isEmpty()) {
        reportFailure(problem);
        return;
    }
    CORVANE_LOG(QStringLiteral("Saved a file of the web client at ") + path, LogLevel::Info, kTag);
    if (m_saved)
        m_saved(path);
}

void WebDownloads::saveInDownloads(QWebEngineDownloadRequest* download)
{
    const QString folder = Folders::downloads();
    if (!QDir().mkpath(folder)) {
        download->cancel();
        reportFailure(QStringLiteral("cannot make the folder ") + folder);
        return;
    }
    // Folder and name can be set only before accept(). The 17 bytes held back leave room for a
    // suffix as long as " (999)" (6) and for ".crdownload" (11).
    download->setDownloadDirectory(folder);
    // A name the file system refuses makes the engine give up without a word.
    download->setDownloadFileName(SafeFileName::fittedName(download->downloadFileName(), kEngineNameBytes));
    connect(download, &QWebEngineDownloadRequest::stateChanged, this,
            [this, download](QWebEngineDownloadRequest::DownloadState state) { downloadEnded(download, state); });
    download->accept();
}

void WebDownloads::downloadEnded(QWebEngineDownloadRequest* download, QWebEngineDownloadRequest::DownloadState state)
{
    switch (state) {
    case QWebEngineDownloadRequest::DownloadRequested:
    case QWebEngineDownloadRequest::DownloadInProgress:
        return;
    case QWebEngineDownloadRequest::DownloadCompleted:
        if (m_saved)
            m_saved(QDir(download->downloadDirectory()).filePath(download->downloadFileName()));
        return;
    case QWebEngineDownloadRequest::DownloadInterrupted:
        reportFailure(download->interruptReasonString());
        // Nothing resumes it: its partial file goes, and its end is told once.
        download->disconnect(this);
        download->cancel();
        return;
    // Cancels made by this class do not arrive here: they come before the signal is connected or
    // after it is disconnected.
    case QWebEngineDownloadRequest::DownloadCancelled:
        reportFailure(QStringLiteral("the download of %1 was cancelled").arg(download->downloadFileName()));
        return;
    }
}
