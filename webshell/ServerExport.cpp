/*
 * Carries out the web client's export addresses: download() checks the address, settles a file
 * name, lets the user pick a path and reports how it went. Documents and attachments share the
 * same steps from downloadFile() on: a sign-in check, then downloadItems() with a callable that
 * makes the matching REST call. Results come back as an Outcome, in which `ended`, `cancel` and an
 * empty status list are different endings that download() tells apart. The ids are cut from the
 * address text by targetOf(), so its markers decide which branch runs.
 */
#include "ServerExport.h"

#include "FilePanels.h"
#include "ViewController.h"

#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Login/LoginManager.h"
#include "Platform/ApplicationTerminator.h"
#include "Platform/SafeFileName.h"
#include "Platform/URLSession.h"
#include "Rest/CorvaneRestApiServices.h"
#include "Session/Global.h"
#include "UI/WebDialogBridge.h"
#include "Session/SourceLog.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const char* const kTag = "CVV";
const QString kExport = QStringLiteral("export");

// The default argument is evaluated where log() is called, so the record names the caller's line;
// calling current() inside the body would name this helper instead.
void log(const QString& line, LogLevel level = LogLevel::Info,
         std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(line, level, kTag, where);
}

QString listText(const QStringList& items)
{
    return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
}

QString outcomeText(const ServerExport::Outcome& outcome)
{
    QStringList status;
    for (bool item : outcome.status)
        status << (item ? QStringLiteral("true") : QStringLiteral("false"));
    return listText(status) + QLatin1Char(',') + listText(outcome.message) + QLatin1Char(',') +
           listText(outcome.errorDescription) + QLatin1Char(',') + listText(outcome.downloadDocumentsPath);
}

// The text between the end of `start` and the start of `end`, trimmed; empty
// when either is missing or they stand the other way round.
QString between(const QString& text, const QString& start, const QString& end)
{
    // `from` is where the start marker begins, so its length is added before the search for `end`
    // and taken off again for the result. In "/documents/12/download/a.pdf" the marker of 11
    // characters stands at 0 and the end at 13, which leaves 13 - 0 - 11 = 2 characters, "12".
    const qsizetype from = text.indexOf(start);
    if (from < 0)
        return {};
    const qsizetype to = text.indexOf(end, from + start.size());
    return to < 0 ? QString() : text.mid(from + start.size(), to - from - start.size()).trimmed();
}

// False, after the program was asked to end, when no session is left.
bool isSignedIn(const QString& terminationText)
{
    const LoginManager::ConnectionResult connection = LoginManager::shared()->isConnectedtoVell();
    if (connection.connected && !connection.token.isEmpty())
        return true;
    log(QStringLiteral("Token expired. Please check server settings in preferences"));
    // The warning appears for this one response; any other leaves just the two log lines before
    // the end is requested.
    if (connection.response == Global::ModalResponseCancel)
        CorvaneAlert::showWarningMessage(QString(), QString(), AlertStyle::Critical);
    log(terminationText);
    ApplicationTerminator::requestTermination();
    return false;
}

ServerExport::Outcome endedOutcome()
{
    // The lists stay empty, which download() would otherwise report as a failure, so it looks at
    // `ended` first.
    ServerExport::Outcome outcome;
    outcome.ended = true;
    return outcome;
}

struct ItemFile {
    QString name;
    QString extension;
};

// The file the server delivered goes to the path the user confirmed, taking
// the place of the file there as a whole: the download names a file by its
// own rules, which keep an existing file and may follow the server's name.
QString placeAtChosenPath(const QString& written, const QString& chosen)
{
    // The rename is tried within one folder alone; a file delivered elsewhere stays there and its
    // real path is returned.
    if (written == chosen || QFileInfo(written).absolutePath() != QFileInfo(chosen).absolutePath())
        return written;
    // ::rename() replaces an existing target, which QFile::rename() refuses to do. On failure the
    // old path goes back, so the outcome still names where the file lies.
    if (::rename(QFile::encodeName(written).constData(), QFile::encodeName(chosen).constData()) != 0) {
        log(QStringLiteral("The download stays at ") + written + QStringLiteral(": ") +
                QString::fromLocal8Bit(std::strerror(errno)),
            LogLevel::Warning);
        return written;
    }
    return chosen;
}

