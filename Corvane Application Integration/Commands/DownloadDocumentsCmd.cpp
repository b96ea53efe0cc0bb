#include "Commands/DownloadDocumentsCmd.h"

#include "Foundation/CustomAlert.h"
#include "Foundation/DebugDescription.h"
#include "Launch/LaunchContext.h"
#include "Login/LoginManager.h"
#include "Platform/ApplicationTerminator.h"
#include "Platform/FileViewer.h"
#include "Platform/URLSession.h"
#include "Rest/CorvaneRestApiServices.h"
#include "Session/Global.h"

namespace {

const QString kExecuteTag = QStringLiteral("cvAI:DWN");
const QString kDownloadTag = QStringLiteral("cvAI:CMMN:COPY");

void log(const QString& message, const QString& tag = kDownloadTag)
{
    CORVANE_LOG(message, LogLevel::Info, tag);
}

}  // namespace

CommandResult DownloadDocumentsCmd::execute()
{
    logBeginExecute();
    const std::optional<QString> folder = LaunchContext::selectedDirectoryforDocumentDownload();
    if (!folder || folder->isEmpty() || !update())
        return {};
    log(QStringLiteral("Valid documents - ") + debugDescription(*documentIDs()), kExecuteTag);
    const CommandResult result = downloadDocument(*documentIDs(), *folder);
    if (result.status.contains(true))
        showInFinder(QUrl::fromLocalFile(*folder));
    LaunchContext::setSelectedDirectoryforDocumentDownload(QString());
    return result;
}

CommandResult DownloadDocumentsCmd::downloadDocument(const QStringList& documentIDs, const QString& selectedDirectory)
{
    log(QStringLiteral("**Begin downloadDocument"));
    CorvaneRestApiServices services(URLSession::shared());
    // The application may go on running after asking to end: nothing more is requested.
    if (!isSignedIn())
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

bool DownloadDocumentsCmd::isSignedIn()
{
    const LoginManager::ConnectionResult connection = LoginManager::shared()->isConnectedtoVell();
    if (connection.connected && !connection.token.isEmpty())
        return true;
    log(QStringLiteral("Token expired. Please check server settings in preferences"));
    if (connection.response == Global::ModalResponseCancel)
        CorvaneAlert::showWarningMessage(QString(), QString(), AlertStyle::Critical);
    log(QStringLiteral("Terminaring cvAI...Please login from Corvane Agent and try again downloadDocument action."));
    ApplicationTerminator::requestTermination();
    return false;
}

void DownloadDocumentsCmd::downloadOne(CorvaneRestApiServices& services, const QString& documentID,
                                       const QString& folder, CommandResult& result)
{
    const DocumentProfileResult profile = services.GetDocumentProfile(documentID);
    if (profile.state != ApiReturnState::Success) {
        result.status << false;
        result.errorDescription << profile.errorDescription;
        return;
    }
    // A profile without a text name and extension downloads as an empty one does.
    const ProfileFile file = profileFileOf(profile.docProfile).value_or(ProfileFile{});
    const DownloadResult download =
        services.downloadDocumentToSpecificPath(documentID, folder, file.name, file.extension);
    result.status << download.status;
    result.message << download.message;
    result.errorDescription << download.errorDescription;
    // Where the download wrote, which a name made safe or an empty profile moves.
    if (download.status)
        result.downloadDocumentsPath << download.fileFullPath;
}
