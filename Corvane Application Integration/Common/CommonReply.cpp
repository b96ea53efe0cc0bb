// Replying to, forwarding and opening e-mails filed on the server.
#include "Common/Common.h"

#include "Commands/ProfileFile.h"
#include "Commands/SessionCheck.h"
#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Platform/SafeFileName.h"
#include "Platform/ScriptRunner.h"
#include "Platform/URLSession.h"
#include "Platform/Workspace.h"
#include "Rest/CorvaneRestApiServices.h"
#include "Session/SourceLog.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <fcntl.h>

namespace {

const QString kDownloadTag = QStringLiteral("cvAI:CMMN:DWN");
const QString kOpenTag = QStringLiteral("cvAI:OPEN");

// Expects the extension without its dot and in any letter case: "MSG" passes, ".msg" does not.
bool isMessageExtension(const QString& extension)
{
    const QString lower = extension.toLower();
    return lower == QLatin1String("msg") || lower == QLatin1String("eml");
}

// The file under "<name>.eml" beside it, so the mail client takes it for a
// message; none when that name is taken or the move fails.
std::optional<QString> movedToMessageName(const QString& path)
{
    const QFileInfo file(path);
    // Only the last suffix is replaced: for "report.v2.txt" the name handed on is "report.v2.eml".
    const QString target = SafeFileName::pathIn(file.absolutePath(), file.completeBaseName() + QStringLiteral(".eml"));
    // RENAME_NOREPLACE makes the test for an existing file and the move a single step, so a file
    // already under the target name is never overwritten, even if it appears at the last moment.
    // The encoded names are temporaries that live until the call is over, which is why their data
    // can be passed directly.
    if (::renameat2(AT_FDCWD, QFile::encodeName(path).constData(), AT_FDCWD, QFile::encodeName(target).constData(),
                    RENAME_NOREPLACE) != 0)
        return std::nullopt;
    return target;
}

// Picks the script that openMailClient runs. Without a default label the compiler can warn when a
// new MailClient value is not handled; until it is, such a value ends at the Outlook script, as
// None does.
QString responseScript(MailClient client)
{
    switch (client) {
    case MailClient::AppleMail:
        return QStringLiteral("AppleMailResponseOptions.scpt");
    case MailClient::DefaultMailClient:
        return QStringLiteral("DefaultMailClientResponseOptions.scpt");
    case MailClient::MicrosoftOutlook:
    case MailClient::None:
        break;
    }
    return QStringLiteral("OutlookResponseOptions.scpt");
}

}  // namespace

// Downloads every document but returns the outcome of the last one, since each turn of the loop
// assigns result anew. If A arrives and B fails, the status is false and the path is empty. An
// empty list returns a default EMLDownload.
Common::EMLDownload Common::downloadEML(const QStringList& documentIDs) const
{
    const auto log = [](const QString& message) { CORVANE_LOG(message, LogLevel::Info, kDownloadTag); };
    log(QStringLiteral("**Begin downloadEML"));
    clearExportDir();
    CorvaneRestApiServices services(URLSession::shared());
    if (!SessionCheck::isSignedIn(QStringLiteral("SendDocument"), kDownloadTag))
        return {};
    log(QStringLiteral("Attaching documents.."));
    EMLDownload result;
    for (const QString& documentID : documentIDs) {
        const DocumentProfileResult profile = services.GetDocumentProfile(documentID);
        const std::optional<ProfileFile> file = ProfileFile::of(profile.docProfile);
        if (!file) {
            result = {QString(), false, QString(), profile.errorDescription};
            continue;
        }
        const DownloadResult download = services.DownloadDocument(documentID, file->name, file->extension);
        // The path stays empty until the status is known to be good, so a failed download never
        // hands out a path.
        result = {QString(), download.status, download.message, download.errorDescription};
        if (!download.status)
            continue;
        result.emlFilePath = download.fileFullPath;
        // Messages keep their own name, which is how openEML can later tell a .msg file from an
        // .eml file.
        if (isMessageExtension(file->extension))
            continue;
        // When the move fails, the path and the successful status of the download stand, and the
        // file keeps its old suffix.
        if (const std::optional<QString> moved = movedToMessageName(download.fileFullPath)) {
            result.emlFilePath = *moved;
            log(QStringLiteral("**Eml path - ") + *moved);
        }
    }
    services.LogOut(false);
    log(QStringLiteral("**End downloadEML"));
    return result;
}

