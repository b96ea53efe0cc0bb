/*
 * Adds records to the store, empties it, and connects the store's failed-file count to the
 * session's counter port. A save passes from the caller's dictionary through a check of the
 * document id, then becomes a list of columns with matching values, and ends as one parameterized
 * INSERT run inside `PersistentStore::write`. Database errors come back as an `Outcome`, which the
 * public methods log; `Save` also turns it into its result, while `deleteAllRecords` returns
 * nothing to its caller.
 */
#include "Engine/PersistentController.h"

#include "Engine/PersistentSchema.h"
#include "Engine/PersistentStore.h"
#include "Foundation/XCTestHelper.h"
#include "Session/BadgePorts.h"
#include "Session/Global.h"

#include <QSqlQuery>

namespace {

const QString kTag = QStringLiteral("VFM-CDCD");

using PersistentSchema::column;

class StoreFailedFilesCounter : public FailedFilesCounter {
public:
    std::int64_t fetchFailedFilesCount() const override { return PersistentController::fetchFailedFilesCount(); }
};

// The two lists run in parallel: `values[i]` is bound to the placeholder for `columns[i]`, so both
// must grow together and in the same order.
struct Insert {
    QStringList columns;
    QVariantList values;
};

// The columns a new record takes from the dictionary; "application" never.
Insert insertOf(const QVariantMap& data)
{
    Insert insert;
    for (const PersistentAttribute attribute : allCases<PersistentAttribute>()) {
        const auto value = data.constFind(rawValue(attribute));
        if (attribute == PersistentAttribute::application || value == data.cend())
            continue;
        // A value that cannot be bound costs only its own column: it is logged and left out, and
        // the rest of the record is still saved.
        const std::optional<QVariant> bound = PersistentSchema::bindable(attribute, *value);
        if (!bound) {
            CORVANE_LOG(QStringLiteral("Save-CacheData does not store %1: a %2 is no value for it")
                            .arg(rawValue(attribute), PersistentSchema::kindName(*value)),
                        LogLevel::Error, kTag);
            continue;
        }
        insert.columns << column(attribute);
        insert.values << *bound;
    }
    return insert;
}

// Inserts unless the document id is stored; true when a row was added.
PersistentStore::Outcome insertRecord(const Insert& insert, bool& added)
{
    // Two columns a and b give "(a, b) VALUES (?, ?)". Only a clash on the document id is passed
    // over; any other constraint that fails is still an error.
    const QString statement = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT(%4) DO NOTHING")
                                  .arg(PersistentSchema::quoted(PersistentSchema::TableName),
                                       insert.columns.join(QStringLiteral(", ")),
                                       QStringList(insert.columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")),
                                       column(PersistentAttribute::documentid));
    return PersistentStore::write([&](QSqlDatabase& database) {
        QSqlQuery query(database);
        const PersistentStore::Outcome outcome = PersistentStore::run(query, statement, insert.values);
        // A skipped duplicate is a successful statement that affects 0 rows, so `added` stays
        // false while the outcome is ok.
        added = outcome.ok && query.numRowsAffected() > 0;
        return outcome;
    });
}

}  // namespace

QObject* PersistentController::undoManager()
{
    return nullptr;
}

void PersistentController::deleteAllRecords()
{
    CORVANE_LOG(QStringLiteral("Begin deleteAllRecords-CacheData"), LogLevel::Info, kTag);
    if (PersistentStore::state() != PersistentStore::State::Absent) {
        const PersistentStore::Outcome outcome = PersistentStore::write([](QSqlDatabase& database) {
            QSqlQuery query(database);
            return PersistentStore::run(
                query, QStringLiteral("DELETE FROM ") + PersistentSchema::quoted(PersistentSchema::TableName), {});
        });
        if (!outcome.ok)
            CORVANE_LOG(QStringLiteral("Error - ") + outcome.error, LogLevel::Error, "");
    }
    CORVANE_LOG(QStringLiteral("End deleteAllRecords-CacheData"), LogLevel::Info, kTag);
}

bool PersistentController::Save(const QVariantMap& checkOutFileData)
{
    CORVANE_LOG(QStringLiteral("Begin Save-CacheData"), LogLevel::Info, kTag);
    if (XCTestHelper::isRunningTests()) {
        CORVANE_LOG(QStringLiteral("Running Unit tests"), LogLevel::Info, kTag);
        return true;
    }
    if (PersistentStore::state() == PersistentStore::State::Absent) {
        CORVANE_LOG(QStringLiteral("End Save-CacheData"), LogLevel::Info, kTag);
        return false;
    }
    const QVariant documentID = checkOutFileData.value(rawValue(PersistentAttribute::documentid));
    // Has to come before `insertOf`, which would merely drop an unusable document id and let the
    // insert go on without it.
    if (!PersistentSchema::bindable(PersistentAttribute::documentid, documentID)) {
        CORVANE_LOG(QStringLiteral("Save-CacheData needs the document id as text, not a ")
                        + PersistentSchema::kindName(documentID),
                    LogLevel::Error, kTag);
        return false;
    }
    bool added = false;
    // The outcome is tested before `added`, since the flag is set inside the transaction, before
    // `write` has returned its result.
    if (const PersistentStore::Outcome outcome = insertRecord(insertOf(checkOutFileData), added); !outcome.ok) {
        CORVANE_LOG(QStringLiteral("Error - ") + outcome.error, LogLevel::Error, kTag);
        return false;
    }
    // The stored record keeps its old values here; changing them is the work of
    // `updatePersistent`.
    if (!added)
        return true;
    CORVANE_LOG(QStringLiteral("End Save-CacheData"), LogLevel::Info, kTag);
    return true;
}

void PersistentController::installPorts()
{
    FailedFilesCounter::install(std::make_shared<StoreFailedFilesCounter>());
}
