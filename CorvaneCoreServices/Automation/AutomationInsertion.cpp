/*
 * Inserts a document's hyperlink or attachments into an application named by the third argument of
 * the process itself, not of the list a caller passes in. For a link, the document's profile is
 * turned into a DocumentHyperlink, whose parts go to Global::insertHyperLink, and the caller gets
 * a bool to report. For attachments, AttachmentInsertion does the sending and the result is
 * written from a callback.
 */
#include "AutomationSwitches/Automation.h"

#include "Automation/AttachmentInsertion.h"
#include "Engine/CheckInAndCheckOutManager.h"
#include "Session/DocumentHyperlink.h"
#include "Session/Global.h"

#include <QCoreApplication>

namespace {

const QString kViewTag = QStringLiteral("cvAI:VIEW");

// Case does not matter, so "Excel" and "excel" both give InsertExcelLink. A name that is neither
// Excel nor PowerPoint, an unknown one included, falls back to the Word action.
QString insertActionFor(const QString& application)
{
    const QString name = application.toLower();
    if (name == QStringLiteral("excel"))
        return QStringLiteral("InsertExcelLink");
    if (name == QStringLiteral("powerpoint"))
        return QStringLiteral("InsertPowerpointLink");
    return QStringLiteral("InsertWordLink");
}

}  // namespace

QStringList Automation::processArguments()
{
    // Qt gives an empty list while no QCoreApplication exists; the size checks in the callers then
    // stop the insertion.
    return QCoreApplication::arguments();
}

DocProfileAndDocumentID Automation::getHyperLinkOfDocument(const QStringList& /*arguments*/)
{
    CORVANE_LOG(QStringLiteral("##AT: Begin getHyperLinkOfDocument"), LogLevel::Info, "");
    // The profile and id come from this call alone; the argument list plays no part in finding
    // them.
    DocProfileAndDocumentID answer = CheckIfDocProfileAndDocumentID();
    CORVANE_LOG(QStringLiteral("##AT: profile:{}"), LogLevel::Info, "");
    CORVANE_LOG(QStringLiteral("##AT: Docprofile:") + debugDescription(answer.docprofile), LogLevel::Info, "");
    CORVANE_LOG(QStringLiteral("##AT: End getHyperLinkOfDocument"), LogLevel::Info, "");
    return answer;
}

bool Automation::executeInsertHyperLink(const QStringList& arguments)
{
    const QStringList own = processArguments();
    // This and the later checks answer a plain false, which insertLink reports as "Failed to
    // insert hyperlink". The log has to tell which step stopped.
    if (own.size() < 3 || own.at(2).isEmpty())
        return false;
    const DocProfileAndDocumentID request = getHyperLinkOfDocument(arguments);
    if (request.documentID.isEmpty())
        return false;
    const QString insertAction = insertActionFor(own.at(2));
    if (request.docprofile.isEmpty())
        return false;
    const DocumentHyperlink hyperlink = DocumentHyperlink::fromEntry(request.docprofile);
    CORVANE_LOG(QStringLiteral("Inserting Hyperlink - ") + hyperlink.described(), LogLevel::Info, "");
    // The id and latest parts are required before a target is worked out, and the name and link
    // before the insertion, which dereferences the name.
    if (!hyperlink.id || !hyperlink.latest)
        return false;
    // Only the exact text "1" passes true; an empty or different action passes false.
    const DocumentHyperlink::Target target = hyperlink.target(request.action == QStringLiteral("1"));
    if (!hyperlink.name || !hyperlink.link)
        return false;
    return Global::insertHyperLink(insertAction, target.number, target.version, target.link, *hyperlink.name,
                                   *hyperlink.name);
}

void Automation::executeInsertAttachment(const QString& selected, const QString& insertAttachmentAction,
                                         const QString& serverName, bool isDraftWindow)
{
    CheckInAndCheckOutManager engine;
    CORVANE_LOG(QStringLiteral("Begin executeInsertAttachment"), LogLevel::Info, kViewTag);
    CORVANE_LOG(QStringLiteral("Executing insert attachment action...") + selected, LogLevel::Info, kViewTag);
    // Unlike documentIDList, this split strips neither blanks nor quotes, so the ids must arrive
    // as plain "a,b". An empty text gives a list with one empty id.
    const QStringList ids = selected.split(u',');
    CORVANE_LOG(QStringLiteral("Selected documents list - ") + debugDescription(ids), LogLevel::Debug, kViewTag);
    CORVANE_LOG(QStringLiteral("Insert Attachment Action - ") + insertAttachmentAction, LogLevel::Debug, kViewTag);
    const QStringList own = processArguments();
    // With fewer than three process arguments there is no application to name, so nothing is sent
    // and no result is written.
    if (own.size() >= 3) {
        // The callback captures this object, so the object has to live until the sending has
        // reported back.
        AttachmentInsertion::send(engine, insertAttachmentAction, {ids, serverName, own.at(2), isDraftWindow},
                                  [this](const MailSendResult& sent) {
                                      writeCheckinResultInPlist(sent.status, QString(), QString(),
                                                                sent.errorDescription, oneEmptyRecord);
                                  });
    }
    CORVANE_LOG(QStringLiteral("End executeInsertAttachment"), LogLevel::Info, kViewTag);
}
