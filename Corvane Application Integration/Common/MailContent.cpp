/*
 * Gathers what a mail needs, files, their original names and sizes, and links, by fetching each
 * document or its link file from the server. The two add methods append to the same lists and
 * report every fetch to record(), which merges them into one outcome. Link files have to be added
 * before documents: they alone fill the lists of original names, extensions and sizes, so those
 * lists match only the front of fileNames.
 */
#include "Common/MailContent.h"

#include "Commands/ProfileFile.h"
#include "Foundation/ExtendString.h"
#include "Rest/CorvaneRestApiServices.h"
#include "Session/Global.h"

// ServerURL has to come without a scheme, as one is put in front of it here. The id is inserted
// unchanged.
QString MailContent::linkText(const QString& documentID)
{
    return QStringLiteral("https://") + Global::ServerURL() + QStringLiteral("/vell/link/d/") + documentID;
}

void MailContent::addLinkFiles(CorvaneRestApiServices& services, const QStringList& documentIDs,
                               const QString& servername, bool linkEveryId)
{
    for (const QString& documentID : documentIDs) {
        const DLKFileResult linkFile = services.DownloadDLKFile(documentID, servername);
        record(linkFile.status, linkFile.message, linkFile.errorDescription);
        if (linkFile.status) {
            // These four lists grow together for a link file. After two link files and two
            // documents, fileNames holds four entries and the other three hold two.
            fileNames << linkFile.dlkfileFullPath;
            originalfileNames << linkFile.originalfilename;
            originalfileNameExtensions << linkFile.originalfileextension;
            originalfilesize << linkFile.fileSize;
        }
        if (linkFile.status || linkEveryId)
            linkToDocuments << linkText(documentID);
    }
}

void MailContent::addDocuments(CorvaneRestApiServices& services, const QStringList& documentIDs)
{
    for (const QString& documentID : documentIDs) {
        if (addDocument(services, documentID))
            linkToDocuments << linkText(documentID);
    }
}

// Returns true only when the file was downloaded, and addDocuments adds a link only in that case.
bool MailContent::addDocument(CorvaneRestApiServices& services, const QString& documentID)
{
    const DocumentProfileResult profile = services.GetDocumentProfile(documentID);
    const std::optional<ProfileFile> file = ProfileFile::of(profile.docProfile);
    // A profile request can succeed and still name no file. It carries no error of its own then,
    // so a text with the document's id is supplied.
    if (!file) {
        // Without a name and an extension there is no file to attach.
        record(false, QString(),
               profile.state == ApiReturnState::Success
                   ? QStringLiteral("The profile of ") + documentID + QStringLiteral(" names no file")
                   : profile.errorDescription);
        return false;
    }
    QString name = file->name;
    QString extension = file->extension;
    const QString attachmentName = Global::getAttachmentFilename(profile.docProfile.toVariantMap(), false);
    if (!attachmentName.isEmpty()) {
        const QString attachmentExtension = ExtendString::fileExtension(attachmentName);
        // The additional character removed is the dot: "Plan.final.docx" loses five and leaves
        // "Plan.final".
        name = attachmentExtension.isEmpty() ? attachmentName
                                             : attachmentName.chopped(attachmentExtension.size() + 1);
        // An attachment name without an extension is kept so; otherwise the profile's extension
        // would be passed along with it.
        if (attachmentExtension.isEmpty())
            extension.clear();
    }
    const DownloadResult download = services.DownloadDocument(documentID, name, extension);
    record(download.status, download.message, download.errorDescription);
    if (download.status)
        fileNames << download.fileFullPath;
    return download.status;
}

// The first failure is kept: after success, failure and success, the message and error are still
// those of the second fetch. Without a failure, the last success supplies them.
void MailContent::record(bool fetched, const QString& message, const QString& errorDescription)
{
    // Counted before the early return, so fetches after a failure are included.
    ++m_fetches;
    if (m_failed)
        return;
    m_failed = !fetched;
    m_message = message;
    m_errorDescription = errorDescription;
}
