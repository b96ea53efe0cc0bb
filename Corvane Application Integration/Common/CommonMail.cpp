// Sending documents, their links or both by mail.
#include "Common/Common.h"

#include "Commands/SessionCheck.h"
#include "Common/MailContent.h"
#include "Messaging/NotificationController.h"
#include "Platform/URLSession.h"
#include "Rest/CorvaneRestApiServices.h"

namespace {

// How the three mail actions differ.
struct SendAction {
    // Goes into the Begin and End log lines and is handed to the session check, so it identifies
    // the action in both places.
    QString name;
    QString tag;
    SendOptions sendOptions;
    QString mailAction;
    // The line that announces the link files; none when the action sends none.
    std::optional<QString> linkFilesLine;
    // Also decides how a failed link file is treated: send() passes the opposite of this flag to
    // addLinkFiles as linkEveryId.
    bool sendsDocuments;
    QString composeLine;
};

const SendAction kSendDocument{QStringLiteral("SendDocument"), QStringLiteral("cvAI:CMMN:COPY"),
                               SendOptions::SendDocument, QStringLiteral("Send Document"), std::nullopt, true,
                               QStringLiteral("Checking draft window or not")};
const SendAction kSendLink{QStringLiteral("SendLink"), QStringLiteral("cvAI:CMMN:LINK"), SendOptions::SendLink,
                           QStringLiteral("Send Link"), QStringLiteral("Attaching documents.."), false,
                           QStringLiteral("Checking mail client...")};
const SendAction kSendBoth{QStringLiteral("SendBoth"), QStringLiteral("cvAI:CMMN:BOTH"), SendOptions::SendBoth,
                           QStringLiteral("Send Both"), QStringLiteral("Attaching DLK files..."), true,
                           QStringLiteral("Checking draft window or not")};

// Runs one action from start to end: clear the export directory, check the session, fetch, open
// the mail client, log out. Link files are fetched before documents, and both report into the same
// MailContent, so the returned status covers the two together. With three documents, SendBoth
// makes up to six fetches and returns one result.
Common::ActionResult send(const Common& common, const SendAction& action, const QStringList& documentIDs,
                          const QString& servername, bool insertAttachmentAction, const QString& mailClient)
{
    const auto log = [&action](const QString& message) { CORVANE_LOG(message, LogLevel::Info, action.tag); };
    log(QStringLiteral("**Begin ") + action.name);
    common.clearExportDir();
    CorvaneRestApiServices services(URLSession::shared());
    // Leaving here returns a default ActionResult with nothing fetched and no LogOut. The export
    // directory has already been cleared by then.
    if (!SessionCheck::isSignedIn(action.name, action.tag))
        return {};

    MailContent content;
    if (action.linkFilesLine) {
        log(*action.linkFilesLine);
        // A link names the document whether or not its link file came, unless the document travels too.
        content.addLinkFiles(services, documentIDs, servername, !action.sendsDocuments);
    }
    if (action.sendsDocuments) {
        log(QStringLiteral("Attaching documents.."));
        content.addDocuments(services, documentIDs);
    }
    log(action.composeLine);
    // With a draft window the files are still fetched and the result is still returned; just the
    // opening of the mail client is left out.
    if (!common.isDraftWindow()) {
        log(QStringLiteral("Opening Mail Client"));
        // The status of the fetches is not consulted here, so a partly failed batch opens with the
        // files and links that were gathered.
        NotificationController::OpenMailClient(action.sendOptions, Global::UserID(), content.fileNames,
                                               content.originalfileNames, content.originalfileNameExtensions,
                                               content.originalfilesize, content.linkToDocuments,
                                               insertAttachmentAction, mailClient, action.mailAction);
        log(QStringLiteral("Opened Mail Client"));
    }
    if (action.sendOptions == SendOptions::SendBoth)
        log(QStringLiteral("Execute LogOut"));
    // Reached with or without a draft window, and only after the last fetch, because the fetches
    // run on this same services object.
    services.LogOut(false);
    log(QStringLiteral("**End ") + action.name);
    // Describes the fetches alone; whether the mail client opened is not part of it.
    return {content.status(), content.message(), content.errorDescription()};
}

}  // namespace

Common::ActionResult Common::SendDocument(const QStringList& documentIDs, bool insertAttachmentAction,
                                          const QString& mailClient) const
{
    // The empty server name is never read, since kSendDocument has no link files line and so
    // addLinkFiles is not called.
    return send(*this, kSendDocument, documentIDs, QString(), insertAttachmentAction, mailClient);
}

Common::ActionResult Common::SendLink(const QStringList& documentIDs, const QString& servername,
                                      bool insertAttachmentAction, const QString& mailClient) const
{
    return send(*this, kSendLink, documentIDs, servername, insertAttachmentAction, mailClient);
}

Common::ActionResult Common::SendBoth(const QStringList& documentIDs, const QString& servername,
                                      bool insertAttachmentAction, const QString& mailClient) const
{
    return send(*this, kSendBoth, documentIDs, servername, insertAttachmentAction, mailClient);
}
