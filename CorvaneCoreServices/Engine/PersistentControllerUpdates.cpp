#include "Engine/PersistentController.h"

#include "Engine/CheckInJournal.h"
#include "Engine/PersistentQueries.h"
#include "Engine/PersistentSchema.h"
#include "Engine/PersistentStore.h"
#include "Engine/RememberedRead.h"
#include "Foundation/DebugDescription.h"
#include "Session/CorvaneConfiguration.h"
#include "Session/Global.h"

#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>

namespace {

const QString kTag = QStringLiteral("VFM-CDCD");
const QString kRetryTag = QStringLiteral("VFM:CDCD:RETRY");

using PersistentQueries::Filter;
using PersistentSchema::column;

bool storeAbsent()
{
    return PersistentStore::state() == PersistentStore::State::Absent;
}

struct Assignments {
    QStringList columns;
    QVariantList values;
};

// "previous = COALESCE(current, previous)": the old value moves in the same
// statement that writes the new one, so no other program can come between.
QString movingAssignment(PersistentAttribute previous, PersistentAttribute current)
{
    return QStringLiteral("%1 = COALESCE(%2, %1)").arg(column(previous), column(current));
}

// The SET list of an update: unknown names and values of the wrong kind are left out.
Assignments assignmentsOf(const QVariantMap& attributesAndValues)
{
    Assignments moves;
    Assignments named;
    for (auto it = attributesAndValues.cbegin(); it != attributesAndValues.cend(); ++it) {
        const std::optional<PersistentAttribute> attribute = PersistentSchema::attributeNamed(it.key());
        if (!attribute) {
            CORVANE_LOG(QStringLiteral("updatePersistentState skips ") + debugDescription(it.key())
                            + QStringLiteral(": no attribute has that name"),
                        LogLevel::Error, kTag);
            continue;
        }
        const std::optional<QVariant> bound = PersistentSchema::bindable(*attribute, it.value());
        if (!bound) {
            CORVANE_LOG(QStringLiteral("updatePersistentState skips %1: a %2 is no value for it")
                            .arg(it.key(), PersistentSchema::kindName(it.value())),
                        LogLevel::Error, kTag);
            continue;
        }
        CORVANE_LOG(QStringLiteral("updatePersistentState attribute is:") + it.key() + QStringLiteral(" setting to:")
                        + debugDescription(it.value()),
                    LogLevel::Info, kTag);
        if (*attribute == PersistentAttribute::currentstate)
            moves.columns << movingAssignment(PersistentAttribute::previousstate, PersistentAttribute::currentstate);
        if (*attribute == PersistentAttribute::currentstatus)
            moves.columns << movingAssignment(PersistentAttribute::previousstatus, PersistentAttribute::currentstatus);
        named.columns << column(*attribute) + QStringLiteral(" = ?");
        named.values << *bound;
    }
    // SQLite keeps the last of two assignments to one column: a "previousstate"
    // that the caller names wins over the move.
    moves.columns << named.columns;
    moves.values << named.values;
    return moves;
}

// A statement of its own, with the values bound to it.
struct BoundStatement {
    QString statement;
    QVariantList values;
};

// The owner's rows of the two statuses, and the rows of other statuses that the journal names: a check-in cut
// off between two server calls left whatever status its last call wrote, and only a permanent failure, told to
// the user, ends it. The two parts share no row, and each comes in the order asked for, the first along the
// owner's index, so SQLite merges them instead of sorting the rows: "Queued" before "Temporary failure", equal
// statuses in the store's order. Of one row alone where given.
BoundStatement retrySelection(std::optional<qint64> row = std::nullopt)
{
    const QString table = PersistentSchema::quoted(PersistentSchema::TableName);
    const QString status = column(PersistentAttribute::currentstatus);
    const QVariant limit = Global::Config().MaximumRetryAttempts();
    const QVariant queued = rawValue(Persistentresult::Queued);
    const QVariant temporary = rawValue(Persistentresult::temporaryfailed);
    const QString record = QStringLiteral("record");
    const Filter owner = PersistentQueries::currentOwner();
    Filter listed = owner;
    listed.add(status + QStringLiteral(" IN (?, ?)"), {queued, temporary});
    listed.add(column(PersistentAttribute::retrycount) + QStringLiteral(" < ?"), {limit});
    Filter journaled = owner;
    journaled.add(QStringLiteral("%1 IS NOT ? AND %1 IS NOT ? AND %1 IS NOT ?").arg(status),
                  {queued, temporary, rawValue(Persistentresult::permanentfailed)});
    journaled.add(column(PersistentAttribute::retrycount) + QStringLiteral(" < ?"), {limit});
    if (row) {
        listed.add(QStringLiteral("\"rowid\" = ?"), {*row});
        journaled.add(record + QStringLiteral(".\"rowid\" = ?"), {*row});
    }
    static const QString journaledColumns = PersistentQueries::recordColumns(record);
    return {QStringLiteral("SELECT %1 FROM %2%3 UNION ALL SELECT %4 FROM %5 AS journal CROSS JOIN %2 AS %6 ON "
                           "%6.%7 = journal.documentid%8 ORDER BY %9, \"rowid\"")
                .arg(PersistentQueries::recordColumns(), table, listed.whereClause(),
                     journaledColumns, PersistentSchema::quoted(CheckInJournal::TableName),
                     record, column(PersistentAttribute::documentid), journaled.whereClause(), status),
            listed.values + journaled.values};
}

// The retries of the rows among `rowids` (all where none are given) in the selection's order; none when a read
// failed.
std::optional<QList<PersistentQueries::Row>> readRetries(const QList<qint64>* rowids, QString& error)
{
    if (!rowids) {
        const BoundStatement selection = retrySelection();
        return PersistentQueries::selectRows(selection.statement, selection.values, error);
    }
    QList<PersistentQueries::Row> rows;
    for (const qint64 rowid : *rowids) {
        const BoundStatement selection = retrySelection(rowid);
        const auto read = PersistentQueries::selectRows(selection.statement, selection.values, error);
        if (!read)
            return std::nullopt;
        rows << *read;
    }
    return rows;
}

std::optional<QVariant> statusOf(const PersistentQueries::Row& row)
{
    return row.record.value(rawValue(PersistentAttribute::currentstatus));
}

// A changed row keeps its place while it stays in the selection with its status; one that comes, goes or moves
// has the selection read whole again.
bool followRetries(QList<PersistentQueries::Row>& kept, const QList<qint64>& changed,
                   const QList<PersistentQueries::Row>& read)
{
    for (const qint64 rowid : changed) {
        const auto ofRow = [rowid](const PersistentQueries::Row& row) { return row.rowid == rowid; };
        const auto keptRow = std::find_if(kept.begin(), kept.end(), ofRow);
        const auto readRow = std::find_if(read.begin(), read.end(), ofRow);
        if (keptRow == kept.end() && readRow == read.end())
            continue;
        if (keptRow == kept.end() || readRow == read.end() || statusOf(*keptRow) != statusOf(*readRow))
            return false;
        keptRow->record = readRow->record;
    }
    return true;
}

// The failures of documents the user may write, of one status and access each: each part walks the owner's
// index over its entries alone, where a list of values would be made a table at every call. Of one row alone
// where given.
BoundStatement failedFiles(std::optional<qint64> row = std::nullopt)
{
    const Filter owner = PersistentQueries::currentOwner();
    BoundStatement failed;
    QStringList parts;
    for (const Persistentresult status : {Persistentresult::permanentfailed, Persistentresult::temporaryfailed}) {
        for (const Access_Level access : {Access_Level::fullAccess, Access_Level::readWrite}) {
            Filter filter = owner;
            filter.addEqual(PersistentAttribute::currentstatus, rawValue(status));
            filter.addEqual(PersistentAttribute::accesspermission, rawValue(access));
            if (row)
                filter.add(QStringLiteral("\"rowid\" = ?"), {*row});
            parts << QStringLiteral("SELECT \"rowid\" FROM %1%2")
                         .arg(PersistentSchema::quoted(PersistentSchema::TableName), filter.whereClause());
            failed.values << filter.values;
        }
    }
    failed.statement = parts.join(QStringLiteral(" UNION ALL "));
    return failed;
}

struct FailedRow {
    qint64 rowid = 0;
};

// Adds the rows that the statement reads; false when the read failed.
bool appendFailedRows(const BoundStatement& failed, QList<FailedRow>& rows, QString& error)
{
    const PersistentStore::Outcome outcome =
        PersistentStore::readRows(failed.statement, failed.values, [&](sqlite3_stmt* read) {
            int step = SQLITE_ROW;
            while ((step = sqlite3_step(read)) == SQLITE_ROW)
                rows << FailedRow{sqlite3_column_int64(read, 0)};
            return PersistentStore::endOfRows(read, step);
        });
    error = outcome.error;
    return outcome.ok;
}

// The counted rows among `rowids` (all where none are given); none when a read failed.
std::optional<QList<FailedRow>> readFailed(const QList<qint64>* rowids, QString& error)
{
    QList<FailedRow> rows;
    if (!rowids)
        return appendFailedRows(failedFiles(), rows, error) ? std::optional(rows) : std::nullopt;
    for (const qint64 rowid : *rowids) {
        if (!appendFailedRows(failedFiles(rowid), rows, error))
            return std::nullopt;
    }
    return rows;
}

// The count goes by its rows, not by their order.
bool followFailed(QList<FailedRow>& kept, const QList<qint64>& changed, const QList<FailedRow>& read)
{
    kept.removeIf([&](const FailedRow& row) { return std::binary_search(changed.begin(), changed.end(), row.rowid); });
    kept << read;
    return true;
}

thread_local RememberedRead<PersistentQueries::Row> t_retryItems;
thread_local RememberedRead<FailedRow> t_failedFiles;

}  // namespace

