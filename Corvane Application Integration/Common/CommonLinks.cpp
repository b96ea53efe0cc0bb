// The link dispatcher: a "cvl:" link, or the document a link file names, to its action.
#include "Common/Common.h"

#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Foundation/DebugDescription.h"
#include "Links/CVLHandler.h"
#include "Links/DocumentIdCheck.h"
#include "Links/LinkServerName.h"
#include "Login/LoginManager.h"
#include "Session/ApiHelper.h"
#include "Session/Global.h"

#include <array>

namespace {

const QString kLinkTag = QStringLiteral("cvAI:CMMN:CVL");
const QString kCommonTag = QStringLiteral("cvAI:CMMN");
const QString kGetDocumentID = QStringLiteral("Get document ID...");

enum class IdSource { DocIDOrObjectID, ObjectID };

using DocumentAction = CommandResult (Common::*)(const QStringList&) const;

// A verb whose action is one of the document commands.
struct CommandVerb {
    const char* verb;
    const char* runLine;
    LogLevel runLevel;
    const char* endLine;
    const char* noIdAction;
    const char* noIdMessage;
    DocumentAction action;
};

const std::array<CommandVerb, 3> kCommandVerbs = {{
    {"Corvane.cvCommands.WWebDownloadCmd", "Run WWebDownloadCmd...", LogLevel::Debug, "End WWebDownloadCmd",
     "Open document", "Unable to open the document.", &Common::downloadDocuments},
    {"Corvane.cvCommands.WFileCheckinCmd", "Run CheckinCmd", LogLevel::Info, "End CheckinCmd", "Checkin",
     "Unable to check in the document.", &Common::checkInDocument},
    {"Corvane.cvCommands.WFileCheckoutCmd", "Run CheckoutCmd", LogLevel::Info, "End CheckoutCmd", "Checkout",
     "Unable to check out the document.", &Common::checkOutDocument},
}};

const QString kOpenVerb = QStringLiteral("Corvane.cvCommands.WShellFileOpenCmd");
const QString kPrintVerb = QStringLiteral("Corvane.cvCommands.WShellFilePrintCmd");

// `servername` is the name a send action puts into its link files.
using MailAction = Common::ActionResult (*)(const Common&, const QStringList&, const QString& servername);

// A verb whose action mails documents or hands a filed e-mail to the mail client.
struct MailVerb {
    const char* verb;
    const char* tag;
    const char* runLine;
    // The tag of "Get document ID..." for the verbs that take the ids from
    // GetDocumentObjectID() and act only on some; null for the send verbs,
    // which take DocID as it is and act even on none.
    const char* idTag;
    const char* endLine;
    MailAction action;
};

const std::array<MailVerb, 7> kMailVerbs = {{
    {"Corvane.cvCommands.WSendCopyCmd", "cvAI:CMMN:COPY", "Run SendDocument...", nullptr, "End SendDocument",
     [](const Common& c, const QStringList& ids, const QString&) { return c.SendDocument(ids, false, {}); }},
    {"Corvane.cvCommands.WSendLinkCmd", "cvAI:CMMN:LINK", "Run SendLink...", nullptr, "End SendLink",
     [](const Common& c, const QStringList& ids, const QString& server) { return c.SendLink(ids, server, false, {}); }},
    {"Corvane.cvCommands.WSendCopyAndLinkCmd", "cvAI:CMMN:BOTH", "Run SendBoth", nullptr, "End SendDocument",
     [](const Common& c, const QStringList& ids, const QString& server) { return c.SendBoth(ids, server, false, {}); }},
    {"Corvane.cvCommands.WReplyCmd", "cvAI:CMMN:REPLYTO", "Run ReplyToCmd", "cvAI:REPLYTO", "End ReplyToCmd",
     [](const Common& c, const QStringList& ids, const QString&) { return c.ReplyTo(ids); }},
    {"Corvane.cvCommands.WReplyAllCmd", "cvAI:CMMN:REPLYALL", "Run ReplyAllCmd", "cvAI:REPLYALL", "End ReplyAllCmd",
     [](const Common& c, const QStringList& ids, const QString&) { return c.ReplyAll(ids); }},
    {"Corvane.cvCommands.WForwardCmd", "cvAI:CMMN:FWD", "Run ForwardCmd", "cvAI:FWD", "End ForwardCmd",
     [](const Common& c, const QStringList& ids, const QString&) { return c.Forward(ids); }},
    {"Corvane.cvCommands.WFileOpenEMLReadonlyCmd", "cvAI:CMMN:OPEN", "Run OpenEMLReadonlyCmd", "cvAI:OPEN",
     "End OpenEMLReadonlyCmd", [](const Common& c, const QStringList& ids, const QString&) { return c.openEML(ids); }},
}};

enum class ServerAnswer { Configured, Continue, Refused };

void notifyUnableToOpen()
{
    ApiHelper().showDetailedNotificationAlert(false, QStringLiteral("Open document"),
                                              QStringLiteral("Unable to open the document."));
}

// The link's ids of the allowed shape; the others are logged and dropped.
QStringList documentIDs(const CVLHandler& handler, IdSource source)
{
    const QStringList ids = source == IdSource::DocIDOrObjectID && !handler.DocID().isEmpty()
                                ? handler.DocID()
                                : handler.GetDocumentObjectID();
    return DocumentIdCheck::validOnly(ids, kLinkTag);
}

// A link names a server of its own only in its "dms" value. Requests always go
// to the configured server, so a foreign name is acted on only when the user
// agrees; a closed alert, or one that cannot be shown, refuses.
ServerAnswer serverAccepted(const CVLHandler& handler)
{
    const QString configured = Global::ServerName();
    const auto login = LoginManager::shared();
    const QStringList names{Global::ServerURL(), configured, login ? login->ServerName() : QString()};
    if (LinkServerName::namesConfiguredServer(handler.Server(), names))
        return ServerAnswer::Configured;
    CORVANE_LOG("Link names another server : " + handler.Server(), LogLevel::Warning, kLinkTag);
    const QString question = QStringLiteral("This link names the server \"%1\", which is not the server you are "
                                            "connected to. Continue with \"%2\"?")
                                 .arg(handler.Server(), configured);
    const AlertAction answer =
        CorvaneAlert::showAlert(question, {QStringLiteral("Continue"), QStringLiteral("Cancel")}, AlertStyle::Warning,
                                Constants::CorvaneTitle(), AlertAction::SecondButton);
    return answer == AlertAction::FirstButton ? ServerAnswer::Continue : ServerAnswer::Refused;
}

Common::CVLResult runCommandVerb(const Common& common, const CommandVerb& row, const CVLHandler& handler)
{
    CORVANE_LOG(QString::fromUtf8(row.runLine), row.runLevel, kCommonTag);
    CORVANE_LOG(kGetDocumentID, LogLevel::Info, kCommonTag);
    const QStringList ids = documentIDs(handler, IdSource::DocIDOrObjectID);
    if (ids.isEmpty())
        ApiHelper().showDetailedNotificationAlert(false, QString::fromUtf8(row.noIdAction),
                                                  QString::fromUtf8(row.noIdMessage));
    const CommandResult answer = (common.*row.action)(ids);
    CORVANE_LOG(QString::fromUtf8(row.endLine), LogLevel::Info, kCommonTag);
    Common::CVLResult result;
    result.status = !answer.status.isEmpty() && answer.status.last();
    result.message = answer.message.isEmpty() ? QString() : answer.message.last();
    return result;
}

// The open verb and the empty verb differ only in their log lines.
Common::CVLResult runOpenVerb(Common& common, const CVLHandler& handler, const QString& firstLine,
                              const QString& runLine)
{
    CORVANE_LOG(firstLine, LogLevel::Info, kCommonTag);
    const QStringList ids = documentIDs(handler, IdSource::ObjectID);
    if (ids.isEmpty()) {
        notifyUnableToOpen();
        return {};
    }
    CORVANE_LOG(runLine + debugDescription(ids), LogLevel::Debug, kCommonTag);
    const OpenDecisionResult opened = common.GetDocument(ids.first());
    CORVANE_LOG(QStringLiteral("End GetDocument"), LogLevel::Info, kCommonTag);
    return {opened.status, {}, opened.type, opened.message};
}

Common::CVLResult runPrintVerb(const Common& common, const CVLHandler& handler)
{
    CORVANE_LOG(QStringLiteral("Run PrintDocument...DocumentID"), LogLevel::Debug, kCommonTag);
    const QStringList ids = documentIDs(handler, IdSource::DocIDOrObjectID);
    if (ids.isEmpty())
        notifyUnableToOpen();
    const Common::PrintResult printed = common.printDocument(ids);
    CORVANE_LOG(QStringLiteral("**End printDocument"), LogLevel::Info, QStringLiteral("cvAI:CMMN:PRINT"));
    Common::CVLResult result;
    result.status = !printed.state.isEmpty() && printed.state.last();
    return result;
}

// Only the status reaches the result; the action's message goes to the closing log line.
Common::CVLResult runMailVerb(const Common& common, const MailVerb& row, const CVLHandler& handler,
                              const QString& servername, QString& actionMessage)
{
    const QString tag = QString::fromUtf8(row.tag);
    CORVANE_LOG(QString::fromUtf8(row.runLine), LogLevel::Info, tag);
    QStringList ids;
    if (row.idTag) {
        CORVANE_LOG(kGetDocumentID, LogLevel::Info, QString::fromUtf8(row.idTag));
        ids = documentIDs(handler, IdSource::ObjectID);
        if (ids.isEmpty()) {
            notifyUnableToOpen();
            return {};
        }
    } else {
        ids = DocumentIdCheck::validOnly(handler.DocID(), kLinkTag);
    }
    const Common::ActionResult answer = row.action(common, ids, servername);
    CORVANE_LOG(QString::fromUtf8(row.endLine), LogLevel::Info, tag);
    actionMessage = answer.message;
    Common::CVLResult result;
    result.status = answer.status;
    return result;
}

template <typename Row, std::size_t N>
const Row* rowOf(const std::array<Row, N>& rows, const QString& verb)
{
    for (const Row& row : rows)
        if (verb == QLatin1String(row.verb))
            return &row;
    return nullptr;
}

// The action of a parsed link; the verb is already in `result`.
Common::CVLResult dispatch(Common& common, const CVLHandler& handler, const QString& verb, QString& actionMessage)
{
    const CommandVerb* row = rowOf(kCommandVerbs, verb);
    const MailVerb* mailRow = rowOf(kMailVerbs, verb);
    const bool known = row || mailRow || verb == kOpenVerb || verb == kPrintVerb || verb.isEmpty();
    if (!known) {
        CORVANE_LOG("Verb is non empty " + verb, LogLevel::Info, kCommonTag);
        return {};
    }
    const ServerAnswer server = serverAccepted(handler);
    if (server == ServerAnswer::Refused)
        return {false, {}, ResultType::Return, {}};
    if (row)
        return runCommandVerb(common, *row, handler);
    if (verb == kPrintVerb)
        return runPrintVerb(common, handler);
    if (mailRow) {
        // The user chose to go on with the configured server, so its name goes into the link files.
        const QString servername = server == ServerAnswer::Continue ? Global::ServerName() : handler.Server();
        return runMailVerb(common, *mailRow, handler, servername, actionMessage);
    }
    if (verb.isEmpty())
        return runOpenVerb(common, handler, QStringLiteral("Verb is empty. Get document ID..."),
                           QStringLiteral("Run GetDocument...DocumentUD: "));
    return runOpenVerb(common, handler, kGetDocumentID, QStringLiteral("Run GetDocument...DocumentID: "));
}

// A link file's document id, checked like every id that comes from outside.
Common::CVLResult openLinkFileDocument(Common& common, const QString& documentID)
{
    CORVANE_LOG(QStringLiteral("**DLKFile**"), LogLevel::Info, QStringLiteral("cvAI:CMMN:DLK"));
    if (DocumentIdCheck::validOnly({documentID}, kLinkTag).isEmpty()) {
        notifyUnableToOpen();
        return {};
    }
    const OpenDecisionResult opened = common.GetDocument(documentID);
    return {opened.status, {}, opened.type, opened.message};
}

Common::CVLResult parseAndDispatch(Common& common, const QString& link, QString& actionMessage)
{
    CORVANE_LOG(QStringLiteral("**CVLDLK identifier**"), LogLevel::Info, kLinkTag);
    CVLHandler handler;
    if (link.isEmpty() || !handler.Parse(link))
        return {};
    const QString verb = handler.getVerb();
    CORVANE_LOG("**Action - " + verb, LogLevel::Debug, kCommonTag);
    Common::CVLResult result = dispatch(common, handler, verb, actionMessage);
    result.verb = verb;
    return result;
}

}  // namespace