ItemFile fileOf(const QJsonObject& profile, const QString& userspecifiedFileName)
{
    if (profile.isEmpty())
        return {};
    if (userspecifiedFileName.isEmpty())
        return {profile.value(QStringLiteral("name")).toString(),
                profile.value(QStringLiteral("extension")).toString()};
    // The split is at the last dot: "report.v2.pdf" gives "report.v2" and "pdf".
    const QFileInfo given(userspecifiedFileName);
    return {given.completeBaseName(), given.suffix().trimmed()};
}

}  // namespace

ServerExport::ServerExport(QUrl server, QWidget* window) : m_server(std::move(server)), m_window(window) {}

ServerExport::Params ServerExport::getParams(const QUrl& url)
{
    log(QStringLiteral("***Begin getParams"));
    Params params;
    const QString query = url.query(QUrl::FullyDecoded);
    // The key is not looked at: the activity is what follows the first "=", so "a=export" gives
    // "export" while "a=export&b=1" gives "export&b=1", which isExport() turns down. Without a "="
    // it stays empty.
    if (const qsizetype equals = query.indexOf(QLatin1Char('=')); equals >= 0) {
        QString value = query.mid(equals);
        while (value.startsWith(QLatin1Char('=')) || value.endsWith(QLatin1Char('=')))
            value = value.startsWith(QLatin1Char('=')) ? value.mid(1) : value.chopped(1);
        params.activity = value.trimmed();
    }
    // The last path segment: "a.pdf" for a document address, but just "download" for an
    // attachment's, which download() then replaces with the name the server lists.
    params.fileName = url.fileName(QUrl::FullyDecoded);
    const QString text = url.toString();
    // Without a "?" the index is -1 and left() returns the whole text.
    params.apiURL = text.left(text.indexOf(QLatin1Char('?')));
    log(QStringLiteral("Params: [") + params.activity + QLatin1Char('|') + params.fileName + QLatin1Char('|') +
        WebDialogBridge::loggable(QUrl(params.apiURL)) + QLatin1Char(']'));
    log(QStringLiteral("***End getParams"));
    return params;
}

ServerExport::Target ServerExport::targetOf(const QString& apiURL)
{
    if (const QString document = between(apiURL, QStringLiteral("/documents/"), QStringLiteral("/download/"));
        !document.isEmpty())
        return {document, {}, {}};
    const QString email = between(apiURL, QStringLiteral("/email/"), QStringLiteral("/attachments/"));
    const QString attachment = between(apiURL, QStringLiteral("/attachments/"), QStringLiteral("/download"));
    // ".../email/7/attachments/9/download" gives 7 and 9, with "/attachments/" closing the first
    // id and opening the second. The REST calls need both, so one alone yields an empty target.
    if (email.isEmpty() || attachment.isEmpty())
        return {};
    return {{}, email, attachment};
}

// Scheme, host and port all have to agree. A missing port counts as 443, so an address with ":443"
// written out matches a server without it.
bool ServerExport::isExport(const QUrl& url) const
{
    // The exports of the configured server alone: a page of any other origin asks for nothing.
    const bool server = url.scheme() == m_server.scheme() && url.host() == m_server.host() &&
                        url.port(443) == m_server.port(443);
    // The contains() test comes first so that getParams(), which logs, runs just for queries with
    // the word in them. The exact comparison then decides: "a=exports" passes the first test and
    // fails the second.
    return server && url.query(QUrl::FullyDecoded).contains(kExport) && getParams(url).activity == kExport;
}

