#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class CorvaneRestApiServices;
struct DownloadResult;
class QWidget;

// The web client's exports: an address of the server whose query is the one
// value "export", naming a document (".../documents/<id>/download/<name>") or
// an e-mail's attachment (".../email/<id>/attachments/<id>/download"). The
// user chooses where the file goes; the server's REST interface delivers it
// there, and the user is told the outcome.
class ServerExport {
public:
    struct Params {
        QString activity;
        QString fileName;
        QString apiURL;
    };
    // The lists of one run, one entry per item; only the first is shown.
    struct Outcome {
        QList<bool> status;
        QStringList message;
        QStringList errorDescription;
        QStringList downloadDocumentsPath;
        bool cancel = false;
        // Without a session the program was asked to end: nothing more is shown.
        bool ended = false;
    };
    // The ids an address names; empty when it names no document or attachment.
    struct Target {
        QString documentID;
        QString emailID;
        QString attachmentID;
    };

    ServerExport(QUrl server, QWidget* window);

    static Params getParams(const QUrl& url);
    static Target targetOf(const QString& apiURL);
    // Whether the address is an export of the configured server, which download() acts on.
    bool isExport(const QUrl& url) const;
    // Runs the export the address asks for; does nothing for any other address.
    void download(const QUrl& url);

private:
    Outcome downloadFile(const QString& documentPath, const QString& downloadURL);
    Outcome downloadDocument(const QStringList& documentIDs, const QString& selectedDirectory,
                             const QString& userspecifiedFileName);
    Outcome downloadAttachment(const QStringList& documentIDs, const QString& attachmentID,
                               const QString& selectedDirectory, const QString& userspecifiedFileName);
    // Reads each document's profile, then downloads the item under the name and extension it gives.
    using ItemDownload =
        std::function<DownloadResult(const QString& documentID, const QString& name, const QString& extension)>;
    static Outcome downloadItems(CorvaneRestApiServices& services, const QStringList& documentIDs,
                                 const QString& userspecifiedFileName, const ItemDownload& download);
    static QString getAttachmentName(const QString& apiUrl);
    // The one item the shell asks for lies at the path the user confirmed, which the outcome then names.
    static void placeFirstItem(Outcome& outcome, const QString& chosenPath);

    QUrl m_server;
    QWidget* m_window;
};
