/*
 * Builds the local store's row for a document placed in the checkout folder, derives the names and
 * ids shown in messages, and passes check-in results on to the automation plist. AddRecord splits
 * the document id, gathers the file's facts and saves them through PersistentController;
 * getFileNameFromCacheData later reads the stored path back, and constructActionWithFilename puts
 * its name into a message. The two automation methods do nothing to the plist unless the
 * automation switch reports a run.
 */
#include "Engine/CheckInAndCheckOutManager.h"

#include "Engine/PersistentController.h"
#include "Platform/URLSession.h"
#include "Foundation/DebugDescription.h"
#include "Session/Global.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

const QString kTag = QStringLiteral("CICOM");

// Works on the text of the path alone, so the file need not exist; a path that ends in a slash
// gives an empty name.
QString lastPathComponent(const QString& path)
{
    return QFileInfo(path).fileName();
}

}  // namespace

// The REST client is built on the shared session, so engines in one program do not each open a
// session of their own.
CheckInAndCheckOutManager::CheckInAndCheckOutManager()
    : m_corvaneRestAPI(URLSession::shared())
{
}

CheckInAndCheckOutManager::~CheckInAndCheckOutManager() = default;

// The operator's name is not stored. The status sets two fields together: true gives "SUCCESS"
// with 3001, false gives "FAILED" with 3000, while the current state is "DOWNLOAD" either way.
bool CheckInAndCheckOutManager::AddRecord(const QString& Docid, const QString& fullfilePath, const QString& authorName,
                                          const QString& /*operatorName*/, const QString& action, bool status,
                                          Access_Level accessPermision)
{
    CORVANE_LOG(QStringLiteral("Begin Add new Record"), LogLevel::Info, kTag);
    // Taken once, so that when neither file date can be read, both date fields fall back to the
    // very same instant.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QString database;
    QString number;
    QString version;
    Global::getDocumentInfo(Docid, database, number, version);
    // "docid" receives only the number split from the id, "documentid" the whole id, so a lookup
    // has to use the matching one. The counters are cast to qint64 because a plain 0 would be
    // stored in the variant as an int.
    const QVariantMap record{
        {rawValue(PersistentAttribute::docid), number},
        {rawValue(PersistentAttribute::documentname), getFileNameOnly(fullfilePath)},
        {rawValue(PersistentAttribute::database), database},
        {rawValue(PersistentAttribute::version), version},
        {rawValue(PersistentAttribute::author), authorName},
        {rawValue(PersistentAttribute::userid), Global::UserID()},
        {rawValue(PersistentAttribute::type), Global::getDocumentClassType(fullfilePath).documentType},
        {rawValue(PersistentAttribute::fullfilepath), fullfilePath},
        {rawValue(PersistentAttribute::processid), qint64(0)},
        {rawValue(PersistentAttribute::filesize), QVariant::fromValue<quint64>(Global::getFileSize(fullfilePath))},
        {rawValue(PersistentAttribute::documentid), Docid},
        {rawValue(PersistentAttribute::server), Global::ServerURL()},
        {rawValue(PersistentAttribute::lastModifiedDate), Global::getFileModifiedDate(fullfilePath).value_or(now)},
        {rawValue(PersistentAttribute::createDate), Global::getCreationDate(fullfilePath).value_or(now)},
        {rawValue(PersistentAttribute::currentstate), QStringLiteral("DOWNLOAD")},
        {rawValue(PersistentAttribute::lastaction), action},
        {rawValue(PersistentAttribute::previousstate), QString()},
        {rawValue(PersistentAttribute::retrycount), qint64(0)},
        {rawValue(PersistentAttribute::previousstatus), QString()},
        {rawValue(PersistentAttribute::currentstatus), status ? QStringLiteral("SUCCESS") : QStringLiteral("FAILED")},
        {rawValue(PersistentAttribute::accesspermission), QString(rawValue(accessPermision))},
        {rawValue(PersistentAttribute::mappingcode), qint64(status ? 3001 : 3000)},
    };
    CORVANE_LOG(QStringLiteral("VFM-CCM: Add new Record ") + debugDescription(QVariant(record)), LogLevel::Info, "");
    const bool saved = PersistentController::Save(record);
    CORVANE_LOG(QStringLiteral("End Add new Record result :") + debugDescription(saved),
                LogLevel::Info, kTag);
    return saved;
}

