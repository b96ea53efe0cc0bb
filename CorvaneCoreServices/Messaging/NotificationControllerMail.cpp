/*
 * Composes a mail about a set of documents and opens it in a mail client by running a script.
 * OpenMailClient turns the file names into paths, a subject and list entries, then chooses the
 * script. When files are not to be inserted as attachments and there are links, it first writes an
 * HTML body to the user's private folder. That file is not among the script's arguments, so it has
 * to be in place before the script starts. Problems with the body are only printed, and the result
 * tells whether a script ran successfully.
 */
#include "Messaging/NotificationController.h"

#include "Foundation/StandardOutput.h"
#include "Platform/AtomicFile.h"
#include "Platform/Folders.h"
#include "Platform/PrivateFolder.h"
#include "Platform/ScriptRunner.h"
#include "Session/FileSizeDescriber.h"
#include "Session/Global.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

const QString kTag = QStringLiteral("CRE:NTC");
const QString kAppleMailScript = QStringLiteral(".Mail.scpt");
const QString kOutlookScript = QStringLiteral(".Outlook.scpt");
const QString kDefaultMailScript = QStringLiteral(".DefaultMailClient.scpt");
const QString kTemplateName = QStringLiteral("share_document_tmpl.html");
constexpr mode_t kTemplateMode = 0600;

// The describer is fetched once and held by the shared pointer, so one mail uses the same
// describer throughout. Without an installed one, sizes are 0 and their texts empty.
struct Sizes {
    double sizeOf(const QString& path) const { return describer ? describer->sizeForLocalFilePath(path) : 0; }
    QString textOf(double size) const { return describer ? describer->covertToFileString(size) : QString(); }
    std::shared_ptr<const FileSizeDescriber> describer = FileSizeDescriber::installed();
};

bool isLinkFile(const QString& name)
{
    return name.toLower().endsWith(QLatin1String(".dlk"));
}

// "Report (12345.1).docx" lists as "Report"; names without a number and version in brackets stay as they are.
QString entryName(const QString& displayName)
{
    // For "Report (12345.1).docx" open is 7 and close is 15, the text between them holds a dot,
    // and left(6) gives "Report". "Report (2).docx" has no dot in the brackets and is returned
    // whole. An open of 0 or -1, or empty brackets, also returns the name whole.
    const qsizetype open = displayName.lastIndexOf('(');
    const qsizetype close = displayName.lastIndexOf(')');
    if (open <= 0 || close <= open + 1 || !displayName.mid(open + 1, close - open - 1).contains('.'))
        return displayName;
    return displayName.left(open - 1).trimmed();
}

// Guards lists that run parallel to the file names but may be shorter. Only the upper bound is
// tested, so the index must not be negative. The element is returned as a copy, which lets callers
// pass a temporary list.
template <typename T>
std::optional<T> elementAt(const QList<T>& list, qsizetype index, const char* listName)
{
    if (index < list.size())
        return list[index];
    CORVANE_LOG(QStringLiteral("%1 has no element %2").arg(QLatin1String(listName)).arg(index), LogLevel::Error, kTag);
    return std::nullopt;
}

// The scheme is compared in lower case, so "HTTPS" passes. A link without a scheme has an empty
// one and is refused.
bool isAllowedLink(const QString& link)
{
    const QString scheme = QUrl(link).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("cvl");
}

QString documentList(const QStringList& entries, const QStringList& links)
{
    QString list;
    qsizetype k = 0;
    for (const QString& entry : entries) {
        // The entries already end in a size, as in "plan.dlk (12 KB)", so the extension is
        // searched for anywhere and not only at the end.
        if (entry.toLower().contains(QLatin1String(".dlk")))
            continue;
        // The counter moves only for entries that were not skipped above: with the entries a,
        // b.dlk and c, the entry c takes the second link. Once the links run out, the rest of the
        // list is dropped. A refused link still uses up its position, which keeps later pairs
        // aligned.
        const std::optional<QString> link = elementAt(links, k++, "linkToDocuments");
        if (!link)
            break;
        if (!isAllowedLink(*link)) {
            CORVANE_LOG("A link that is not http, https or cvl is left out of the mail: " + *link, LogLevel::Error,
                        kTag);
            continue;
        }
        // Both texts are escaped because they come from file names and links, where a quote or an
        // angle bracket would break the markup.
        list += "<div class=\"link\"><a href=\"" + link->toHtmlEscaped() + "\">" + entry.toHtmlEscaped() +
                "</a></div>";
    }
    return list;
}

