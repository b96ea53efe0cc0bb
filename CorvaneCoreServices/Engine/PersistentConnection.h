#pragma once

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <sqlite3.h>

// What the store keeps for each thread's connection: its prepared reads and the rows it changed. Only the
// store's own files use it.
namespace PersistentConnection {

// Enough for every read the store's operations make; a thread that has made more starts again.
constexpr qsizetype kKeptReads = 64;

// The rows the connection inserted, updated or deleted, as SQLite tells them one by one, the latest of them kept.
struct ChangeLog {
    struct Change {
        // Of the table of records; a change of any other table is told without its row.
        bool ofRecords = false;
        qint64 rowid = 0;
    };
    // Every change told since the connection opened.
    qint64 told = 0;
    // The last ones; the first of them is change number `told - changes.size()`.
    QList<Change> changes;
};

// The thread's own connection, closed and removed when the thread ends.
struct ThreadConnection {
    QString name;
    QSqlDatabase database;
    // The file it has open.
    QString path;
    // Counts the connections opened, so a query is never kept for a later one than it was prepared on.
    unsigned generation = 0;
    // The reads prepared on this connection, by their text. A query in use is taken out, so a read that runs
    // while another of the same text is under way prepares one of its own.
    QHash<QString, QSqlQuery> reads;
    // The same for the reads of whole rows, which SQLite's own statements make.
    QHash<QString, sqlite3_stmt*> rowReads;
    ChangeLog changeLog;

    void finalizeRowReads()
    {
        for (sqlite3_stmt* statement : std::as_const(rowReads))
            sqlite3_finalize(statement);
        rowReads.clear();
    }

    void close()
    {
        // The queries go first: they belong to the connection's driver.
        reads.clear();
        finalizeRowReads();
        changeLog = {};
        database.close();
        database = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }

    ~ThreadConnection()
    {
        if (!name.isEmpty())
            close();
    }
};

ThreadConnection& current();
// The SQLite connection under the thread's QSQLITE connection; none when the driver is not SQLite's.
sqlite3* sqliteHandle();
// Has SQLite tell the thread's connection's log of every row it changes from now on.
void followChanges();

}  // namespace PersistentConnection
