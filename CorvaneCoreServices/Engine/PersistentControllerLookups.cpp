#include "Engine/PersistentController.h"

#include "Engine/PersistentQueries.h"
#include "Engine/PersistentSchema.h"
#include "Engine/PersistentStore.h"
#include "Foundation/DebugDescription.h"
#include "Session/Global.h"

#include <QFile>
#include <QSqlQuery>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <sys/stat.h>

namespace {

const QString kTag = QStringLiteral("VFM-CDCD");

using PersistentQueries::Filter;
using PersistentSchema::column;

std::mutex g_tableDataMutex;
QList<CacheRecord> g_tableData{CacheRecord()};

void setTableData(const QList<CacheRecord>& rows)
{
    const std::lock_guard lock(g_tableDataMutex);
    g_tableData = rows;
}

bool storeAbsent()
{
    return PersistentStore::state() == PersistentStore::State::Absent;
}

std::optional<QString> textOf(const CacheRecord& record, PersistentAttribute attribute)
{
    const std::optional<QVariant> value = record.value(rawValue(attribute));
    return value ? std::optional<QString>(value->toString()) : std::nullopt;
}

// 0 when something is at the path, else the error number of looking.
int lookUp(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? 0 : errno;
}

// Only these say that the file is gone; any other error (a folder the user
// may not search, say) leaves its existence unknown.
bool isGone(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

struct ExaminedRow {
    qint64 rowid;
    std::optional<QString> path;
    QString documentID;
};

// Removes the row that was examined, not a record that another program saved
// for the same document meanwhile.
void clearRow(const ExaminedRow& row)
{
    CORVANE_LOG(QStringLiteral("Doc id : ") + row.documentID, LogLevel::Debug, "");
    const PersistentStore::Outcome outcome = PersistentStore::write([&](QSqlDatabase& database) {
        QSqlQuery query(database);
        return PersistentStore::run(query,
                                    QStringLiteral("DELETE FROM %1 WHERE \"rowid\" = ? AND %2 IS ?")
                                        .arg(PersistentSchema::quoted(PersistentSchema::TableName),
                                             column(PersistentAttribute::fullfilepath)),
                                    {row.rowid, row.path ? QVariant(*row.path) : QVariant(QMetaType::fromType<QString>())});
    });
    if (!outcome.ok)
        CORVANE_LOG(QStringLiteral("Error - ") + outcome.error, LogLevel::Error, kTag);
}

// Whether a record has `value` under `attribute`; none when the query failed.
std::optional<bool> anyRecordWith(PersistentAttribute attribute, const QString& value, QString& error)
{
    Filter filter;
    filter.addEqual(attribute, value);
    const std::optional<QVariant> found = PersistentQueries::firstValue(QStringLiteral("1"), filter, error);
    return found ? std::optional<bool>(found->isValid()) : std::nullopt;
}

// The records the filter selects, printed for the log; the error where the read failed.
QString describedRecords(const Filter& filter)
{
    QString error;
    const auto records = PersistentQueries::selectRecords(filter, QStringLiteral("\"rowid\""), error);
    return records ? PersistentQueries::describe(*records) : QStringLiteral("Error - ") + error;
}

}  // namespace

QList<CacheRecord> PersistentController::checkOutfilesTableData()
{
    const std::lock_guard lock(g_tableDataMutex);
    return g_tableData;
}

void PersistentController::forgetLastListing() { setTableData({CacheRecord()}); }

QVariant PersistentController::GetState(const QString& docid, PersistentAttribute forAttribute)
{
    CORVANE_LOG(QStringLiteral("Begin GetState"), LogLevel::Info, kTag);
    CORVANE_LOG(QStringLiteral("GetState doc id: ") + docid + QStringLiteral(" attribute :") + rawValue(forAttribute),
                LogLevel::Info, kTag);
    if (storeAbsent()) {
        CORVANE_LOG(QStringLiteral("End GetState return null"), LogLevel::Info, kTag);
        return QString();
    }
    Filter filter;
    filter.addEqual(PersistentAttribute::documentid, docid);
    QString error;
    const std::optional<QVariant> stored = PersistentQueries::firstValue(column(forAttribute), filter, error);
    if (!stored) {
        CORVANE_LOG(QStringLiteral("Error - ") + error, LogLevel::Error, kTag);
        CORVANE_LOG(QStringLiteral("End GetState return null"), LogLevel::Info, kTag);
        return QString();
    }
    // The look-up reads its one column; the whole records only for the line that prints them.
    CORVANE_LOG(QStringLiteral("GetState items: ") + describedRecords(filter), LogLevel::Info, "");
    if (!stored->isValid()) {
        CORVANE_LOG(QStringLiteral("End GetState return null"), LogLevel::Info, kTag);
        return QString();
    }
    const QVariant value = PersistentSchema::readable(forAttribute, *stored).value_or(QVariant(QString()));
    CORVANE_LOG(QStringLiteral("End GetState attr: ") + debugDescription(value), LogLevel::Info, kTag);
    return value;
}

PersistentRecords PersistentController::retrieve()
{
    CORVANE_LOG(QStringLiteral("Begin retrieve-CacheData"), LogLevel::Info, kTag);
    if (storeAbsent()) {
        CORVANE_LOG(QStringLiteral(" End retrieve-CacheData"), LogLevel::Info, kTag);
        return {true, checkOutfilesTableData()};
    }
    setTableData({});
    // Only the signed-in user's records of the current server are listed, or
    // cleared: read the others and they would cost as much as the listing.
    Filter filter;
    filter.addEqual(PersistentAttribute::server, Global::ServerURL());
    filter.addEqual(PersistentAttribute::userid, Global::UserID());
    QString error;
    const auto rows = PersistentQueries::select(filter, column(PersistentAttribute::documentid), error,
                                                PersistentQueries::Form::Listing);
    if (!rows) {
        CORVANE_LOG(QStringLiteral("Error - ") + error, LogLevel::Error, kTag);
        CORVANE_LOG(QStringLiteral(" End retrieve-CacheData"), LogLevel::Info, kTag);
        return {false, {}};
    }
    QList<CacheRecord> listed;
    QList<ExaminedRow> gone;
    for (const PersistentQueries::Row& row : *rows) {
        CORVANE_LOG(QStringLiteral("Valid server - ") + Global::ServerURL() + QStringLiteral("!"), LogLevel::Debug, "");
        const std::optional<QString> path = textOf(row.record, PersistentAttribute::fullfilepath);
        const int lookUpError = path ? lookUp(*path) : ENOENT;
        if (isGone(lookUpError)) {
            CORVANE_LOG(QStringLiteral("VFM-CDCD: ***File ") + path.value_or(QString())
                            + QStringLiteral(" doesnt exists in documents folder. Adding it clear documents list"),
                        LogLevel::Debug, kTag);
            gone << ExaminedRow{row.rowid, path, textOf(row.record, PersistentAttribute::documentid).value_or(QString())};
            continue;
        }
        if (lookUpError == 0)
            CORVANE_LOG(QStringLiteral("VFM-CDCD: **File ") + *path
                            + QStringLiteral(" exists in documents folder. Appending it into pending checkin files list"),
                        LogLevel::Debug, kTag);
        else
            CORVANE_LOG(QStringLiteral("Cannot tell whether %1 exists (%2): keeping its record")
                            .arg(*path, QString::fromLocal8Bit(std::strerror(lookUpError))),
                        LogLevel::Warning, kTag);
        listed << row.record;
    }
    // The agent lists on every refresh: one line for the whole read, not a
    // printed record and a line of its own for each of thousands of records.
    CORVANE_LOG(QStringLiteral("retrieve-CacheData read %1 records: %2 listed, %3 to clear")
                    .arg(rows->size())
                    .arg(listed.size())
                    .arg(gone.size()),
                LogLevel::Info, kTag);
    CORVANE_LOG(QStringLiteral("Clearing documents..."), LogLevel::Info, "VFM-CDC");
    for (const ExaminedRow& row : gone)
        clearRow(row);
    CORVANE_LOG(QStringLiteral("DONE :: Clearing documents"), LogLevel::Info, kTag);
    setTableData(listed);
    CORVANE_LOG(QStringLiteral(" End retrieve-CacheData"), LogLevel::Info, kTag);
    return {true, listed};
}

PersistentRecords PersistentController::getAllRecordsFor(const QString& attribute, const QStringList& withValue)
{
    CORVANE_LOG(QStringLiteral("Begin getAllRecordsFor"), LogLevel::Info, kTag);
    if (storeAbsent()) {
        CORVANE_LOG(QStringLiteral("End getAllRecordsFor"), LogLevel::Info, kTag);
        return {true, {}};
    }
    const std::optional<PersistentAttribute> named = PersistentSchema::attributeNamed(attribute);
    if (!named) {
        CORVANE_LOG(QStringLiteral("getAllRecordsFor: Error - no attribute is named ") + debugDescription(attribute),
                    LogLevel::Error, kTag);
        CORVANE_LOG(QStringLiteral("End getAllRecordsFor"), LogLevel::Info, kTag);
        return {false, {}};
    }
    Filter filter = PersistentQueries::currentOwner();
    filter.addIn(*named, withValue);
    QString error;
    const auto records = PersistentQueries::selectRecords(filter, QStringLiteral("\"rowid\""), error);
    if (!records) {
        CORVANE_LOG(QStringLiteral("getAllRecordsFor: Error - ") + error, LogLevel::Error, kTag);
        CORVANE_LOG(QStringLiteral("End getAllRecordsFor"), LogLevel::Info, kTag);
        return {false, {}};
    }
    CORVANE_LOG(QStringLiteral("End getAllRecordsFor"), LogLevel::Info, kTag);
    return {true, *records};
}

bool PersistentController::isDocumentIDExistsInCache(const QString& docid)
{
    CORVANE_LOG(QStringLiteral("Begin isDocumentIDExistsInCache-CacheData"), LogLevel::Info, "");
    bool result = false;
    if (!storeAbsent()) {
        QString error;
        const std::optional<bool> found = anyRecordWith(PersistentAttribute::documentid, docid, error);
        if (!found)
            CORVANE_LOG(QStringLiteral("Error - ") + error, LogLevel::Error, "");
        result = found.value_or(false);
    }
    CORVANE_LOG(QStringLiteral("End isDocumentIDExistsInCache-CacheData"), LogLevel::Info, "");
    return result;
}

bool PersistentController::doPathExistsInCache(const QString& path)
{
    if (storeAbsent())
        return false;
    QString error;
    const std::optional<bool> found = anyRecordWith(PersistentAttribute::fullfilepath, path, error);
    if (!found)
        CORVANE_LOG(QStringLiteral("Error - ") + error, LogLevel::Error, "");
    return found.value_or(false);
}

void PersistentController::printCacheData(const QString& docid)
{
    CORVANE_LOG(QStringLiteral("printCacheData doc id: ") + docid, LogLevel::Info, kTag);
    if (storeAbsent())
        return;
    QString error;
    const auto records = PersistentQueries::selectRecords(Filter(), QStringLiteral("\"rowid\""), error);
    if (!records) {
        CORVANE_LOG(QStringLiteral("printCacheData Error - ") + error, LogLevel::Error, kTag);
        return;
    }
    CORVANE_LOG(QStringLiteral("printCacheData items: ") + PersistentQueries::describe(*records), LogLevel::Info, "");
    for (const CacheRecord& record : *records)
        CORVANE_LOG(QStringLiteral("End printCacheData items: ") + PersistentQueries::describe({record}),
                    LogLevel::Info, kTag);
}

std::optional<QStringList> PersistentController::trackedFilePaths()
{
    if (storeAbsent())
        return std::nullopt;
    QString error;
    const auto records = PersistentQueries::selectRecords(Filter(), QStringLiteral("\"rowid\""), error);
    if (!records) {
        CORVANE_LOG(QStringLiteral("trackedFilePaths Error - ") + error, LogLevel::Error, kTag);
        return std::nullopt;
    }
    QStringList paths;
    for (const CacheRecord& record : *records) {
        if (const std::optional<QString> path = textOf(record, PersistentAttribute::fullfilepath); path && !path->isEmpty())
            paths << *path;
    }
    return paths;
}
