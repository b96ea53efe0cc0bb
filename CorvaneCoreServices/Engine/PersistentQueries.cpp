/*
 * Builds parameterized SELECTs over the record table and turns what SQLite steps through into
 * records. A Filter gathers conditions and bound values side by side, selectStatement() puts its
 * text into a SELECT, and the values travel separately to PersistentStore. Whole-record reads all
 * end in forEachRowOf(), which works on the raw statement, while single values go through a
 * QSqlQuery in firstValueOf(). Either way a failed read yields none or false plus an error text,
 * so callers can tell it from an empty result.
 */
#include "Engine/PersistentQueries.h"

#include "Engine/PersistentSchema.h"
#include "Engine/PersistentStore.h"
#include "Foundation/DebugDescription.h"
#include "Session/Global.h"

#include <QSqlError>
#include <QSqlQuery>

#include <functional>

#include <sqlite3.h>

namespace PersistentQueries {

namespace {

using PersistentSchema::column;

QString describe(const CacheRecord& record)
{
    QStringList fields;
    // A key without a value prints as nil, so it still shows in the log.
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        fields << it.key() + QStringLiteral(" = ")
                + (it.value() ? debugDescription(*it.value()) : QStringLiteral("nil"));
    return QStringLiteral("{") + fields.join(QStringLiteral("; ")) + QStringLiteral("}");
}

}  // namespace

// Conditions and values must be added in step: the marks are bound by position, so the values have
// to follow the order of the question marks in the joined text.
void Filter::add(const QString& condition, const QVariantList& conditionValues)
{
    conditions << condition;
    values << conditionValues;
}

void Filter::addIn(PersistentAttribute attribute, const QStringList& texts)
{
    // One mark for each text: three texts give "IN (?, ?, ?)". An empty list gives "IN ()", which
    // SQLite accepts and which matches no row.
    QStringList marks(texts.size(), QStringLiteral("?"));
    QVariantList bound;
    for (const QString& text : texts)
        bound << text;
    add(column(attribute) + QStringLiteral(" IN (") + marks.join(QStringLiteral(", ")) + QStringLiteral(")"), bound);
}

void Filter::addEqual(PersistentAttribute attribute, const QVariant& value)
{
    add(column(attribute) + QStringLiteral(" = ?"), {value});
}

QString Filter::whereClause() const
{
    // The leading space lets the clause follow a table name directly, and no conditions give no
    // clause at all. A condition that holds an OR needs its own parentheses, since AND binds
    // tighter.
    return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

Filter currentOwner()
{
    Filter filter;
    filter.addEqual(PersistentAttribute::server, Global::ServerURL());
    // Without a signed-in user the records of every user of the server count.
    if (const QString user = Global::UserID(); !user.isEmpty())
        filter.addEqual(PersistentAttribute::userid, user);
    return filter;
}

namespace {

QString selectStatement(const QString& expression, const Filter& filter, const QString& orderBy)
{
    // All parts go in with one arg() call, so a percent sign followed by a digit inside an
    // inserted part is not taken for a place marker.
    return QStringLiteral("SELECT %1 FROM %2%3%4")
        .arg(expression, PersistentSchema::quoted(PersistentSchema::TableName), filter.whereClause(),
             orderBy.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + orderBy);
}

// A query that stops with an error has not read all it should have: a damaged
// page ends a scan part of the way, and what came before it is no answer.
PersistentStore::Outcome endedWell(const QSqlQuery& query)
{
    if (!query.lastError().isValid())
        return {true, {}};
    return {false, query.lastError().text()};
}

}  // namespace

std::optional<QVariant> firstValueOf(const QString& statement, const QVariantList& values, QString& error)
{
    QVariant value;
    const PersistentStore::Outcome outcome = PersistentStore::read(statement, values, [&](QSqlQuery& query) {
        // next() is false both at the end of the rows and on an error, so only endedWell() can
        // tell the two apart.
        if (query.next()) {
            value = query.value(0);
            return PersistentStore::Outcome{true, {}};
        }
        return endedWell(query);
    });
    error = outcome.error;
    return outcome.ok ? std::optional<QVariant>(value) : std::nullopt;
}

std::optional<QVariant> firstValue(const QString& expression, const Filter& filter, QString& error)
{
    return firstValueOf(selectStatement(expression, filter, QString()), filter.values, error);
}

QString recordColumns(const QString& qualifier)
{
    // Built once, on the first call; a qualified list is built anew at each call.
    static const QString unqualified = QStringLiteral("\"rowid\", ") + PersistentSchema::selectList();
    if (qualifier.isEmpty())
        return unqualified;
    return qualifier + QStringLiteral(".\"rowid\", ") + PersistentSchema::selectList(qualifier);
}

namespace {

bool forEachRowOf(const QString& statement, const QVariantList& values,
                  const std::function<void(sqlite3_stmt* row)>& onRow, QString& error)
{
    // Thousands of rows for a listing: each value is taken as SQLite stores it, not from a copy of its row.
    const PersistentStore::Outcome outcome = PersistentStore::readRows(statement, values, [&](sqlite3_stmt* read) {
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(read)) == SQLITE_ROW)
            onRow(read);
        // The last step code is either the normal end or an error, and endOfRows() turns it into
        // the outcome.
        return PersistentStore::endOfRows(read, step);
    });
    error = outcome.error;
    return outcome.ok;
}

}  // namespace

bool forEachRow(const Filter& filter, const QString& orderBy, const std::function<void(sqlite3_stmt* row)>& onRow,
                QString& error)
{
    return forEachRowOf(selectStatement(recordColumns(), filter, orderBy), filter.values, onRow, error);
}

std::optional<QList<Row>> selectRows(const QString& statement, const QVariantList& values, QString& error, Form form)
{
    QList<Row> rows;
    RecordReader reader(form);
    // Column 0 must be the row id, as recordColumns() puts it. One reader serves the whole read,
    // so equal texts in successive rows of a column share their storage.
    const auto take = [&](sqlite3_stmt* read) { rows << Row{sqlite3_column_int64(read, 0), reader.recordOf(read)}; };
    // Rows taken before a failure are dropped, not returned as a partial list.
    if (!forEachRowOf(statement, values, take, error))
        return std::nullopt;
    return rows;
}

std::optional<QList<Row>> select(const Filter& filter, const QString& orderBy, QString& error, Form form)
{
    return selectRows(selectStatement(recordColumns(), filter, orderBy), filter.values, error, form);
}

std::optional<QList<CacheRecord>> recordsOf(std::optional<QList<Row>>&& rows)
{
    if (!rows)
        return std::nullopt;
    QList<CacheRecord> records;
    records.reserve(rows->size());
    // Each record is moved out, so the rows passed in are not usable for their records afterwards.
    for (Row& row : *rows)
        records << std::move(row.record);
    return records;
}

std::optional<QList<CacheRecord>> selectRecords(const Filter& filter, const QString& orderBy, QString& error)
{
    return recordsOf(select(filter, orderBy, error));
}

QString describe(const QList<CacheRecord>& records)
{
    QStringList printed;
    for (const CacheRecord& record : records)
        printed << describe(record);
    return QStringLiteral("[") + printed.join(QStringLiteral(", ")) + QStringLiteral("]");
}

}  // namespace PersistentQueries
