// The link dispatcher: a "cvl:" link, or the document a link file names, to its action.
#include "Common/Common.h"

#include "AutomationSwitches/Automation.h"
#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Foundation/DebugDescription.h"
#include "Links/CVLHandler.h"
#include "Links/DocumentIdCheck.h"
#include "Links/LinkRequest.h"
#include "Links/LinkServerName.h"
#include "Login/LoginManager.h"
#include "Session/ApiHelper.h"
#include "Session/Global.h"

#include <array>

namespace {

const QString kLinkTag = QStringLiteral("cvAI:CMMN:CVL");
const QString kCommonTag = QStringLiteral("cvAI:CMMN");
const QString kGetDocumentID = QStringLiteral("Get document ID...");

using DocumentAction = CommandResult (Common::*)(const QStringList&) const;

// A verb whose action is one of the document commands.
struct CommandVerb {
    LinkVerb verb;
    const char* runLine;
    LogLevel runLevel;
    const char* endLine;
    const char* noIdAction;
    const char* noIdMessage;
    DocumentAction action;
};

const std::array<CommandVerb, 3> kCommandVerbs = {{
    {LinkVerb::Download, "Run WWebDownloadCmd...", LogLevel::Debug, "End WWebDownloadCmd", "Open document",
     "Unable to open the document.", &Common::downloadDocuments},
    {LinkVerb::CheckIn, "Run CheckinCmd", LogLevel::Info, "End CheckinCmd", "Checkin",
     "Unable to check in the document.", &Common::checkInDocument},
    {LinkVerb::CheckOut, "Run CheckoutCmd", LogLevel::Info, "End CheckoutCmd", "Checkout",
     "Unable to check out the document.", &Common::checkOutDocument},
}};

// `servername` is the name a send action puts into its link files.
using MailAction = Common::ActionResult (*)(const Common&, const QStringList&, const QString& servername);

// A verb whose action mails documents or hands a filed e-mail to the mail client.
struct MailVerb {
    LinkVerb verb;
    const char* tag;
    const char* runLine;
    // The tag of "Get document ID..." for the verbs that act only on some
    // ids; null for the send verbs, which act even on none.
    const char* idTag;
    const char* endLine;
    MailAction action;
};

const std::array<MailVerb, 7> kMailVerbs = {{
    {LinkVerb::SendCopy, "cvAI:CMMN:COPY", "Run SendDocument...", nullptr, "End SendDocument",
     [](const Common& c, const QStringList& ids, const QString&) { return c.SendDocument(ids, false, {}); }},
    {LinkVerb::SendLink, "cvAI:CMMN:LINK", "Run SendLink...", nullptr, "End SendLink",
     [](const Common& c, const QStringList& ids, const QString& server) { return c.SendLink(ids, server, false, {}); }},
    {LinkVerb::SendBoth, "cvAI:CMMN:BOTH", "Run SendBoth", nullptr, "End SendDocument",
     [](const Common& c, const QStringList& ids, const QString& server) { return c.SendBoth(ids, server, false, {}); }},
    {LinkVerb::Reply, "cvAI:CMMN:REPLYTO", "Run ReplyToCmd", "cvAI:REPLYTO", "End ReplyToCmd",
     [](const Common& c, const QStringList& ids, const QString&) { return c.ReplyTo(ids); }},
    {LinkVerb::ReplyAll, "cvAI:CMMN:REPLYALL", "Run ReplyAllCmd", "cvAI:REPLYALL", "End ReplyAllCmd",
     [](const Common& c, const QStringList& ids, const QString&) { return c.ReplyAll(ids); }},
    {LinkVerb::Forward, "cvAI:CMMN:FWD", "Run ForwardCmd", "cvAI:FWD", "End ForwardCmd",
     [](const Common& c, const QStringList& ids, const QString&) { return c.Forward(ids); }},
    {LinkVerb::OpenEmail, "cvAI:CMMN:OPEN", "Run OpenEMLReadonlyCmd", "cvAI:OPEN", "End OpenEMLReadonlyCmd",
     [](const Common& c, const QStringList& ids, const QString&) { return c.openEML(ids); }},
}};

// Requests always go to the configured server, whatever "dms" a link names.
bool namesAnotherServer(const LinkRequest& request)
{
    const auto login = LoginManager::shared();
    const QStringList names{Global::ServerURL(), Global::ServerName(), login ? login->ServerName() : QString()};
    if (LinkServerName::namesConfiguredServer(request.server, names))
        return false;
    CORVANE_LOG("Link names another server : " + CVLHandler::logged(request.server), LogLevel::Warning, kLinkTag);
    return true;
}

// A link from anywhere must not check in the user's unfinished edit, or act
// on a pile of documents, or on another server's behalf, unasked. An
// automation run has nobody to ask about its own actions; a foreign server is
// asked about all the same. A closed alert, or one that cannot be shown, refuses.
bool userAgrees(const LinkRequest& request)
{
    const bool foreign = namesAnotherServer(request);
    const bool asksFirst = request.asksFirst() && !Automation().CheckIfAutomationServiceMenuAction();
    if (!foreign && !asksFirst)
        return true;
    const AlertAction answer = CorvaneAlert::showAlert(
        request.question(Global::ServerName(), foreign, asksFirst), {QStringLiteral("Continue"), QStringLiteral("Cancel")},
        AlertStyle::Warning, Constants::CorvaneTitle(), AlertAction::SecondButton);
    return answer == AlertAction::FirstButton;
}

Common::CVLResult runCommandVerb(const Common& common, const CommandVerb& row, const QStringList& ids)
{
    CORVANE_LOG(QString::fromUtf8(row.runLine), row.runLevel, kCommonTag);
    CORVANE_LOG(kGetDocumentID, LogLevel::Info, kCommonTag);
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
Common::CVLResult runOpenVerb(Common& common, const QStringList& ids, const QString& firstLine, const QString& runLine)
{
    CORVANE_LOG(firstLine, LogLevel::Info, kCommonTag);
    if (ids.isEmpty()) {
        Common::notifyUnableToOpen();
        return {};
    }
    CORVANE_LOG(runLine + debugDescription(ids), LogLevel::Debug, kCommonTag);
    const OpenDecisionResult opened = common.GetDocument(ids.first());
    CORVANE_LOG(QStringLiteral("End GetDocument"), LogLevel::Info, kCommonTag);
    return {opened.status, {}, opened.type, opened.message};
}

Common::CVLResult runPrintVerb(const Common& common, const QStringList& ids)
{
    CORVANE_LOG(QStringLiteral("Run PrintDocument...DocumentID"), LogLevel::Debug, kCommonTag);
    if (ids.isEmpty())
        Common::notifyUnableToOpen();
    const Common::PrintResult printed = common.printDocument(ids);
    CORVANE_LOG(QStringLiteral("**End printDocument"), LogLevel::Info, QStringLiteral("cvAI:CMMN:PRINT"));
    Common::CVLResult result;
    result.status = !printed.state.isEmpty() && printed.state.last();
    return result;
}

// Only the status reaches the result; the action's message goes to the closing log line.
Common::CVLResult runMailVerb(const Common& common, const MailVerb& row, const QStringList& ids,
                              QString& actionMessage)
{
    const QString tag = QString::fromUtf8(row.tag);
    CORVANE_LOG(QString::fromUtf8(row.runLine), LogLevel::Info, tag);
    if (row.idTag) {
        CORVANE_LOG(kGetDocumentID, LogLevel::Info, QString::fromUtf8(row.idTag));
        if (ids.isEmpty()) {
            Common::notifyUnableToOpen();
            return {};
        }
    }
    // The link files name the server the requests go to, in its configured
    // form: never the link's own text for it.
    const Common::ActionResult answer = row.action(common, ids, Global::ServerName());
    CORVANE_LOG(QString::fromUtf8(row.endLine), LogLevel::Info, tag);
    actionMessage = answer.message;
    Common::CVLResult result;
    result.status = answer.status;
    return result;
}

template <typename Row, std::size_t N>
const Row* rowOf(const std::array<Row, N>& rows, LinkVerb verb)
{
    for (const Row& row : rows)
        if (row.verb == verb)
            return &row;
    return nullptr;
}

// The action of a link that parsed; the verb goes into the result afterwards.
Common::CVLResult dispatch(Common& common, const LinkRequest& request, QString& actionMessage)
{
    if (request.decision == LinkRequest::Decision::OtherVerb) {
        CORVANE_LOG("Verb is non empty " + CVLHandler::logged(request.verb), LogLevel::Info, kCommonTag);
        return {};
    }
    if (const std::optional<QString> refusal = request.refusal())
        return Common::refuseLink(*refusal);
    if (!userAgrees(request))
        return {false, {}, ResultType::Return, {}};
    const LinkVerb verb = request.row->verb;
    const QStringList& ids = request.documentIDs;
    if (const CommandVerb* row = rowOf(kCommandVerbs, verb))
        return runCommandVerb(common, *row, ids);
    if (verb == LinkVerb::Print)
        return runPrintVerb(common, ids);
    if (const MailVerb* row = rowOf(kMailVerbs, verb))
        return runMailVerb(common, *row, ids, actionMessage);
    if (verb == LinkVerb::None)
        return runOpenVerb(common, ids, QStringLiteral("Verb is empty. Get document ID..."),
                           QStringLiteral("Run GetDocument...DocumentUD: "));
    return runOpenVerb(common, ids, kGetDocumentID, QStringLiteral("Run GetDocument...DocumentID: "));
}

// A link file's document id, checked like every id that comes from outside.
Common::CVLResult openLinkFileDocument(Common& common, const QString& documentID)
{
    CORVANE_LOG(QStringLiteral("**DLKFile**"), LogLevel::Info, QStringLiteral("cvAI:CMMN:DLK"));
    if (!DocumentIdCheck::isValid(documentID)) {
        CORVANE_LOG("Invalid document id in link file : " + CVLHandler::logged(documentID), LogLevel::Warning,
                    kLinkTag);
        return Common::refuseLink(LinkRequest::NotALinkMessage);
    }
    const OpenDecisionResult opened = common.GetDocument(documentID);
    return {opened.status, {}, opened.type, opened.message};
}

Common::CVLResult parseAndDispatch(Common& common, const QString& link, QString& actionMessage)
{
    CORVANE_LOG(QStringLiteral("**CVLDLK identifier**"), LogLevel::Info, kLinkTag);
    const LinkRequest request = LinkRequest::of(link);
    if (request.decision != LinkRequest::Decision::NotALink)
        CORVANE_LOG("**Action - " + CVLHandler::logged(request.verb), LogLevel::Debug, kCommonTag);
    Common::CVLResult result = dispatch(common, request, actionMessage);
    result.verb = request.verb;
    return result;
}

}  // namespace

void Common::notifyUnableToOpen()
{
    ApiHelper().showDetailedNotificationAlert(false, QStringLiteral("Open document"),
                                              rawValue(Constants::MethodOutput::openDocumentFailed));
}

Common::CVLResult Common::refuseLink(const QString& message)
{
    ApiHelper().showDetailedNotificationAlert(false, QStringLiteral("Open document"), message);
    return {false, {}, ResultType::None, message};
}

Common::CVLResult Common::processCVLLink(const QString& cvldlkLink, bool dlkFile)
{
    CORVANE_LOG(QStringLiteral("Begin processCVLLink"), LogLevel::Info, kLinkTag);
    // A link from outside may be of any length: what is longer than any real
    // link shows as its start and its length.
    CORVANE_LOG(CVLHandler::logged(cvldlkLink), LogLevel::Info, QString());
    CORVANE_LOG(QStringLiteral("Processing CVL Link..."), LogLevel::Info, kLinkTag);
    CORVANE_LOG("Checking dlkfile or not..." + CVLHandler::logged(cvldlkLink), LogLevel::Debug, kLinkTag);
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
