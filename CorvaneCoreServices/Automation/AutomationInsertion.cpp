#include "Automation/Automation.h"

#include "Engine/CheckInAndCheckOutManager.h"
#include "Platform/PlistValue.h"
#include "Session/Global.h"

#include <QCoreApplication>

#include <functional>
#include <map>

namespace {

const QString kViewTag = QStringLiteral("cvAI:VIEW");

struct SendRow {
    QString begin;
    QString end;
    std::function<MailSendResult()> send;
};

QString insertActionFor(const QString& application)
{
    const QString name = application.toLower();
    if (name == QStringLiteral("excel"))
        return QStringLiteral("InsertExcelLink");
    if (name == QStringLiteral("powerpoint"))
        return QStringLiteral("InsertPowerpointLink");
    return QStringLiteral("InsertWordLink");
}

QString versionOf(const QString& documentID)
{
    QString database;
    QString number;
    QString version;
    Global::getDocumentInfo(documentID, database, number, version);
    return version;
}

}  // namespace

QStringList Automation::processArguments()
{
    return QCoreApplication::arguments();
}

DocProfileAndDocumentID Automation::getHyperLinkOfDocument(const QStringList& /*arguments*/)
{
    CORVANE_LOG(QStringLiteral("##AT: Begin getHyperLinkOfDocument"), LogLevel::Info, "");
    DocProfileAndDocumentID answer = CheckIfDocProfileAndDocumentID();
    CORVANE_LOG(QStringLiteral("##AT: profile:{}"), LogLevel::Info, "");
    CORVANE_LOG(QStringLiteral("##AT: Docprofile:") + debugDescription(answer.docprofile), LogLevel::Info, "");
    CORVANE_LOG(QStringLiteral("##AT: End getHyperLinkOfDocument"), LogLevel::Info, "");
    return answer;
}

bool Automation::executeInsertHyperLink(const QStringList& arguments)
{
    const QStringList own = processArguments();
    if (own.size() < 3 || own.at(2).isEmpty())
        return false;
    const DocProfileAndDocumentID request = getHyperLinkOfDocument(arguments);
    if (request.documentID.isEmpty())
        return false;
    const QString insertAction = insertActionFor(own.at(2));
    if (request.docprofile.isEmpty())
        return false;
    const QVariantMap& profile = request.docprofile;
    std::optional<QString> link = PlistValue::stringValue(profile, QStringLiteral("cvl"));
    const std::optional<QString> id = PlistValue::stringValue(profile, QStringLiteral("id"));
    std::optional<QString> latest = PlistValue::stringValue(profile, QStringLiteral("latest"));
    const std::optional<QString> name = PlistValue::stringValue(profile, QStringLiteral("name"));
    const std::optional<QString> extension = PlistValue::stringValue(profile, QStringLiteral("extension"));
    if (!latest && id)
        latest = id;
    if (link)
        link->replace(QStringLiteral("cvl:"), QStringLiteral("cvl://"));
    CORVANE_LOG(QStringLiteral("Inserting Hyperlink - [%1 %2 %3 %4.%5]")
                    .arg(debugDescription(id), debugDescription(latest), debugDescription(link),
                         debugDescription(name), debugDescription(extension)),
                LogLevel::Info, "");
    if (!id || !latest)
        return false;
    QString database;
    QString number;
    QString version;
    Global::getDocumentInfo(*id, database, number, version);
    if (request.action == QStringLiteral("1")) {
        version = versionOf(*latest);
        const QString thisVersion = versionOf(*id);
        if (!thisVersion.isEmpty() && !version.isEmpty() && link)
            link->replace(QStringLiteral("ver=") + thisVersion, QStringLiteral("ver=") + version);
    }
    if (!name || !link)
        return false;
    return Global::insertHyperLink(insertAction, number, version, *link, *name, *name);
}

void Automation::executeInsertAttachment(const QString& selected, const QString& insertAttachmentAction,
                                         const QString& serverName, bool isDraftWindow)
{
    CheckInAndCheckOutManager engine;
    CORVANE_LOG(QStringLiteral("Begin executeInsertAttachment"), LogLevel::Info, kViewTag);
    CORVANE_LOG(QStringLiteral("Executing insert attachment action...") + selected, LogLevel::Info, kViewTag);
    const QStringList ids = selected.split(u',');
    CORVANE_LOG(QStringLiteral("Selected documents list - ") + debugDescription(ids), LogLevel::Debug, kViewTag);
    CORVANE_LOG(QStringLiteral("Insert Attachment Action - ") + insertAttachmentAction, LogLevel::Debug, kViewTag);
    const QStringList own = processArguments();
    if (own.size() >= 3) {
        const QString& mailClient = own.at(2);
        // The insert-attachment codes: what goes into the mail, and the lines around it.
        const std::map<QString, SendRow> rows{
            {QStringLiteral("1"),
             {QStringLiteral("Begin _common.SendDocument"), QStringLiteral("End _common.SendDocument"),
              [&] { return engine.SendDocument(ids, true, mailClient, isDraftWindow); }}},
            {QStringLiteral("2"),
             {QStringLiteral("Begin _common.SendLink"), QStringLiteral("End _common.SendLink"),
              [&] { return engine.SendLink(ids, serverName, true, mailClient, isDraftWindow); }}},
            {QStringLiteral("3"),
             {QStringLiteral("Begin _common.SendBoth"), QStringLiteral("End  _common.SendBoth"),
              [&] { return engine.SendBoth(ids, serverName, true, mailClient, isDraftWindow); }}},
        };
        if (const auto row = rows.find(insertAttachmentAction); row != rows.end()) {
            CORVANE_LOG(row->second.begin, LogLevel::Info, kViewTag);
            const MailSendResult sent = row->second.send();
            writeCheckinResultInPlist(sent.status, QString(), QString(), sent.errorDescription, oneEmptyRecord);
            CORVANE_LOG(row->second.end, LogLevel::Info, kViewTag);
        }
    }
    CORVANE_LOG(QStringLiteral("End executeInsertAttachment"), LogLevel::Info, kViewTag);
}
