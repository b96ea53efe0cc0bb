/*
 * Reads rows straight through SQLite on the calling thread's connection, and works out from a log
 * of row changes which records moved between two marks. readRows takes a kept statement or
 * prepares one, binds the values, lets the reader step, and puts the statement back only after a
 * clean run on an unchanged connection. followChanges registers tellChange as the connection's
 * update hook; it fills the log that changedRecordRows later reads. Both halves rest on the state
 * in PersistentConnection::current(), so marks and statements mean something only on the thread
 * that made them.
 */
#include "Engine/PersistentStore.h"

#include "Engine/PersistentConnection.h"
#include "Engine/PersistentSchema.h"

#include <QSqlDriver>

#include <sqlite3.h>

namespace {

// Enough for the changes a program makes between two reads of its retries; more and they are read whole again.
constexpr qsizetype kKeptChanges = 256;

// SQLite calls this for each row it reports as inserted, updated or deleted. The list holds the
// latest 256 changes while told counts them all, so told minus the list's size is the number of
// changes already dropped.
void tellChange(void* log, int, const char*, const char* table, sqlite3_int64 rowid)
{
    auto& changes = *static_cast<PersistentConnection::ChangeLog*>(log);
    if (changes.changes.size() >= kKeptChanges)
        changes.changes.removeFirst();
    changes.changes.append({PersistentSchema::TableName == QLatin1StringView(table), rowid});
    ++changes.told;
}

bool isNullValue(const QVariant& value)
{
    if (value.isNull())
        return true;
    // Qt's driver binds a null text as NULL, so a filter on a text nobody set matches no row.
    if (value.metaType().id() == QMetaType::QString)
        return value.toString().isNull();
    return value.metaType().id() == QMetaType::QByteArray && value.toByteArray().isNull();
}

// The index counts from 1, as SQLite numbers its parameters. Types without a case of their own,
// dates among them, are bound as their toString() text.
int bindValue(sqlite3_stmt* statement, int index, const QVariant& value)
{
    if (isNullValue(value))
        return sqlite3_bind_null(statement, index);
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    case QMetaType::Float:
    case QMetaType::Double:
        return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call; the local array is gone
        // before the statement is stepped.
        return sqlite3_bind_blob64(statement, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        return sqlite3_bind_text64(statement, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    }
}

PersistentStore::Outcome sqliteFailure(sqlite3* handle)
{
    // The low byte is the primary code, so the extended forms of a lock count as busy too:
    // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY.
    const int code = sqlite3_extended_errcode(handle) & 0xff;
    return {false, QString::fromUtf8(sqlite3_errmsg(handle)), code == SQLITE_BUSY || code == SQLITE_LOCKED};
}

sqlite3_stmt* takeKeptRowRead(const QString& statement)
{
    // Taking removes the statement from the map, so a running read is not among the kept ones;
    // null means the caller must prepare it.
    return PersistentConnection::current().rowReads.take(statement);
}

void keepRowRead(const QString& statement, sqlite3_stmt* prepared)
{
    if (PersistentConnection::current().rowReads.size() >= PersistentConnection::kKeptReads)
        PersistentConnection::current().finalizeRowReads();
    PersistentConnection::current().rowReads.insert(statement, prepared);
}

}  // namespace

sqlite3* PersistentConnection::sqliteHandle()
{
    const QVariant handle = current().database.driver()->handle();
    // The cast below is valid only for a variant that really holds a sqlite3 pointer, hence the
    // check of the type name.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

void PersistentConnection::followChanges()
{
    // SQLite holds one update hook per connection and keeps this raw pointer, so the log must stay
    // in place as long as the connection can change rows.
    if (sqlite3* handle = sqliteHandle())
        sqlite3_update_hook(handle, tellChange, &current().changeLog);
}

PersistentStore::Outcome PersistentStore::readRows(const QString& statement, const QVariantList& values,
                                                   const std::function<Outcome(sqlite3_stmt* rows)>& reader)
{
    if (!connection())
        return {false, QStringLiteral("the local store is not open")};
    const PersistentConnection::ThreadConnection& connection = PersistentConnection::current();
    sqlite3* handle = PersistentConnection::sqliteHandle();
    if (!handle)
        return {false, QStringLiteral("the local store's connection is not SQLite's")};
    // Copied, because connection is a reference: if the reader causes the thread's connection to
    // be replaced, only the old number shows it afterwards.
    const unsigned generation = connection.generation;
    sqlite3_stmt* prepared = takeKeptRowRead(statement);
    if (!prepared) {
        const QByteArray text = statement.toUtf8();
        if (sqlite3_prepare_v3(handle, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &prepared,
                               nullptr) != SQLITE_OK)
            return sqliteFailure(handle);
    }
    Outcome outcome{true, {}};
    for (qsizetype i = 0; i < values.size() && outcome.ok; ++i) {
        if (bindValue(prepared, int(i) + 1, values[i]) != SQLITE_OK)
            outcome = sqliteFailure(handle);
    }
    if (outcome.ok)
        outcome = reader(prepared);
    // The reset ends the read, and the bindings are cleared separately because a reset leaves them
    // in place, with their copies of texts and blobs.
    sqlite3_reset(prepared);
    sqlite3_clear_bindings(prepared);
    if (outcome.ok && generation == connection.generation && connection.database.isOpen())
        keepRowRead(statement, prepared);
    else
        sqlite3_finalize(prepared);
    return outcome;
}

PersistentStore::Outcome PersistentStore::endOfRows(sqlite3_stmt* rows, int stepResult)
{
    // Call it before the statement is reset, while the handle still carries the error of that
    // step. SQLITE_ROW falls through to the failure, so a reader that stops early has to build its
    // own outcome.
    if (stepResult == SQLITE_DONE)
        return {true, {}};
    return sqliteFailure(sqlite3_db_handle(rows));
}

std::optional<QList<qint64>> PersistentStore::changedRecordRows(const Mark& since, const Mark& now)
{
    if (since.connection != now.connection || since.othersCommits != now.othersCommits)
        return std::nullopt;
    // SQLite counts every row a statement changed, but tells none of those of a delete of all rows at once.
    const qint64 told = now.told - since.told;
    if (told != now.ownChanges - since.ownChanges || told < 0)
        return std::nullopt;
    const PersistentConnection::ChangeLog& log = PersistentConnection::current().changeLog;
    // The number of the oldest change still kept. With told at 300 and 256 kept it is 44: a mark
    // at 290 starts at index 246 and yields ten rows, a mark at 40 has lost changes and yields
    // none.
    const qint64 first = log.told - log.changes.size();
    if (since.told < first || now.told != log.told || now.connection != PersistentConnection::current().generation)
        return std::nullopt;
    QList<qint64> rows;
    for (qsizetype i = qsizetype(since.told - first); i < log.changes.size(); ++i) {
        if (!log.changes[i].ofRecords)
            return std::nullopt;
        // A row changed twice is listed twice, and a deleted row is listed as well; the caller has
        // to allow for both.
        rows << log.changes[i].rowid;
    }
    return rows;
}
