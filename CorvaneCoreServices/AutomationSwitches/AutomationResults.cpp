/*
 * Records the outcome of an operation in the automation result plist and echoes to log and
 * standard output whether the record was written. The dictionary writers put their keys into a
 * lambda that mergeResults runs between reading and rewriting the plist under a file lock, and its
 * answer goes to reportOutcome. Keys a writer does not set survive from earlier writes, so results
 * of several steps gather in one dictionary. writeComponentTestingResultInPlist keeps an array at
 * the same path instead; each form starts anew when it finds the other.
 */
#include "AutomationSwitches/Automation.h"

#include "Foundation/StandardOutput.h"
#include "Platform/FileLock.h"
#include "Platform/PlistValue.h"
#include "Platform/PropertyList.h"
#include "Session/Global.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>

namespace {

const QString kComponentTag = QStringLiteral("AT");

// The only keys removeNullValuesFromDictionary copies. A record's value under a key not listed
// here never reaches "FailedCheckinDocList", so a new column has to be added here as well.
const std::array<QString, 9> kCacheRecordKeys = {
    QStringLiteral("docid"),         QStringLiteral("database"),     QStringLiteral("server"),
    QStringLiteral("failedmessage"), QStringLiteral("currentstate"), QStringLiteral("currentstatus"),
    QStringLiteral("documentname"),  QStringLiteral("fullfilepath"), QStringLiteral("version"),
};

QString yesOrNo(bool status)
{
    return status ? QStringLiteral("YES") : QStringLiteral("NO");
}

QString trueOrFalse(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Boxes each flag separately, because a QList<bool> does not convert to QVariant by itself as a
// QStringList does. Order is kept, so flag i still lines up with entry i of the lists written
// beside it.
QVariantList booleans(const QList<bool>& values)
{
    QVariantList list;
    for (bool value : values)
        list << value;
    return list;
}

// Three kinds of nothing count as null: no value in the optional, an invalid variant, and a
// variant that is itself null. An empty but non-null text is a value and is kept.
bool isNull(const std::optional<QVariant>& value)
{
    return !value || !value->isValid() || value->isNull();
}

// Writers of several programs read, change and replace the same file; the lock
// beside it lets them take turns, so no result is lost to a concurrent rewrite.
QString lockPathOf(const QString& resultPath)
{
    // The suffix goes after the whole name, so "result.plist" is guarded by "result.plist.lock". A
    // lock on the plist itself would stay with the old file once a write replaces it.
    return resultPath + QStringLiteral(".lock");
}

// "uploadDocuments" as it stands when it is a list of dictionaries of texts.
QVariantList uploadEntries(const QVariantMap& results)
{
    const std::optional<QVariantList> entries = PlistValue::arrayValue(results, QStringLiteral("uploadDocuments"));
    if (!entries)
        return {};
    // One entry that is no dictionary, or one field that is no text, rejects the whole list. The
    // caller then appends to an empty list, and its write replaces the old value. An empty list
    // passes, since all_of holds for no elements.
    const bool wellFormed = std::all_of(entries->cbegin(), entries->cend(), [](const QVariant& entry) {
        const std::optional<QVariantMap> fields = PlistValue::asDictionary(entry);
        return fields && std::all_of(fields->cbegin(), fields->cend(), [](const QVariant& field) {
                   return PlistValue::asString(field).has_value();
               });
    });
    return wellFormed ? *entries : QVariantList();
}

// The entries of the array form as they stand; an unusable file starts a new list.
QVariantList componentTestEntries(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        printLine(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return {};
    }
    const QByteArray bytes = file.readAll();
    // An empty file starts a new list without a message, while one that cannot be opened or parsed
    // is told on standard output first.
    if (bytes.isEmpty())
        return {};
    const PropertyList::ReadResult parsed = PropertyList::fromBytes(bytes);
    if (!parsed.value) {
        printLine(path + QStringLiteral(": ") + parsed.error);
        return {};
    }
    const std::optional<QVariantList> entries = PlistValue::asArray(*parsed.value);
    if (!entries)
        return {};
    // As with the upload list, a single element of another type discards all of them; the fields
    // inside the dictionaries are not checked here.
    const bool allDictionaries = std::all_of(entries->cbegin(), entries->cend(), [](const QVariant& entry) {
        return PlistValue::asDictionary(entry).has_value();
    });
    return allDictionaries ? *entries : QVariantList();
}

}  // namespace

// Runs one read, change and write turn on the dictionary and returns whether the write succeeded.
// The change runs at most once, before this method returns, so lambdas may capture their arguments
// by reference. It runs while the lock is held and should only edit the map it is given.
bool Automation::mergeResults(const std::function<void(QVariantMap& results)>& change)
{
    const QString path = getAutomationPlistPath();
    // Lives until the method returns, so reading, changing and writing are one turn. Released
    // before the write, it would let another writer's keys be overwritten by the older map held
    // here.
    const FileLock lock(lockPathOf(path), ResultFileMode);
    if (!lock.held()) {
        CORVANE_LOG(QStringLiteral("Cannot lock the automation result plist ") + path, LogLevel::Warning, "");
        return false;
    }
    QVariantMap results;
    if (QFileInfo::exists(path)) {
        CORVANE_LOG(QStringLiteral("plist path exists"), LogLevel::Info, "");
        const PropertyList::ReadResult existing = PropertyList::readFile(path);
        // A file that cannot be parsed and one whose root is no dictionary both end as nullopt.
        // The results then stay empty, and the write below replaces the old content.
        const std::optional<QVariantMap> dictionary =
            existing.value ? PlistValue::asDictionary(*existing.value) : std::nullopt;
        if (dictionary)
            results = *dictionary;
        else
            CORVANE_LOG(QStringLiteral("The automation result plist holds no dictionary; it is started anew"),
                        LogLevel::Info, "");
    }
    change(results);
    const QString error = PropertyList::writeXmlFile(path, results, ResultFileMode);
    if (!error.isEmpty())
        CORVANE_LOG(QStringLiteral("Cannot write the automation result plist: ") + error, LogLevel::Warning, "");
    return error.isEmpty();
}

// Prints "true" or "false" for the writing of the plist, not for the operation it describes: a
// failed check-in that was recorded properly still prints "true".
void Automation::reportOutcome(bool written)
{
    CORVANE_LOG(QStringLiteral("Automation result written: ") + trueOrFalse(written), LogLevel::Info, "");
    printLine(trueOrFalse(written));
}

// Status decides which key is set: "NewDocumentID" on success, "Message" on failure. The other key
// may still be there from an earlier write, so a reader has to look at "Status" first.
void Automation::writeCheckinResultInPlist(bool status, const QString& filePath, const QString& Docid,
                                           const QString& message, const QList<CacheRecord>& cacheData)
{
    CORVANE_LOG(QStringLiteral("writeCheckinResultInPlist status: %1 filePath: %2 Docid: %3")
                    .arg(trueOrFalse(status), filePath, Docid),
                LogLevel::Info, "");
    // Filtered before mergeResults takes the lock, which keeps the time other writers wait short.
    const QList<QVariantMap> records = cacheData.isEmpty() ? QList<QVariantMap>() : removeNullValuesFromDictionary(cacheData);
    reportOutcome(mergeResults([&](QVariantMap& results) {
        if (status)
            results.insert(QStringLiteral("NewDocumentID"), Docid);
        else
            results.insert(QStringLiteral("Message"), message);
        results.insert(QStringLiteral("Status"), yesOrNo(status));
        // With an empty path the key is left alone, so a "FilePath" from an earlier write stays.
        if (!filePath.isEmpty())
            results.insert(QStringLiteral("FilePath"), filePath);
        if (!cacheData.isEmpty()) {
            QVariantList list;
            for (const QVariantMap& record : records)
                list << record;
            results.insert(QStringLiteral("FailedCheckinDocList"), list);
        }
    }));
}

// Adds to a list instead of overwriting: three uploads leave three entries under
// "uploadDocuments", in the order they were written. The message and the cache records are not
// used, so a failed upload shows only as "Status" "NO".
void Automation::writeCheckinResultInPlistForUpload(bool status, const QString& filePath, const QString& Docid,
                                                    const QString& /*message*/,
                                                    const QList<CacheRecord>& /*cacheData*/)
{
    CORVANE_LOG(QStringLiteral("writeCheckinResultInPlistForUpload status: %1 filePath: %2 Docid: %3")
                    .arg(trueOrFalse(status), filePath, Docid),
                LogLevel::Info, "");
    reportOutcome(mergeResults([&](QVariantMap& results) {
        // Read inside the lambda, from the map just loaded under the lock. A list fetched earlier
        // could lack an entry another program has added since.
        QVariantList entries = uploadEntries(results);
        const QVariantMap entry{
            {QStringLiteral("DocId"), Docid},
            {QStringLiteral("Status"), yesOrNo(status)},
            {QStringLiteral("FilePath"), filePath},
        };
        CORVANE_LOG(entry, LogLevel::Info, "");
        entries << entry;
        CORVANE_LOG(entries, LogLevel::Info, "");
        results.insert(QStringLiteral("uploadDocuments"), entries);
    }));
}

// The three settings form one nested dictionary that replaces the former one as a whole; they are
// not merged with its old fields.
void Automation::writeCheckinResultInPlistForPrefrenceSetting(const QString& serverurl,
                                                              const QString& defaultMailClient,
                                                              const QString& checkinoption)
{
    CORVANE_LOG(QStringLiteral("writeCheckinResultInPlistForPrefrenceSetting serverurl: %1 defaultMailClient: %2 "
                               "checkinoption: %3")
                    .arg(serverurl, defaultMailClient, checkinoption),
                LogLevel::Info, "");
    reportOutcome(mergeResults([&](QVariantMap& results) {
        results.insert(QStringLiteral("PrefrenceSettings"), QVariantMap{
                                                                 {QStringLiteral("serverUrl"), serverurl},
                                                                 {QStringLiteral("defaultMailClient"), defaultMailClient},
                                                                 {QStringLiteral("checkinOption"), checkinoption},
                                                             });
    }));
}

// Shares its two keys with writeSelectandSaveResultInPlist, so the later call wins. The failed
// list comes first here and second there; both are QStringList, so the compiler does not notice a
// swap.
void Automation::writeEmailfilingResultInPlist(const QStringList& failedDocs, const QStringList& successDoc)
{
    CORVANE_LOG(QStringLiteral("writeEmailfilingResultInPlist failed: %1 successful: %2")
                    .arg(failedDocs.size())
                    .arg(successDoc.size()),
                LogLevel::Info, "");
    reportOutcome(mergeResults([&](QVariantMap& results) {
        results.insert(QStringLiteral("failedDocuments"), failedDocs);
        results.insert(QStringLiteral("SuccessfullyUplodedDocuments"), successDoc);
    }));
}

void Automation::writeSelectandSaveResultInPlist(const QStringList& successDocs, const QStringList& failedDocs,
                                                 const QMap<QString, QString>& errorMessage)
{
    CORVANE_LOG(QStringLiteral("writeSelectandSaveResultInPlist successful: %1 failed: %2")
                    .arg(successDocs.size())
                    .arg(failedDocs.size()),
                LogLevel::Info, "");
    // Copied entry by entry because a QMap of texts is a different type from the QVariantMap used
    // for nested dictionaries. "errorMessage" is a dictionary here, a list in
    // writePrintResultInPlist and a single text in writeLoginCredentials.
    QVariantMap errors;
    for (auto it = errorMessage.cbegin(); it != errorMessage.cend(); ++it)
        errors.insert(it.key(), it.value());
    reportOutcome(mergeResults([&](QVariantMap& results) {
        results.insert(QStringLiteral("failedDocuments"), failedDocs);
        results.insert(QStringLiteral("SuccessfullyUplodedDocuments"), successDocs);
        results.insert(QStringLiteral("errorMessage"), errors);
    }));
}

void Automation::writePrintResultInPlist(const QList<bool>& State, const QStringList& docID,
                                         const QStringList& errorMessage)
{
    CORVANE_LOG(QStringLiteral("writePrintResultInPlist documents: %1").arg(docID.join(QStringLiteral(", "))),
                LogLevel::Info, "");
    reportOutcome(mergeResults([&](QVariantMap& results) {
        // Lower-case "status" is a different key from the "Status" of the check-in writers and
        // holds a list of booleans, not "YES" or "NO". Map keys are case-sensitive, so both can
        // stand in one plist.
        results.insert(QStringLiteral("status"), booleans(State));
        results.insert(QStringLiteral("docId"), docID);
        results.insert(QStringLiteral("errorMessage"), errorMessage);
    }));
}

void Automation::writeLoginCredentials(bool status, const QString& accessToken, const QString& refreshToken,
                                       const QString& errMsg)
{
    CORVANE_LOG(QStringLiteral("writeLoginCredentials status: ") + trueOrFalse(status), LogLevel::Info, "");
    // Leaves before reportOutcome, so outside an automation run neither the plist nor standard
    // output gets anything. The other writers here do not test for a run themselves; their callers
    // decide.
    if (!CheckIfAutomationServiceMenuAction()) {
        CORVANE_LOG(QStringLiteral("writeLoginCredentials: no automation run, nothing written"), LogLevel::Info, "");
        return;
    }
    reportOutcome(mergeResults([&](QVariantMap& results) {
        results.insert(QStringLiteral("status"), status);
        results.insert(QStringLiteral("AccessToken"), accessToken);
        results.insert(QStringLiteral("RefreshToken"), refreshToken);
        if (!status)
            results.insert(QStringLiteral("errorMessage"), errMsg);
    }));
}

// The five lists are written as they come, without comparing their lengths. A reader that pairs
// them by index depends on the caller having filled them in step.
void Automation::writeDownloadedFilesResultInPlist(const QList<bool>& status, const QStringList& message,
                                                   const QStringList& errorDescription,
                                                   const QStringList& downloadDocumentsPath,
                                                   const QList<bool>& readOnly)
{
    CORVANE_LOG(QStringLiteral("writeDownloadedFilesResultInPlist documents: %1")
                    .arg(downloadDocumentsPath.join(QStringLiteral(", "))),
                LogLevel::Info, "");
    reportOutcome(mergeResults([&](QVariantMap& results) {
        results.insert(QStringLiteral("status"), booleans(status));
        results.insert(QStringLiteral("message"), message);
        results.insert(QStringLiteral("errorDescription"), errorDescription);
        results.insert(QStringLiteral("downloadDocumentsPath"), downloadDocumentsPath);
        results.insert(QStringLiteral("ReadOnly"), booleans(readOnly));
    }));
}

// Gives exactly one map per record, in the same order, even when nothing of a record is left: two
// records of which one holds only nulls give one filled and one empty map.
QList<QVariantMap> Automation::removeNullValuesFromDictionary(const QList<CacheRecord>& cacheData)
{
    QList<QVariantMap> filtered;
    for (const CacheRecord& record : cacheData) {
        QVariantMap kept;
        for (const QString& key : kCacheRecordKeys) {
            const auto value = record.constFind(key);
            // The order of the tests matters: the first star reaches the map's value, the second
            // opens the optional, which is only valid after isNull has ruled out an empty one.
            if (value != record.cend() && !isNull(*value))
                kept.insert(key, **value);
        }
        filtered << kept;
    }
    return filtered;
}

void Automation::writeTempPathInPlist(const QString& filePath)
{
    CORVANE_LOG(QStringLiteral("writeTempPathInPlist filePath: ") + filePath, LogLevel::Info, "");
    reportOutcome(mergeResults([&](QVariantMap& results) {
        // A list with a single path, not a plain text; a later call replaces it instead of adding
        // to it.
        results.insert(QStringLiteral("UploadFilePath"), QStringList{filePath});
    }));
}

// Appends one entry to the array form. All four keys are written whatever the status, so "Message"
// is there on success too. Nothing is printed about the outcome, unlike the writers that go
// through reportOutcome.
void Automation::writeComponentTestingResultInPlist(bool status, const QString& filePath, const QString& Docid,
                                                    const QString& message)
{
    CORVANE_LOG(QStringLiteral("Begin writeComponentTestingResultInPlist - ") + filePath, LogLevel::Info,
                kComponentTag);
    const QString path = getAutomationPlistPath();
    const FileLock lock(lockPathOf(path), ResultFileMode);
    QVariantList entries;
    if (QFileInfo::exists(path)) {
        CORVANE_LOG(QStringLiteral("file exists"), LogLevel::Info, kComponentTag);
        entries = componentTestEntries(path);
        CORVANE_LOG(QStringLiteral("Dump data - ") + debugDescription(entries), LogLevel::Debug, kComponentTag);
    }
    entries << QVariantMap{
        {QStringLiteral("Status"), yesOrNo(status)},
        {QStringLiteral("NewDocumentID"), Docid},
        {QStringLiteral("Message"), message},
        {QStringLiteral("FilePath"), filePath},
    };
    // Replaced as a whole like the dictionary form, so the harness never reads half a list.
    if (lock.held())
        PropertyList::writeXmlFile(path, entries, ResultFileMode);
    CORVANE_LOG(QStringLiteral("End writeComponentTestingResultInPlist"), LogLevel::Info, kComponentTag);
}

void Automation::CreateCopyForFileForAutomation(const QString& filePath)
{
    CORVANE_LOG(QStringLiteral("CreateCopyForFileForAutomation for filePath:") + filePath, LogLevel::Info, "");
    // No separator is put between the two parts, so the folder has to arrive with its trailing
    // slash.
    const QString target = automationDataFolder() + QFileInfo(filePath).fileName();
    // QFile::copy does not overwrite, so an older copy of the same name has to go first. If
    // removing it fails, the copy below fails too and the method ends there.
    if (QFileInfo::exists(target)) {
        CORVANE_LOG(QStringLiteral("fileExists remove"), LogLevel::Info, "");
        if (!QFile::remove(target))
            CORVANE_LOG(QStringLiteral("fileExists remove  failed"), LogLevel::Warning, "");
    }
    CORVANE_LOG(QStringLiteral("fileExists copyItem"), LogLevel::Info, "");
    if (!QFile::copy(filePath, target)) {
        CORVANE_LOG(QStringLiteral("fileExists Copy  failed"), LogLevel::Warning, "");
        return;
    }
    // Reached only after a successful copy, so a failed one leaves the former "UploadFilePath"
    // untouched.
    writeTempPathInPlist(target);
}
