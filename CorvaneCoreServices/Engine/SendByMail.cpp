/*
 * Gathers documents, link files or both for a mail and hands them to the mail client. Each send
 * empties the export folder, adds one document at a time to a shared MailContent and SendOutcome,
 * opens the client unless a draft window is in use, logs out and returns the combined outcome. The
 * folder has to be emptied before the first download, because the new attachments are placed
 * there. A document that fails is left out of the mail while the rest go on, so a failed result
 * can still come with an opened mail.
 */
#include "Engine/CheckInAndCheckOutManager.h"

#include "Messaging/NotificationController.h"
#include "Session/Global.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <optional>

namespace {

// What a mail carries, one entry per document whose step worked. The body
// pairs each attached file with the next web link, so a link is added with
// each attached file of a send that links, never for a document left out.
struct MailContent {
    QStringList files;
    // Names, extensions and sizes are filled for link files only, so they line up with the front
    // of the file list. SendBoth with two documents that all succeed gives four files, four links
    // and two names, which is why its link files must be added first.
    QStringList names;
    QStringList extensions;
    QList<double> sizes;
    QStringList links;
};

// The outcome of a send over all its steps: the first failure, else the last step's.
class SendOutcome {
public:
    // Keeps the first failure and ignores later ones: success, failure A, failure B, success
    // reports A. If every step succeeds, the last step's message is reported.
    void add(bool status, const QString& message, const QString& errorDescription)
    {
        m_last = {status, message, errorDescription};
        if (!status && !m_firstFailure)
            m_firstFailure = m_last;
    }
    MailSendResult result() const { return m_firstFailure.value_or(m_last); }

private:
    // With no documents to send no step is added, and this untouched default is the result.
    MailSendResult m_last;
    std::optional<MailSendResult> m_firstFailure;
};

// Ends in a slash. Only the path is built here; the folder itself may not exist, which
// clearExportDir checks.
QString exportFolder()
{
    return QDir(Global::getDownloadDirectory()).filePath(QStringLiteral("export")) + QLatin1Char('/');
}

// The document's page on the server, its id one encoded path segment.
QString webLink(const QString& documentID)
{
    // A slash inside an id is encoded so that it cannot start another path segment, while "!" is
    // kept as it is: "LIB!12/3" becomes "LIB!12%2F3".
    return QStringLiteral("https://") + Global::ServerURL() + QStringLiteral("/vell/link/d/") +
           QString::fromLatin1(QUrl::toPercentEncoding(documentID, "!"));
}

// A key that is missing or holds something other than a string gives an empty text.
QString profileText(const QJsonObject& profile, const char* key)
{
    const QJsonValue value = profile.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// The document downloaded into the export folder under its attachment name.
void attachDocument(CorvaneRestApiServices& api, const QString& documentID, bool linked, MailContent& mail,
                    SendOutcome& outcome)
{
    const QJsonObject profile = api.GetDocumentProfile(documentID).docProfile;
    QString name = profileText(profile, "name");
    const QString extension = profileText(profile, "extension");
    const QString attachmentName = Global::getAttachmentFilename(profile.toVariantMap(), false);
    // The configured attachment name takes precedence over the profile's name. Its extension is
    // cut off because the download takes the extension separately: "Plan.v2.docx" gives "Plan.v2",
    // cut at the last dot.
    if (!attachmentName.isEmpty()) {
        const qsizetype dot = attachmentName.lastIndexOf(QLatin1Char('.'));
        name = dot < 0 ? attachmentName : attachmentName.left(dot);
    }
    const DownloadResult downloaded = api.DownloadDocument(documentID, name, extension);
    if (downloaded.status) {
        // File and link are added in the same branch, so a failed download adds neither and the
        // pairing of the two lists holds.
        mail.files.append(downloaded.fileFullPath);
        if (linked)
            mail.links.append(webLink(documentID));
    }
    outcome.add(downloaded.status, downloaded.message, downloaded.errorDescription);
}

// A link file for the document in the export folder, with the name, extension and size it stands for.
void attachLinkFile(CorvaneRestApiServices& api, const QString& documentID, const QString& servername,
                    MailContent& mail, SendOutcome* outcome)
{
    const DLKFileResult link = api.DownloadDLKFile(documentID, servername);
    if (link.status) {
        // The five lists grow together here; adding to one without the others would shift the
        // details of each later link file.
        mail.files.append(link.dlkfileFullPath);
        mail.names.append(link.originalfilename);
        mail.extensions.append(link.originalfileextension);
        mail.sizes.append(link.fileSize);
        mail.links.append(webLink(documentID));
    }
    // The outcome is optional. SendBoth passes none, so its result speaks of the document
    // downloads and not of the link files.
    if (outcome)
        outcome->add(link.status, link.message, link.errorDescription);
}

// Opens the mail client with whatever was gathered. The option and the action must name the same
// kind of send, as each caller passes its own pair.
void compose(SendOptions options, const MailContent& mail, bool insertAttachmentAction, const QString& mailClient,
             NotificationAction action, const QString& tag)
{
    CORVANE_LOG(QStringLiteral("Opening Mail Client"), LogLevel::Info, tag);
    NotificationController::OpenMailClient(options, Global::UserID(), mail.files, mail.names, mail.extensions,
                                           mail.sizes, mail.links, insertAttachmentAction, mailClient,
                                           rawValue(action));
    CORVANE_LOG(QStringLiteral("Opened Mail Client"), LogLevel::Info, tag);
}

}  // namespace

MailSendResult CheckInAndCheckOutManager::SendDocument(const QStringList& documentIDs, bool insertAttachmentAction,
                                                       const QString& mailClient, bool draftWindow)
{
    const QString tag = QStringLiteral("cvAI:CMMN:COPY");
    CORVANE_LOG(QStringLiteral("**Begin SendDocument"), LogLevel::Info, tag);
    clearExportDir();
    CORVANE_LOG(QStringLiteral("Attaching documents.."), LogLevel::Info, tag);
    MailContent mail;
    SendOutcome outcome;
    for (const QString& documentID : documentIDs)
        attachDocument(m_corvaneRestAPI, documentID, false, mail, outcome);
    CORVANE_LOG(QStringLiteral("Checking draft window or not"), LogLevel::Info, tag);
    // For a draft window the files are still downloaded to the export folder and the result still
    // reported, but no mail client is opened from here.
    if (!draftWindow)
        compose(SendOptions::SendDocument, mail, insertAttachmentAction, mailClient, NotificationAction::SendDocument,
                tag);
    // The session is needed up to the last download; composing the mail uses only what has been
    // gathered.
    m_corvaneRestAPI.LogOut(false);
    CORVANE_LOG(QStringLiteral("**End SendDocument"), LogLevel::Info, tag);
    return outcome.result();
}

MailSendResult CheckInAndCheckOutManager::SendLink(const QStringList& documentIDs, const QString& servername,
                                                   bool insertAttachmentAction, const QString& mailClient,
                                                   bool draftWindow)
{
    const QString tag = QStringLiteral("cvAI:CMMN:LINK");
    CORVANE_LOG(QStringLiteral("**Begin SendLink"), LogLevel::Info, tag);
    clearExportDir();
    CORVANE_LOG(QStringLiteral("Attaching documents.."), LogLevel::Info, tag);
    MailContent mail;
    SendOutcome outcome;
    for (const QString& documentID : documentIDs)
        attachLinkFile(m_corvaneRestAPI, documentID, servername, mail, &outcome);
    CORVANE_LOG(QStringLiteral("Checking mail client..."), LogLevel::Info, tag);
    if (!draftWindow)
        compose(SendOptions::SendLink, mail, insertAttachmentAction, mailClient, NotificationAction::SendLink, tag);
    m_corvaneRestAPI.LogOut(false);
    CORVANE_LOG(QStringLiteral("**End SendLink"), LogLevel::Info, tag);
    return outcome.result();
}

MailSendResult CheckInAndCheckOutManager::SendBoth(const QStringList& documentIDs, const QString& servername,
                                                   bool insertAttachmentAction, const QString& mailClient,
                                                   bool draftWindow)
{
    const QString tag = QStringLiteral("cvAI:CMMN:BOTH");
    CORVANE_LOG(QStringLiteral("**Begin SendBoth"), LogLevel::Info, tag);
    clearExportDir();
    CORVANE_LOG(QStringLiteral("Attaching DLK files..."), LogLevel::Info, tag);
    MailContent mail;
    SendOutcome outcome;
    // A full pass over the link files comes before the first document, so the names, extensions
    // and sizes match the first entries of the file list.
    for (const QString& documentID : documentIDs)
        attachLinkFile(m_corvaneRestAPI, documentID, servername, mail, nullptr);
    CORVANE_LOG(QStringLiteral("Attaching documents.."), LogLevel::Info, tag);
    for (const QString& documentID : documentIDs)
        attachDocument(m_corvaneRestAPI, documentID, true, mail, outcome);
    CORVANE_LOG(QStringLiteral("Checking draft window or not"), LogLevel::Info, tag);
    if (!draftWindow)
        compose(SendOptions::SendBoth, mail, insertAttachmentAction, mailClient, NotificationAction::SendBoth, tag);
    CORVANE_LOG(QStringLiteral("Execute LogOut"), LogLevel::Info, tag);
    m_corvaneRestAPI.LogOut(false);
    CORVANE_LOG(QStringLiteral("**End SendBoth"), LogLevel::Info, tag);
    return outcome.result();
}

// Empties the export folder but keeps the folder itself. False means only that there was no
// folder; an entry that could not be deleted does not change the result.
bool CheckInAndCheckOutManager::clearExportDir()
{
    const QDir folder(exportFolder());
    if (!folder.exists())
        return false;
    // Hidden and system entries are asked for explicitly, since a plain listing would skip them
    // and leave them behind.
    for (const QFileInfo& entry :
         folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // A link to a directory also counts as a directory. Removing it recursively would delete
        // the contents of its target, so links are removed as single files.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
    return true;
}

bool CheckInAndCheckOutManager::isDraftWindow(const QStringList& arguments)
{
    // The size test must come first, as it guards the access to the fourth argument. The
    // comparison is case-sensitive, so "draft" does not count.
    return arguments.size() >= 4 && arguments.at(3) == QLatin1String("Draft");
}
