#include "Engine/PersistentController.h"

#include "Engine/PersistentQueries.h"
#include "Engine/PersistentSchema.h"
#include "Engine/PersistentStore.h"
#include "Foundation/DebugDescription.h"
#include "Session/Global.h"

#include <QFile>
#include <QSqlQuery>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kTag = QStringLiteral("VFM-CDCD");

using PersistentQueries::Filter;
using PersistentSchema::column;

std::mutex g_tableDataMutex;
// The rows of the last listing, beside the images of their rows where the listing read them.
PersistentQueries::ImagedRecords g_tableData{{CacheRecord()}, {}};

void setTableData(const PersistentQueries::ImagedRecords& rows)
{
    const std::lock_guard lock(g_tableDataMutex);
    g_tableData = rows;
}

// The rows of the last listing, leaving none.
PersistentQueries::ImagedRecords takeTableData()
{
    const std::lock_guard lock(g_tableDataMutex);
    return std::exchange(g_tableData, {});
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

// 0 when something is at the path (through its links, as stat() finds it), else the error number of looking.
// Thousands of files at a listing: existence alone, without their attributes copied out, by the effective user.
int lookUp(const char* path)
{
    return ::faccessat(AT_FDCWD, path, F_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// Looks at the file a row of the listing names: at the text as it is stored, where it is one.
int lookUpFileOf(sqlite3_stmt* row, PersistentQueries::RecordReader& reader)
{
    static const int path = PersistentQueries::columnIndex(PersistentAttribute::fullfilepath);
    switch (sqlite3_column_type(row, path)) {
    case SQLITE_NULL:
        return ENOENT;
    case SQLITE_TEXT:
        return lookUp(reinterpret_cast<const char*>(sqlite3_column_text(row, path)));
    default:
        return lookUp(
            QFile::encodeName(reader.textOf(row, PersistentAttribute::fullfilepath).value_or(QString())).constData());
    }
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

// One pass of the listing over the rows read: the records of the files that are there, each given again from the
// last listing where its row reads as it did then, and the rows whose file is gone.
struct ListingPass {
    explicit ListingPass(PersistentQueries::ImagedRecords earlier)
        : reader(PersistentQueries::Form::Listing, std::move(earlier))
    {
        // Mostly as many as the last time.
        listed.records.reserve(reader.earlierCount());
        listed.images.reserve(reader.earlierCount());
    }

    void take(sqlite3_stmt* row)
    {
        ++read;
        CORVANE_LOG(QStringLiteral("Valid server - ") + Global::ServerURL() + QStringLiteral("!"), LogLevel::Debug, "");
        const int lookUpError = lookUpFileOf(row, reader);
        if (isGone(lookUpError)) {
            const std::optional<QString> path = pathOf(row);
            CORVANE_LOG(QStringLiteral("VFM-CDCD: ***File ") + path.value_or(QString())
                            + QStringLiteral(" doesnt exists in documents folder. Adding it clear documents list"),
                        LogLevel::Debug, kTag);
            gone << ExaminedRow{sqlite3_column_int64(row, 0), path,
                                reader.textOf(row, PersistentAttribute::documentid).value_or(QString())};
            return;
        }
        if (lookUpError == 0)
            CORVANE_LOG(QStringLiteral("VFM-CDCD: **File ") + pathOf(row).value_or(QString())
                            + QStringLiteral(" exists in documents folder. Appending it into pending checkin files list"),
                        LogLevel::Debug, kTag);
        else
            CORVANE_LOG(QStringLiteral("Cannot tell whether %1 exists (%2): keeping its record")
                            .arg(pathOf(row).value_or(QString()), QString::fromLocal8Bit(std::strerror(lookUpError))),
                        LogLevel::Warning, kTag);
        reader.addTo(listed, row);
    }

    std::optional<QString> pathOf(sqlite3_stmt* row) { return reader.textOf(row, PersistentAttribute::fullfilepath); }

    PersistentQueries::RecordReader reader;
    PersistentQueries::ImagedRecords listed;
    QList<ExaminedRow> gone;
    qsizetype read = 0;
};

// Whether a record has `value` under `attribute`; none when the query failed.
std::optional<bool> anyRecordWith(PersistentAttribute attribute, const QString& value, QString& error)
{
    Filter filter;
    filter.addEqual(attribute, value);
    const std::optional<QVariant> found = PersistentQueries::firstValue(QStringLiteral("1"), filter, error);
    return found ? std::optional<bool>(found->isValid()) : std::nullopt;
}

// Whether GetState's Info lines are written, so that the records they print are read.
bool infoLogged()
{
    return Global::LoggingEnabled() && rawValue(Global::logLevel()) >= rawValue(LogLevel::Info);
}

// What a look-up of one attribute found: whether a record matched and, of the first, the value as callers get it.
struct Found {
    bool matched = false;
    std::optional<QVariant> value;
};

// While the line that prints the matching records is written, those records give the value as well: one read.
std::optional<Found> lookUpPrinting(const Filter& filter, PersistentAttribute attribute, QString& error)
{
    const auto records = PersistentQueries::selectRecords(filter, QStringLiteral("\"rowid\""), error);
    if (!records)
        return std::nullopt;
    CORVANE_LOG(QStringLiteral("GetState items: ") + PersistentQueries::describe(*records), LogLevel::Info, "");
    if (records->isEmpty())
        return Found{};
    return Found{true, records->first().value(rawValue(attribute))};
}

// Without that line the look-up reads its one column.
std::optional<Found> lookUpQuietly(const Filter& filter, PersistentAttribute attribute, QString& error)
{
    const std::optional<QVariant> stored = PersistentQueries::firstValue(column(attribute), filter, error);
    if (!stored)
        return std::nullopt;
    if (!stored->isValid())
        return Found{};
    return Found{true, PersistentSchema::readable(attribute, *stored)};
}

}  // namespace

QList<CacheRecord> PersistentController::checkOutfilesTableData()
{
    const std::lock_guard lock(g_tableDataMutex);
    return g_tableData.records;
}

void PersistentController::forgetLastListing() { setTableData({{CacheRecord()}, {}}); }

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
    const std::optional<Found> found = infoLogged() ? lookUpPrinting(filter, forAttribute, error)
                                                                     : lookUpQuietly(filter, forAttribute, error);
    if (!found) {
        CORVANE_LOG(QStringLiteral("Error - ") + error, LogLevel::Error, kTag);
        CORVANE_LOG(QStringLiteral("End GetState return null"), LogLevel::Info, kTag);
        return QString();
    }
    if (!found->matched) {
        CORVANE_LOG(QStringLiteral("End GetState return null"), LogLevel::Info, kTag);
        return QString();
    }
    const QVariant value = found->value.value_or(QVariant(QString()));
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
    // Only the signed-in user's records of the current server are listed, or
    // cleared: read the others and they would cost as much as the listing.
    // Before the session is checked with the server the user may not be known
    // yet (an agent started at login with the server down): the server's
    // records are then listed, as the failure count counts them.
    Filter filter = PersistentQueries::currentOwner();
    ListingPass pass(takeTableData());
    QString error;
    const bool ok = PersistentQueries::forEachRow(filter, column(PersistentAttribute::documentid),
                                                  [&](sqlite3_stmt* row) { pass.take(row); }, error);
    if (!ok) {
        CORVANE_LOG(QStringLiteral("Error - ") + error, LogLevel::Error, kTag);
        CORVANE_LOG(QStringLiteral(" End retrieve-CacheData"), LogLevel::Info, kTag);
        return {false, {}};
    }
    // The agent lists on every refresh: one line for the whole read, not a
    // printed record and a line of its own for each of thousands of records.
    CORVANE_LOG(QStringLiteral("retrieve-CacheData read %1 records: %2 listed, %3 to clear")
                    .arg(pass.read)
                    .arg(pass.listed.records.size())
                    .arg(pass.gone.size()),
                LogLevel::Info, kTag);
    CORVANE_LOG(QStringLiteral("Clearing documents..."), LogLevel::Info, "VFM-CDC");
    for (const ExaminedRow& row : pass.gone)
        clearRow(row);
    CORVANE_LOG(QStringLiteral("DONE :: Clearing documents"), LogLevel::Info, kTag);
    setTableData(pass.listed);
    CORVANE_LOG(QStringLiteral(" End retrieve-CacheData"), LogLevel::Info, kTag);
    return {true, pass.listed.records};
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