QString CheckInAndCheckOutManager::getFileNameOnly(const QString& fullFilePath)
{
    CORVANE_LOG(QStringLiteral("Begin getFileNameOnly"), LogLevel::Info, kTag);
    const QString name = lastPathComponent(fullFilePath);
    // The last bracket counts, so "Plan (old) (LIB-7).docx" becomes "Plan (old)", losing the
    // extension with the bracket. "Plan.docx" has none and stays whole, and a name that starts
    // with its only bracket gives an empty text.
    const qsizetype bracket = name.lastIndexOf(QLatin1Char('('));
    const QString result = bracket < 0 ? name : name.left(bracket).trimmed();
    CORVANE_LOG(QStringLiteral("Begin getFileNameOnly ") + result, LogLevel::Info, kTag);
    return result;
}

// Number "123" and version "2" give "#123.v2". Only an empty number leads to an empty result; the
// database is fetched because the split fills all three, but is not used.
QString CheckInAndCheckOutManager::getFormattedDocid(const QString& docid)
{
    QString database;
    QString number;
    QString version;
    Global::getDocumentInfo(docid, database, number, version);
    return number.isEmpty() ? QString() : QLatin1Char('#') + number + QStringLiteral(".v") + version;
}

QString CheckInAndCheckOutManager::getFileNameFromCacheData(const QString& docid)
{
    const QVariant path = PersistentController::GetState(docid, PersistentAttribute::fullfilepath);
    // The type is tested because toString would also turn a number or a date into text, which
    // would then pass for a file name.
    return path.typeId() == QMetaType::QString ? lastPathComponent(path.toString()) : QString();
}

// "Check-in" and a stored path ending in "Plan.docx" give "Check-in for Plan.docx"; without a
// stored name the action comes back unchanged. Unlike getFileNameOnly, this keeps the bracket part
// and the extension.
QString CheckInAndCheckOutManager::constructActionWithFilename(const QString& docid, const QString& action)
{
    CORVANE_LOG(QStringLiteral("Begin constructActionWithFilename"), LogLevel::Info, kTag);
    const QString fileName = getFileNameFromCacheData(docid);
    if (fileName.isEmpty()) {
        CORVANE_LOG(QStringLiteral("constructActionWithFilename path empty"), LogLevel::Info, kTag);
        return action;
    }
    CORVANE_LOG(QStringLiteral("constructActionWithFilename path not empty"), LogLevel::Info, kTag);
    const QString message = action + QStringLiteral(" for ") + fileName;
    CORVANE_LOG(QStringLiteral("constructActionWithFilename action message: ") + message, LogLevel::Info, kTag);
    return message;
}

void CheckInAndCheckOutManager::ifAutomationThenUpdateAutomationPlist(bool status, const QString& errorDescription,
                                                                      const QString& filePath, const QString& docid)
{
    const QString tag = QStringLiteral("CICOM:AT");
    CORVANE_LOG(QStringLiteral("Begin ifAutomationThenUpdateAutomationPlist"), LogLevel::Info, tag);
    if (m_automation.CheckIfAutomationServiceMenuAction()) {
        CORVANE_LOG(QStringLiteral("Automation true"), LogLevel::Info, tag);
        // The error text comes third in this method's parameters but fourth in the call; all are
        // QString, so a mix-up would compile. The list holds one empty record, so it does not
        // count as empty: "FailedCheckinDocList" is written with one empty dictionary, on success
        // as well.
        m_automation.writeCheckinResultInPlist(status, filePath, docid, errorDescription, {CacheRecord()});
    }
    CORVANE_LOG(QStringLiteral("End ifAutomationThenUpdateAutomationPlist"), LogLevel::Info, tag);
}

// Same write as ifAutomationThenUpdateAutomationPlist, but the caller supplies the log line, which
// appears only during an automation run. The error text reaches the plist only when the status is
// false.
void CheckInAndCheckOutManager::writeAutomationResult(const QString& running, bool status,
                                                      const QString& errorDescription, const QString& filePath,
                                                      const QString& docid)
{
    if (!m_automation.CheckIfAutomationServiceMenuAction())
        return;
    CORVANE_LOG(running, LogLevel::Info, kTag);
    m_automation.writeCheckinResultInPlist(status, filePath, docid, errorDescription, {CacheRecord()});
}