void ServerExport::download(const QUrl& url)
{
    log(QStringLiteral("Navigation Response: ") + WebDialogBridge::loggable(url));
    if (!isExport(url))
        return;
    Params params = getParams(url);
    log(QStringLiteral("***Exporting document..."));
    if (const QString name = getAttachmentName(params.apiURL); !name.isEmpty())
        params.fileName = name;
    // Runs once the server's name is in, so that names from both sources are cleaned and fitted
    // before the save dialog offers them.
    if (Global::hasSpecialCharacters(params.fileName))
        params.fileName = Global::stripSpecialCharacters(params.fileName);
    params.fileName = SafeFileName::fittedName(params.fileName);
    const Outcome outcome = downloadFile(params.fileName, params.apiURL);
    if (outcome.ended)
        return;
    if (!outcome.status.isEmpty() && outcome.status.first()) {
        CorvaneAlert::showWarningMessage(params.fileName + QStringLiteral(" downloaded successfully !!!"), QString(),
                                         AlertStyle::Informational);
        if (!outcome.downloadDocumentsPath.isEmpty())
            ViewController::revealInFileManager(outcome.downloadDocumentsPath.first());
        return;
    }
    // value(0) gives an empty text for an empty list. Two endings with empty lists come here: a
    // cancelled dialog, which stays silent, and an address without ids, which gets the general
    // failure message.
    const QString error = outcome.errorDescription.value(0);
    if (!error.isEmpty())
        CorvaneAlert::showWarningMessage(error, Constants::downloadFailedTitle(), AlertStyle::Warning);
    else if (!outcome.cancel)
        CorvaneAlert::showWarningMessage(Constants::failedToDownload(), Constants::downloadFailedTitle(),
                                         AlertStyle::Warning);
}

ServerExport::Outcome ServerExport::downloadFile(const QString& documentPath, const QString& downloadURL)
{
    log(QStringLiteral("**Begin downloadFile"));
    Outcome outcome;
    const QString path = FilePanels::installed()->savePath(m_window, documentPath);
    const QFileInfo chosen(path);
    if (path.isEmpty()) {
        outcome.cancel = true;
    } else {
        log(QStringLiteral("Downloading document into new path=") + path);
        const Target target = targetOf(downloadURL);
        if (!target.documentID.isEmpty()) {
            log(QStringLiteral("Downloading document ID: ") + target.documentID);
            // The path goes on in parts: "/tmp/a.pdf" becomes "/tmp" and "a.pdf", which fileOf()
            // splits into "a" and "pdf". The assignment replaces the whole outcome, flags
            // included, so `ended` gets through to download().
            outcome = downloadDocument({target.documentID}, chosen.absolutePath(), chosen.fileName());
            log(QStringLiteral("Downloading document status: [") + outcomeText(outcome) + QLatin1Char(']'));
            placeFirstItem(outcome, path);
        } else if (!target.attachmentID.isEmpty()) {
            log(QStringLiteral("Downloading Attachment with ID: ") + target.attachmentID);
            // The e-mail's id takes the place of the document's, so the profile downloadItems()
            // reads is the e-mail's.
            outcome = downloadAttachment({target.emailID}, target.attachmentID, chosen.absolutePath(),
                                         chosen.fileName());
            log(QStringLiteral("Downloading attachment status: [") + outcomeText(outcome) + QLatin1Char(']'));
            placeFirstItem(outcome, path);
        }
    }
    log(QStringLiteral("**End downloadFile"));
    return outcome;
}

void ServerExport::placeFirstItem(Outcome& outcome, const QString& chosenPath)
{
    if (!outcome.downloadDocumentsPath.isEmpty())
        outcome.downloadDocumentsPath.first() = placeAtChosenPath(outcome.downloadDocumentsPath.first(), chosenPath);
}