Common::CVLResult Common::processCVLLink(const QString& cvldlkLink, bool dlkFile)
{
    CORVANE_LOG(QStringLiteral("Begin processCVLLink"), LogLevel::Info, kLinkTag);
    CORVANE_LOG(cvldlkLink, LogLevel::Info, QString());
    CORVANE_LOG(QStringLiteral("Processing CVL Link..."), LogLevel::Info, kLinkTag);
    CORVANE_LOG("Checking dlkfile or not..." + cvldlkLink, LogLevel::Debug, kLinkTag);
    // Only the send, reply, forward and open e-mail actions give a message here.
    QString actionMessage;
    const CVLResult result =
        dlkFile ? openLinkFileDocument(*this, cvldlkLink) : parseAndDispatch(*this, cvldlkLink, actionMessage);
    CORVANE_LOG(QStringLiteral("processCVLLink Result state:") + (result.status ? "true" : "false") + " message:" +
                    actionMessage,
                LogLevel::Debug, kCommonTag);
    CORVANE_LOG(QStringLiteral("End processCVLLink"), LogLevel::Info, kCommonTag);
    return result;
}

OpenDecisionResult Common::GetDocument(const QString& documentID)
{
    CORVANE_LOG(QStringLiteral("Begin GetDocumentID"), LogLevel::Info, kCommonTag);
    CORVANE_LOG("GetDocumentID() - " + documentID, LogLevel::Debug, kCommonTag);
    const OpenDecisionResult result = cicom.checkoutDocumentAfterEditClick(documentID);
    CORVANE_LOG(QStringLiteral("End GetDocumentID"), LogLevel::Info, kCommonTag);
    return result;
}

void Common::showDetailedNotificationAlert(bool success, const QString& subtitle, const QString& msg) const
{
    ApiHelper().showDetailedNotificationAlert(success, subtitle, msg);
}