// The output is assigned only when the script succeeded; on failure the caller's buffer keeps what
// it had.
bool runMailScript(const QString& script, const QStringList& arguments, QByteArray* output = nullptr)
{
    const ProcessResult result = ScriptRunner::run(script, arguments);
    if (!result.succeeded()) {
        CORVANE_LOG(ScriptRunner::failureDescription(script, result), LogLevel::Error, kTag);
        return false;
    }
    if (output)
        *output = result.standardOutput;
    return true;
}

// Insert flag, user name, subject, mail action, file count, then the files.
QStringList orderA(const NotificationController::MailMessage& m)
{
    // With two files the count is the fifth argument and the paths are the sixth and seventh. The
    // scripts receive arguments by position, so the order matters.
    return QStringList{m.insertFlag, m.userName, m.subject, m.mailAction, QString::number(m.paths.size())} + m.paths;
}

// Insert flag, user name, subject, file count, the files, then the mail action.
QStringList orderB(const NotificationController::MailMessage& m)
{
    // Here the place of the mail action depends on the count: with two files it is the seventh
    // argument, after both paths.
    return QStringList{m.insertFlag, m.userName, m.subject, QString::number(m.paths.size())} + m.paths +
           QStringList{m.mailAction};
}

}  // namespace

QString NotificationController::mailTemplatePath()
{
    return PrivateFolder::path() + "/mailTemplate.html";
}

bool NotificationController::OpenMailClient(SendOptions sendOptions, const QString& userName,
                                            const QStringList& fileNames, const QStringList& originalfileNames,
                                            const std::optional<QStringList>& originalfileNameExtensions,
                                            const std::optional<QList<double>>& originalfilesize,
                                            const QStringList& linkToDocuments, bool insertAttachmentAction,
                                            const QString& mailClient, const QString& mailAction)
{
    // Some ways through this method write no template, so an earlier mail's body is removed first
    // and cannot be taken for this one's. If the file or its folder does not exist, the removal
    // simply fails and the result is ignored.
    QFile::remove(mailTemplatePath());
    const Sizes sizes;
    // The subject stays a single space when there are no files.
    MailMessage message{userName, QStringLiteral(" "), {}, QString(), mailAction};
    QStringList entries;
    for (qsizetype i = 0; i < fileNames.size(); ++i) {
        const QString& path = fileNames[i];
        message.paths << path;
        double size = sizes.sizeOf(path);
        QString displayName = QFileInfo(path).fileName();
        // A link file is shown as the document it stands for. "plan.dlk" with the extension "docx"
        // becomes "plan.docx", and the size given for the document replaces that of the small
        // local file. Only the last suffix is cut, so "v1.2.dlk" keeps "v1.2".
        if (isLinkFile(displayName)) {
            displayName = QFileInfo(displayName).completeBaseName();
            if (originalfileNameExtensions && !originalfileNameExtensions->isEmpty()) {
                if (const auto extension = elementAt(*originalfileNameExtensions, i, "originalfileNameExtensions"))
                    displayName += "." + *extension;
                // A missing size list counts as an empty one: the gap is logged and the local
                // file's size stays.
                if (const auto linked = elementAt(originalfilesize.value_or(QList<double>()), i, "originalfilesize"))
                    size = *linked;
            }
        }
        const QString sizeText = " (" + sizes.textOf(size) + ")";
        // Only the first file names the mail, even when there are several.
        if (i == 0)
            message.subject = displayName + sizeText;
        // When links are sent, each file gets an entry, under its original name if there is one.
        // Otherwise link files get none, so there can be fewer entries than paths.
        if (sendOptions == SendOptions::SendLink)
            entries << elementAt(originalfileNames, i, "originalfileNames").value_or(displayName) + sizeText;
        else if (!path.toLower().contains(QLatin1String(".dlk")))
            entries << entryName(displayName) + sizeText;
    }

    // A client named by the caller takes precedence over the user's default and has no fallback. A
    // name other than these two goes to the default client's script.
    if (insertAttachmentAction && !mailClient.isEmpty()) {
        message.insertFlag = QStringLiteral("true");
        if (mailClient == QLatin1String("AppleMail"))
            return openAppleMail(message);
        if (mailClient == QLatin1String("OutlookMail"))
            return openOutlook(message);
        return openDefaultMailClient(message);
    }
    if (!insertAttachmentAction)
        UpdateMailTemplate(userName, message.subject, fileNames.size(), message.paths, entries, linkToDocuments);

    // Two copies differ in their insert flag: the configured client always gets "false", while the
    // fallback gets the flag the caller asked for.
    MailMessage composed = message;
    composed.insertFlag = QStringLiteral("false");
    message.insertFlag = insertAttachmentAction ? QStringLiteral("true") : QStringLiteral("false");
    switch (Global::DefaultMailClient()) {
    case MailClient::DefaultMailClient:
        // Only this case tries the fallback after a failure. A configured Apple Mail or Outlook
        // that fails ends with false.
        return openDefaultMailClient(composed) || openFallbackMailClient(message);
    case MailClient::AppleMail:
        return openAppleMail(composed);
    case MailClient::MicrosoftOutlook:
        return openOutlook(composed);
    case MailClient::None:
        break;
    }
    return openFallbackMailClient(message);
}

