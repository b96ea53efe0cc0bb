/*
 * Answers whether SQLite's data_version differs from the value kept from the previous call. One
 * read-only connection stays open between calls, because values read on different connections
 * cannot be compared. A read that fails counts as a change.
 */
#include "StoreChanges.h"

#include "Engine/PersistentStore.h"

#include <QSqlDatabase>
#include <QSqlQuery>

// The object's address in hexadecimal gives each live object its own connection name.
StoreChanges::StoreChanges()
    : m_connectionName(QStringLiteral("StoreChanges-%1").arg(reinterpret_cast<quintptr>(this), 0, 16))
{
}

StoreChanges::~StoreChanges()
{
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase::database(m_connectionName).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

bool StoreChanges::changedSinceLastLook()
{
    const std::optional<qint64> version = dataVersion();
    const bool changed = !version || !m_seen || *version != *m_seen;
    // Stored even when the read failed: the empty value makes the next successful read report a
    // change too.
    m_seen = version;
    return changed;
}

std::optional<qint64> StoreChanges::dataVersion()
{
    const QString path = PersistentStore::path();
    if (path.isEmpty())
        return std::nullopt;
    // The connection is added once and then found by name, so later calls reuse it while it is
    // open.
    QSqlDatabase database = QSqlDatabase::contains(m_connectionName)
                                ? QSqlDatabase::database(m_connectionName)
                                : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    // The store may have moved with the home, as it does between test cases.
    if (database.databaseName() != path) {
        database.close();
        database.setDatabaseName(path);
        database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000"));
    }
    if (!database.isOpen() && !database.open())
        return std::nullopt;
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("PRAGMA data_version")) || !query.next())
        return std::nullopt;
    return query.value(0).toLongLong();
}
