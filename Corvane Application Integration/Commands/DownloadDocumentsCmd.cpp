/*
 * Saves the documents into the folder kept in the launch context, then shows that folder.
 * execute() checks the folder and the ids, downloadDocument() checks the sign-in once for the
 * whole list, and downloadOne() asks for each profile before its download, because the file's name
 * and extension come from there. One document's failure is recorded and the loop goes on.
 */
#include "Commands/DownloadDocumentsCmd.h"

#include "Commands/SessionCheck.h"
#include "Foundation/DebugDescription.h"
#include "Launch/LaunchContext.h"
#include "Platform/FileViewer.h"
#include "Platform/URLSession.h"
#include "Rest/CorvaneRestApiServices.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

namespace {

const QString kExecuteTag = QStringLiteral("cvAI:DWN");
const QString kDownloadTag = QStringLiteral("cvAI:CMMN:COPY");

// The default for `where` is evaluated at the call, so a log line names the calling place and not
// this helper.
void log(const QString& message, const QString& tag = kDownloadTag,
         std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, LogLevel::Info, tag, where);
}

}  // namespace

CommandResult DownloadDocumentsCmd::execute()
{
    logBeginExecute();
    const std::optional<QString> folder = LaunchContext::selectedDirectoryforDocumentDownload();
    // update() also proves that the ids exist, which the dereferences below rely on. Leaving here
    // keeps the chosen folder as it is.
    if (!folder || folder->isEmpty() || !update())
        return {};
    log(QStringLiteral("Valid documents - ") + debugDescription(*documentIDs()), kExecuteTag);
    const CommandResult result = downloadDocument(*documentIDs(), *folder);
    // One success is enough to show the folder, even when other documents failed.
    if (result.status.contains(true))
        showInFinder(QUrl::fromLocalFile(*folder));
    // Reached even when every download failed or the sign-in was refused, so a further run needs a
    // newly chosen folder.
    LaunchContext::setSelectedDirectoryforDocumentDownload(QString());
    return result;
}

CommandResult DownloadDocumentsCmd::downloadDocument(const QStringList& documentIDs, const QString& selectedDirectory)
{
    log(QStringLiteral("**Begin downloadDocument"));
    CorvaneRestApiServices services(URLSession::shared());
    // The application may go on running after asking to end: nothing more is requested.
    if (!SessionCheck::isSignedIn(QStringLiteral("downloadDocument"), kDownloadTag))
        return {};
    log(QStringLiteral("downloading documents.."));
    CommandResult result;
    for (const QString& documentID : documentIDs)
        downloadOne(services, documentID, selectedDirectory, result);
    return result;
}

void DownloadDocumentsCmd::showInFinder(const std::optional<QUrl>& url)
{
    if (!url)
        return;
    QString problem;
    if (!FileViewer::activateFileViewerSelecting({*url}, &problem))
        log(QStringLiteral("No file manager showed ") + url->toString() + QStringLiteral(" - ") + problem,
            kExecuteTag);
}

void DownloadDocumentsCmd::downloadOne(CorvaneRestApiServices& services, const QString& documentID,
                                       const QString& folder, CommandResult& result)
{
    const DocumentProfileResult profile = services.GetDocumentProfile(documentID);
    if (profile.state != ApiReturnState::Success) {
        // Adds no message and no path, so the lists drift apart. If the first of two ids fails
        // here and the second downloads, there are two statuses and two error descriptions, but
        // one message and one path.
        result.status << false;
        result.errorDescription << profile.errorDescription;
        return;
    }
    // A profile without a text name and extension downloads as an empty one does.
    const ProfileFile file = ProfileFile::of(profile.docProfile).value_or(ProfileFile{});
    const DownloadResult download =
        services.downloadDocumentToSpecificPath(documentID, folder, file.name, file.extension);
    result.status << download.status;
    result.message << download.message;
    result.errorDescription << download.errorDescription;
    // Where the download wrote, which a name made safe or an empty profile moves.
    if (download.status)
        result.downloadDocumentsPath << download.fileFullPath;
}