bool PersistentController::updatePersistent(const QString& docid, const QVariantMap& attributesAndValues)
{
    CORVANE_LOG(QStringLiteral("Begin updatePersistentState docid:") + docid + QStringLiteral(" attandVal:")
                    + debugDescription(attributesAndValues),
                LogLevel::Info, kTag);
    bool written = !storeAbsent();
    const Assignments assignments = written ? assignmentsOf(attributesAndValues) : Assignments();
    if (!assignments.columns.isEmpty()) {
        CORVANE_LOG(QStringLiteral("updatePersistentState save"), LogLevel::Info, kTag);
        const PersistentStore::Outcome outcome = PersistentStore::write([&](QSqlDatabase& database) {
            QSqlQuery query(database);
            return PersistentStore::run(query,
                                        QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                                            .arg(PersistentSchema::quoted(PersistentSchema::TableName),
                                                 assignments.columns.join(QStringLiteral(", ")),
                                                 column(PersistentAttribute::documentid)),
                                        assignments.values + QVariantList{docid});
        });
        if (!outcome.ok)
            CORVANE_LOG(QStringLiteral("Error - ") + outcome.error, LogLevel::Error, kTag);
        written = outcome.ok;
    }
    CORVANE_LOG(QStringLiteral("End updatePersistentState"), LogLevel::Info, kTag);
    return written;
}

