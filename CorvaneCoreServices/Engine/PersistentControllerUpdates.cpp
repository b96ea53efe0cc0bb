#include "Engine/PersistentController.h"

#include "Engine/CheckInJournal.h"
#include "Engine/PersistentQueries.h"
#include "Engine/PersistentSchema.h"
#include "Engine/PersistentStore.h"
#include "Foundation/DebugDescription.h"
#include "Session/CorvaneConfiguration.h"
#include "Session/Global.h"

#include <QSqlQuery>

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
        // A check-in cut off between two server calls left its journal whatever status its last call
        // wrote; only a permanent failure, told to the user, ends it. Two look-ups, each along an index: the
        // owner's rows of the two statuses, and the rows the journal names.
        const Filter owner = PersistentQueries::currentOwner();
        const QString ownerConditions = owner.conditions.join(QStringLiteral(" AND "));
        Filter filter;
        filter.add(QStringLiteral("\"rowid\" IN (SELECT \"rowid\" FROM %1 WHERE %2 AND %3 IN (?, ?) UNION ALL "
                                  "SELECT record.\"rowid\" FROM %4 AS journal CROSS JOIN %1 AS record "
                                  "ON record.%5 = journal.documentid WHERE %2 AND %3 IS NOT ?)")
                       .arg(PersistentSchema::quoted(PersistentSchema::TableName), ownerConditions,
                            column(PersistentAttribute::currentstatus),
                            PersistentSchema::quoted(CheckInJournal::TableName),
                            column(PersistentAttribute::documentid)),
                   owner.values + QVariantList{rawValue(Persistentresult::Queued),
                                               rawValue(Persistentresult::temporaryfailed)} +
                       owner.values + QVariantList{rawValue(Persistentresult::permanentfailed)});
        filter.add(column(PersistentAttribute::retrycount) + QStringLiteral(" < ?"),
                   {Global::Config().MaximumRetryAttempts()});
        QString error;
        // "Queued" sorts before "Temporary failure"; equal statuses keep the store's order.
        const auto records = PersistentQueries::selectRecords(
            filter, column(PersistentAttribute::currentstatus) + QStringLiteral(", \"rowid\""), error);
        if (!records)
            CORVANE_LOG(QStringLiteral("Error - ") + error, LogLevel::Error, kRetryTag);
        result = {records.has_value(), records.value_or(QList<CacheRecord>())};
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
        Filter filter = PersistentQueries::currentOwner();
        filter.addIn(PersistentAttribute::currentstatus,
                     {rawValue(Persistentresult::permanentfailed), rawValue(Persistentresult::temporaryfailed)});
        // Only failures of documents the user may write count.
        filter.addIn(PersistentAttribute::accesspermission,
                     {rawValue(Access_Level::fullAccess), rawValue(Access_Level::readWrite)});
        QString error;
        const std::optional<QVariant> counted = PersistentQueries::firstValue(QStringLiteral("COUNT(*)"), filter, error);
        if (!counted)
            CORVANE_LOG(QStringLiteral("Error - ") + error, LogLevel::Error, kTag);
        count = counted ? counted->toLongLong() : 0;
    }
    CORVANE_LOG(QStringLiteral("Checkout documents count -") + QString::number(count), LogLevel::Debug, kTag);
    CORVANE_LOG(QStringLiteral("End fetchFailedFilesCount"), LogLevel::Info, kTag);
    return count;
}
