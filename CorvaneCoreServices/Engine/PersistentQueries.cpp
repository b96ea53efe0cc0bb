#include "Engine/PersistentQueries.h"

#include "Engine/PersistentSchema.h"
#include "Engine/PersistentStore.h"
#include "Foundation/DebugDescription.h"
#include "Session/Global.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <map>
#include <vector>

namespace PersistentQueries {

namespace {

using PersistentSchema::column;

QString listingKey(PersistentAttribute attribute)
{
    switch (attribute) {
    case PersistentAttribute::docid:
        return QStringLiteral("id");
    case PersistentAttribute::database:
        return QStringLiteral("db");
    case PersistentAttribute::documentname:
        return QStringLiteral("document");
    default:
        return rawValue(attribute);
    }
}

// A column of the select list and the key it has in a dictionary of one form.
struct KeyedColumn {
    QString key;
    PersistentAttribute attribute;
    int index;  // in the select list, after the row id
};

std::vector<KeyedColumn> keyedColumnsOf(Form form)
{
    std::vector<KeyedColumn> columns;
    const auto attributes = allCases<PersistentAttribute>();
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        if (form == Form::Listing && attributes[i] == PersistentAttribute::application)
            continue;
        columns.push_back({form == Form::Listing ? listingKey(attributes[i]) : rawValue(attributes[i]), attributes[i],
                           int(i) + 1});
    }
    std::sort(columns.begin(), columns.end(),
              [](const KeyedColumn& a, const KeyedColumn& b) { return a.key < b.key; });
    return columns;
}

// In the order of their keys, as the dictionary keeps them.
const std::vector<KeyedColumn>& keyedColumns(Form form)
{
    static const std::vector<KeyedColumn> record = keyedColumnsOf(Form::Record);
    static const std::vector<KeyedColumn> listing = keyedColumnsOf(Form::Listing);
    return form == Form::Listing ? listing : record;
}

using Entries = std::map<QString, std::optional<QVariant>>;

Entries emptyEntriesOf(Form form)
{
    Entries entries;
    for (const KeyedColumn& column : keyedColumns(form))
        entries.emplace_hint(entries.end(), column.key, std::nullopt);
    return entries;
}

// Every key of the form, in the order of keyedColumns(), without a value. A row's dictionary starts as a copy,
// which takes the tree as it stands, where inserting the keys one by one would compare each with the last.
const Entries& emptyEntries(Form form)
{
    static const Entries record = emptyEntriesOf(Form::Record);
    static const Entries listing = emptyEntriesOf(Form::Listing);
    return form == Form::Listing ? listing : record;
}

QString describe(const CacheRecord& record)
{
    QStringList fields;
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        fields << it.key() + QStringLiteral(" = ")
                + (it.value() ? debugDescription(*it.value()) : QStringLiteral("nil"));
    return QStringLiteral("{") + fields.join(QStringLiteral("; ")) + QStringLiteral("}");
}

}  // namespace

void Filter::add(const QString& condition, const QVariantList& conditionValues)
{
    conditions << condition;
    values << conditionValues;
}

void Filter::addIn(PersistentAttribute attribute, const QStringList& texts)
{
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
    static const QString unqualified = QStringLiteral("\"rowid\", ") + PersistentSchema::selectList();
    if (qualifier.isEmpty())
        return unqualified;
    return qualifier + QStringLiteral(".\"rowid\", ") + PersistentSchema::selectList(qualifier);
}

std::optional<QList<Row>> selectRows(const QString& statement, const QVariantList& values, QString& error, Form form)
{
    const std::vector<KeyedColumn>& columns = keyedColumns(form);
    QList<Row> rows;
    const PersistentStore::Outcome outcome = PersistentStore::read(statement, values, [&](QSqlQuery& query) {
        while (query.next()) {
            Entries entries = emptyEntries(form);
            auto entry = entries.begin();
            for (const KeyedColumn& column : columns)
                (entry++)->second = PersistentSchema::readable(column.attribute, query.value(column.index));
            rows << Row{query.value(0).toLongLong(), CacheRecord(std::move(entries))};
        }
        return endedWell(query);
    });
    error = outcome.error;
    if (!outcome.ok)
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