void NotificationController::UpdateMailTemplate(const QString& /*userName*/, const QString& /*messageSubject*/,
                                                qsizetype attachmentCount, const QStringList& /*params*/,
                                                const QStringList& attachmentEntries,
                                                const QStringList& linkToDocuments)
{
    // Without links there is no body to write, and OpenMailClient has already removed the old one.
    if (linkToDocuments.isEmpty())
        return;
    QFile source(ScriptRunner::scriptPath(kTemplateName));
    if (!source.open(QIODevice::ReadOnly)) {
        printLine("Error: " + source.errorString());
        return;
    }
    QString body = QString::fromUtf8(source.readAll());
    // The name is escaped because it goes into HTML. The document list further down is inserted as
    // markup, since documentList has escaped its parts itself.
    body.replace(QLatin1String("{{ user.full_name }}"), Global::FullUserName().toHtmlEscaped());
    body.replace(QLatin1String("{{ message|safe }}"), QLatin1String("See attached file, plus link in body"));
    if (attachmentCount >= 1)
        body.replace(QLatin1String("{{ document.list }}"), documentList(attachmentEntries, linkToDocuments));
    // Each user's own folder: the script folder is shared by all users and holds what they run.
    if (PrivateFolder::ensure().isEmpty()) {
        printLine("Error: the private folder " + PrivateFolder::path() + " cannot be used");
        return;
    }
    // The finished body is written in one step with access for its owner only. An empty result
    // means success; otherwise it holds the reason.
    const QString failure = AtomicFile::write(mailTemplatePath(), body.toUtf8(), kTemplateMode);
    if (!failure.isEmpty())
        printLine("Error: " + failure);
}

bool NotificationController::openAppleMail(const MailMessage& message)
{
    return runMailScript(kAppleMailScript, orderA(message));
}

bool NotificationController::openOutlook(const MailMessage& message)
{
    return runMailScript(kOutlookScript, orderA(message));
}

bool NotificationController::openDefaultMailClient(const MailMessage& message)
{
    QByteArray output;
    // A script that ends normally may still report that it opened nothing, so it must also print
    // "true". Trimming removes the line end after it.
    return runMailScript(kDefaultMailScript, orderA(message), &output) && output.trimmed() == "true";
}

// Outlook is preferred when both applications are installed. With neither, no script runs and the
// result is false.
bool NotificationController::openFallbackMailClient(const MailMessage& message)
{
    if (QFileInfo::exists(Folders::systemPath("/Applications/Microsoft Outlook.app")))
        return runMailScript(kOutlookScript, orderB(message));
    if (QFileInfo::exists(Folders::systemPath("/Applications/Mail.app")))
        return runMailScript(kAppleMailScript, orderB(message));
    return false;
}
