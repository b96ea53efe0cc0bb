#pragma once

#include "Engine/PersistentController.h"
#include "Engine/PersistentRecordReader.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

// The building blocks that the store's operations share: conditions with their
// bound values, whole-record reads and the two dictionary forms.
namespace PersistentQueries {

// Conditions joined by AND; every value is bound, never part of the text.
struct Filter {
    QStringList conditions;
    QVariantList values;

    void add(const QString& condition, const QVariantList& conditionValues);
    // "column IN (?, ?...)" over the texts.
    void addIn(PersistentAttribute attribute, const QStringList& texts);
    void addEqual(PersistentAttribute attribute, const QVariant& value);
    QString whereClause() const;
};

// The current server's records, and only the current user's while one is signed in.
Filter currentOwner();

struct Row {
    qint64 rowid = 0;
    CacheRecord record;
};

// Whole records in the given order; none when the query failed, with the reason in `error`.
std::optional<QList<Row>> select(const Filter& filter, const QString& orderBy, QString& error,
                                 Form form = Form::Record);
// Steps through the rows of whole records in the given order, each handed to `onRow` to take what it needs of
// it (with a RecordReader); false, with the reason in `error`, when the read failed.
bool forEachRow(const Filter& filter, const QString& orderBy, const std::function<void(sqlite3_stmt* row)>& onRow,
                QString& error);
std::optional<QList<CacheRecord>> selectRecords(const Filter& filter, const QString& orderBy, QString& error);

// The columns a whole-record read selects, the row id first; of the table named `qualifier` where given.
QString recordColumns(const QString& qualifier = QString());
// Whole records of a statement that selects recordColumns(), for a read that one filter cannot say.
std::optional<QList<Row>> selectRows(const QString& statement, const QVariantList& values, QString& error,
                                     Form form = Form::Record);
// The records of rows read, in their order.
std::optional<QList<CacheRecord>> recordsOf(std::optional<QList<Row>>&& rows);

// The first value that `SELECT <expression> FROM <table> <filter>` gives: an
// invalid QVariant when no row matches, none when the query failed.
std::optional<QVariant> firstValue(const QString& expression, const Filter& filter, QString& error);
// The first value of a statement of its own.
std::optional<QVariant> firstValueOf(const QString& statement, const QVariantList& values, QString& error);

// A printed form of records for the log.
QString describe(const QList<CacheRecord>& records);

}  // namespace PersistentQueries