// Hands the file and the wanted action to the script of the user's mail client. The result is true
// only when the script both ran successfully and printed "true".
bool Common::openMailClient(const QString& emlFilePath, const QString& responseAction) const
{
    const auto log = [](const QString& message, LogLevel level = LogLevel::Info,
                        std::source_location where = std::source_location::current()) {
        SourceLog::writeAt(message, level, kOpenTag, where);
    };
    log(QStringLiteral("Begin openMailClient"));
    Global::GetUserCredentials();
    log(QStringLiteral("####Mail Client : "));
    const QString script = responseScript(Global::DefaultMailClient());
    // The script receives its arguments by position: the file path first, then the action.
    const ProcessResult run = ScriptRunner::run(script, {emlFilePath, responseAction});
    if (!run.succeeded())
        CORVANE_LOG(ScriptRunner::failureDescription(script, run), LogLevel::Error, QStringLiteral("CRE:NTC"));
    // Trimming lets "true" followed by a newline count as success. The comparison is otherwise
    // exact, so "True" or any additional text means not opened.
    const bool opened = run.succeeded() && run.standardOutput.trimmed() == "true";
    log(opened ? QStringLiteral("End openMailClient") : QStringLiteral("Failed to execute script"),
        opened ? LogLevel::Info : LogLevel::Warning);
    return opened;
}

// Shared by ReplyTo, ReplyAll and Forward. The name appears only in the log, while responseAction
// is the text passed to the script, so "ReplyAll" and "Reply All" are not interchangeable.
Common::ActionResult Common::respond(const QStringList& documentIDs, const QString& name,
                                     const QString& responseAction, const QString& tag) const
{
    CORVANE_LOG(QStringLiteral("**Begin ") + name, LogLevel::Info, tag);
    const EMLDownload download = downloadEML(documentIDs);
    // Starts from the outcome of the download, which is what the caller gets unless the mail
    // client then refuses the file.
    ActionResult result{download.status, download.message, download.errorDescription};
    if (download.status && !download.emlFilePath.isEmpty()) {
        CORVANE_LOG(QStringLiteral("EML file downloaded successfully.Opening in mail client..."), LogLevel::Info, tag);
        if (!openMailClient(download.emlFilePath, responseAction))
            result = notOpenedInMailClient();
    }
    CORVANE_LOG(QStringLiteral("**End ") + name, LogLevel::Info, tag);
    return result;
}

// A message that the mail client did not take was not replied to, forwarded
// or opened, whatever the download reported.
Common::ActionResult Common::notOpenedInMailClient()
{
    // The user is told first; the returned result then replaces the download's message and error
    // with the fixed openDocumentFailed value.
    notifyUnableToOpen();
    return {false, QString(), rawValue(Constants::MethodOutput::openDocumentFailed)};
}

Common::ActionResult Common::ReplyTo(const QStringList& documentIDs) const
{
    return respond(documentIDs, QStringLiteral("ReplyTo"), QStringLiteral("Reply To"),
                   QStringLiteral("cvAI:CMMN:REPLYTO"));
}

Common::ActionResult Common::ReplyAll(const QStringList& documentIDs) const
{
    return respond(documentIDs, QStringLiteral("ReplyAll"), QStringLiteral("Reply All"),
                   QStringLiteral("cvAI:CMMN:REPLYALL"));
}

Common::ActionResult Common::Forward(const QStringList& documentIDs) const
{
    return respond(documentIDs, QStringLiteral("Forward"), QStringLiteral("Forward"),
                   QStringLiteral("cvAI:CMMN:FORWARD"));
}

// Unlike respond, this chooses by file suffix: .eml goes to the mail client, .msg brings a notice,
// and the rest opens through the workspace.
Common::ActionResult Common::openEML(const QStringList& documentIDs) const
{
    const QString tag = QStringLiteral("cvAI:CMMN:OPENEML");
    CORVANE_LOG(QStringLiteral("**Begin openEML"), LogLevel::Info, tag);
    const EMLDownload download = downloadEML(documentIDs);
    ActionResult result{download.status, download.message, download.errorDescription};
    if (download.status && !download.emlFilePath.isEmpty()) {
        // Read from the final path and not from the profile, so a file that downloadEML renamed to
        // .eml counts as a message. One whose rename failed keeps its suffix and takes the last
        // branch.
        const QString extension = QFileInfo(download.emlFilePath).suffix().toLower();
        if (extension == QLatin1String("eml")) {
            CORVANE_LOG(QStringLiteral("EML file downloaded successfully.Opening in mail client..."), LogLevel::Info,
                        tag);
            // Set before the file is handed over, so it is already read-only when the mail client
            // opens it.
            Global::SetFileAsReadOnly(download.emlFilePath);
            if (!openMailClient(download.emlFilePath, QStringLiteral("OpenEML")))
                result = notOpenedInMailClient();
        } else if (extension == QLatin1String("msg")) {
            // The file is not opened, yet result keeps the successful download status.
            CorvaneAlert::showWarningMessage(Constants::unableToOpenMSG(), QString(), AlertStyle::Informational);
        } else {
            Global::SetFileAsReadOnly(download.emlFilePath);
            // A failure to open is logged and does not change result, which goes on describing the
            // download.
            const Workspace::OpenResult opened = Workspace::openFile(download.emlFilePath);
            if (!opened.error.isEmpty())
                CORVANE_LOG(opened.error, LogLevel::Error, tag);
        }
    }
    CORVANE_LOG(QStringLiteral("**End openEML"), LogLevel::Info, tag);
    return result;
}