ServerExport::Outcome ServerExport::downloadDocument(const QStringList& documentIDs, const QString& selectedDirectory,
                                                     const QString& userspecifiedFileName)
{
    log(QStringLiteral("**Begin downloadDocument"));
    CorvaneRestApiServices services(URLSession::shared());
    if (!isSignedIn(QStringLiteral("Terminaring cvAI...Please login from Corvane Agent and try again downloadDocument "
                                   "action.")))
        return endedOutcome();
    log(QStringLiteral("downloading documents.."));
    // Capturing by reference holds because downloadItems() runs the callable before it returns and
    // does not keep it.
    const auto item = [&](const QString& documentID, const QString& name, const QString& extension) {
        DownloadResult download =
            services.downloadDocumentToSpecificPath(documentID, selectedDirectory, name, extension);
        // Code and text are joined into the one message the user sees, as in "404 - Not found".
        // This happens on success too, so a filled error entry is no sign of failure; `status`
        // decides.
        download.errorDescription = download.errorCode + QStringLiteral(" - ") + download.errorDescription;
        return download;
    };
    const Outcome outcome = downloadItems(services, documentIDs, userspecifiedFileName, item);
    log(QStringLiteral("Completed downloading documents. Result: [") + outcomeText(outcome) + QLatin1Char(']'));
    return outcome;
}

ServerExport::Outcome ServerExport::downloadAttachment(const QStringList& documentIDs, const QString& attachmentID,
                                                       const QString& selectedDirectory,
                                                       const QString& userspecifiedFileName)
{
    log(QStringLiteral("**Begin downloadAttachment"));
    CorvaneRestApiServices services(URLSession::shared());
    if (!isSignedIn(QStringLiteral("Terminaring cvAI...Please login from Corvane Agent and try again download "
                                   "Attachemnt action.")))
        return endedOutcome();
    log(QStringLiteral("downloading attachment.."));
    const auto item = [&](const QString& documentID, const QString& name, const QString& extension) {
        return services.downloadAttachment(attachmentID, documentID, selectedDirectory, name, extension);
    };
    const Outcome outcome = downloadItems(services, documentIDs, userspecifiedFileName, item);
    log(QStringLiteral("Completed downloading attachments. Result: [") + outcomeText(outcome) + QLatin1Char(']'));
    log(QStringLiteral("**End downloadAttachment"));
    return outcome;
}

ServerExport::Outcome ServerExport::downloadItems(CorvaneRestApiServices& services, const QStringList& documentIDs,
                                                  const QString& userspecifiedFileName, const ItemDownload& download)
{
    Outcome outcome;
    // Each item on its own: one that fails does not stop the next.
    for (const QString& documentID : documentIDs) {
        const DocumentProfileResult profile = services.GetDocumentProfile(documentID);
        if (profile.state != ApiReturnState::Success) {
            // This item gets no message and no path, so with several items those two lists can be
            // shorter than `status`, and equal positions need not mean the same item.
            outcome.status << false;
            outcome.errorDescription << profile.errorDescription;
            continue;
        }
        const ItemFile file = fileOf(profile.docProfile, userspecifiedFileName);
        const DownloadResult result = download(documentID, file.name, file.extension);
        outcome.status << result.status;
        outcome.message << result.message;
        outcome.errorDescription << result.errorDescription;
        // The path the file was written at, which is what the user is shown.
        if (result.status)
            outcome.downloadDocumentsPath << result.fileFullPath;
    }
    return outcome;
}

QString ServerExport::getAttachmentName(const QString& apiUrl)
{
    const Target target = targetOf(apiUrl);
    if (target.attachmentID.isEmpty())
        return {};
    CorvaneRestApiServices services(URLSession::shared());
    const AttachmentListResult list = services.GetEmailAttachments(target.emailID);
    if (list.state != ApiReturnState::Success || list.attachmentList.isEmpty())
        return {};
    for (const QJsonValue& entry : list.attachmentList.value(QStringLiteral("attachments")).toArray()) {
        const QJsonObject attachment = entry.toObject();
        // Id and name both have to be JSON strings: toString() gives an empty text for a number,
        // which cannot equal the non-empty id sought. An entry without a text name is passed over
        // and the search goes on.
        if (attachment.value(QStringLiteral("id")).toString() == target.attachmentID &&
            attachment.value(QStringLiteral("name")).isString())
            return attachment.value(QStringLiteral("name")).toString();
    }
    return {};
}