bool PersistentController::deleteRecord(const QString& docid)
{
    CORVANE_LOG(QStringLiteral("Begin delete-CacheData for ") + docid, LogLevel::Info, kTag);
    if (storeAbsent())
        return false;
    bool removed = false;
    const PersistentStore::Outcome outcome = PersistentStore::write([&](QSqlDatabase& database) {
        QSqlQuery query(database);
        const PersistentStore::Outcome deleted = PersistentStore::run(
            query,
            QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                .arg(PersistentSchema::quoted(PersistentSchema::TableName), column(PersistentAttribute::documentid)),
            {docid});
        removed = deleted.ok && query.numRowsAffected() > 0;
        if (!deleted.ok)
            return deleted;
        // A check-in's record of what it sent goes with the row it belongs to.
        return PersistentStore::run(query,
                                    QStringLiteral("DELETE FROM %1 WHERE documentid = ?")
                                        .arg(PersistentSchema::quoted(CheckInJournal::TableName)),
                                    {docid});
    });
    if (!outcome.ok) {
        CORVANE_LOG(QStringLiteral("Error - ") + outcome.error, LogLevel::Error, kTag);
        return false;
    }
    if (removed)
        CORVANE_LOG(QStringLiteral("Removed checkout document ") + docid + QStringLiteral(" from Cache Data"),
                    LogLevel::Debug, kTag);
    CORVANE_LOG(QStringLiteral("End delete-CacheData"), LogLevel::Info, kTag);
    return true;
}

PersistentRecords PersistentController::getRetryItems()
{
    CORVANE_LOG(QStringLiteral("Begin getRetryItems"), LogLevel::Info, kRetryTag);
    PersistentRecords result{true, {}};
    if (!storeAbsent()) {
        QString error;
        const BoundStatement selection = retrySelection();
        auto rows = t_retryItems.answer(
            selection.statement, selection.values,
            [&](const QList<qint64>* rowids) { return readRetries(rowids, error); }, followRetries);
        if (!rows)
            CORVANE_LOG(QStringLiteral("Error - ") + error, LogLevel::Error, kRetryTag);
        result = {rows.has_value(), PersistentQueries::recordsOf(std::move(rows)).value_or(QList<CacheRecord>())};
    }
    CORVANE_LOG(QStringLiteral("Retry Items count - ") + QString::number(result.data.size()), LogLevel::Debug,
                kRetryTag);
    CORVANE_LOG(QStringLiteral("End getRetryItems"), LogLevel::Info, kRetryTag);
    return result;
}

std::int64_t PersistentController::fetchFailedFilesCount()
{
    CORVANE_LOG(QStringLiteral("Begin FetchFailedFilesCount"), LogLevel::Info, kTag);
    std::int64_t count = 0;
    if (!storeAbsent()) {
        CORVANE_LOG(QStringLiteral("Valid managedObjectContext"), LogLevel::Debug, kTag);
        QString error;
        const BoundStatement failed = failedFiles();
        const auto rows = t_failedFiles.answer(
            failed.statement, failed.values, [&](const QList<qint64>* rowids) { return readFailed(rowids, error); },
            followFailed);
        if (!rows)
            CORVANE_LOG(QStringLiteral("Error - ") + error, LogLevel::Error, kTag);
        count = rows ? rows->size() : 0;
    }
    CORVANE_LOG(QStringLiteral("Checkout documents count -") + QString::number(count), LogLevel::Debug, kTag);
    CORVANE_LOG(QStringLiteral("End fetchFailedFilesCount"), LogLevel::Info, kTag);
    return count;
}
