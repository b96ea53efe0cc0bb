/*
 * Provides the steps around a filing run: cutting a metadata file into records, working out what
 * is still to be filed, and telling the user and the mail client how it went. A run's filed
 * e-mails become a list of export paths through filedExports, and keepWhatIsLeftToFile compares
 * that list with the records on disk and rewrites the file if something remains. Reading and
 * rewriting use the same end mark, so a rewritten file can be read again by the next run. The
 * functions keep no state between calls beyond the files they write.
 */
#include "Automation/AutomationFilingSupport.h"

#include "Engine/MailMetadata.h"
#include "Foundation/Constants.h"
#include "Foundation/StandardOutput.h"
#include "Platform/Folders.h"
#include "Platform/PropertyList.h"
#include "Session/ApiHelper.h"
#include "Session/Global.h"

#include <QFileInfo>

namespace {

// The success list's error line carries its own spelling of the tag.
const QString kSuccessListTag = QStringLiteral("cvAI::VIEW");
const QString kSuccessListName = QStringLiteral("/Corvane/.emailFilingSuccessList.plist");
// It lists the user's mail subjects.
constexpr mode_t kSuccessListMode = 0600;

}  // namespace

namespace AutomationFilingSupport {

namespace {

QString metadataText(const QString& metadataPath)
{
    QString text;
    Global::ReadPRF(metadataPath, text);
    return text;
}

const QString kRecordEnd = QStringLiteral(";}");

QStringList recordsOf(const QString& text)
{
    // The split removes the mark from the records: "{a=1;}{b=2;}" gives "{a=1", "{b=2" and an
    // empty piece. Code that writes records back has to add the mark again.
    return text.split(kRecordEnd);
}

// The pairs that name a file the mail side exported for filing.
bool namesAnExport(const MailMetadata::Pair& pair)
{
    // The test for a value comes first because recordsLeftToFile dereferences the value after a
    // true answer.
    return pair.value && (pair.key == QLatin1String("emailfilePath") || pair.key == QLatin1String("attachment"));
}

QString pairText(const MailMetadata::Pair& pair)
{
    // A pair without a value is written as its bare key and one with an empty value as "key=", so
    // the difference survives a rewrite.
    return pair.value ? pair.key + QLatin1Char('=') + *pair.value : pair.key;
}

}  // namespace

QStringList metadataRecords(const QString& metadataPath)
{
    return recordsOf(metadataText(metadataPath));
}

QStringList readMetadataRecords(const QString& metadataPath)
{
    const QString text = metadataText(metadataPath);
    if (!text.isEmpty())
        printLine(text.trimmed());
    return recordsOf(text);
}

QStringList filedExports(const QList<EmailMetaData>& filed)
{
    QStringList paths;
    for (const EmailMetaData& metaData : filed)
        paths << metaData.EmlFilePath;
    return paths;
}

QStringList recordsLeftToFile(const QStringList& records, const QStringList& filed)
{
    QStringList left;
    for (const QString& record : records) {
        QStringList kept;
        // These two flags decide the record's fate. If a.eml is filed and b.pdf is still there,
        // "{emailfilePath=/x/a.eml;attachment=/x/b.pdf" becomes "{attachment=/x/b.pdf". With
        // nothing left the record is dropped, along with its other pairs.
        bool exportLeft = false;
        bool exportDropped = false;
        for (const MailMetadata::Pair& pair : MailMetadata::pairsOf(record)) {
            if (!namesAnExport(pair)) {
                kept << pairText(pair);
            } else if (filed.contains(*pair.value) || !QFileInfo::exists(*pair.value)) {
                // An export whose file has gone counts like a filed one: keeping its name would
                // send the next run after a file that is not there.
                exportDropped = true;
            } else {
                exportLeft = true;
                kept << pairText(pair);
            }
        }
        // A record that keeps all it names stays as the mail side wrote it.
        if (exportLeft)
            left << (exportDropped ? QLatin1Char('{') + kept.join(QLatin1Char(';')) : record);
    }
    return left;
}

bool keepWhatIsLeftToFile(const QString& metadataPath, const QStringList& filed)
{
    // The empty piece behind the last mark names no export and drops out here, so the rewrite adds
    // a closing mark itself: records A and B are written as "A;}B;}".
    const QStringList left = recordsLeftToFile(metadataRecords(metadataPath), filed);
    if (left.isEmpty())
        return false;
    // Unwritten, the file still names what is left; what was filed has gone from the folder.
    Global::WritePRF(metadataPath, left.join(kRecordEnd) + kRecordEnd);
    return true;
}

void writeEmailFilingSuccessList(const QList<EmailMetaData>& filed)
{
    QVariantMap subjects;
    for (const EmailMetaData& metaData : filed)
        subjects.insert(metaData.Subject, metaData.MsgID);
    const QString error =
        PropertyList::writeBinaryFile(Folders::userApplicationSupport() + kSuccessListName, subjects, kSuccessListMode);
    // The e-mails are already filed at this point, so a failed write is not passed on to the
    // caller.
    if (!error.isEmpty())
        CORVANE_LOG(error, LogLevel::Error, kSuccessListTag);
}

void markEmailsAsFiled(Mode mode, const QString& folderID)
{
    if (mode == Mode::SaveOutlookMail)
        Global::markEmailAsFiled(folderID);
    else if (mode == Mode::SaveAppleMail)
        Global::markAppleEmailAsFiled(folderID);
}

void notifyOutcome(std::optional<qsizetype> count, const QString& items)
{
    // Only an absent count means failure. A count of 0 is still announced as a success.
    const QString subtitle = count ? Constants::SuccessfullySaved() + QLatin1Char(' ') + QString::number(*count) +
                                         QLatin1Char(' ') + items
                                   : QStringLiteral("Failed to save ") + items + QLatin1Char(' ');
    ApiHelper().showDetailedNotificationAlert(count.has_value(), subtitle, QString());
}

QString printed(const QList<FilingEntry>& records)
{
    // Two records print as [[a: 1, b: 2], [c: 3]], and an empty list prints as [].
    QStringList entries;
    for (const FilingEntry& record : records) {
        QStringList pairs;
        for (auto it = record.cbegin(); it != record.cend(); ++it)
            pairs << it.key() + QStringLiteral(": ") + it.value();
        entries << QLatin1Char('[') + pairs.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return QLatin1Char('[') + entries.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace AutomationFilingSupport
