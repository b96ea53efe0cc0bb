#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

struct sqlite3_stmt;

// The SQLite file under the local store and the connections to it. The file is
// found, checked, created and migrated once per process, on first use (and
// again after a use that found another program holding it). Each thread then
// gets a connection of its own (a connection serves only the thread that made
// it), removed again when the thread ends. The integration application, the
// agent and the watcher all open the same file at the same time.
class PersistentStore {
public:
    PersistentStore() = delete;

    enum class State {
        // The file is open and at the current layout.
        Ready,
        // No Application Support folder: every query fails and is logged by its caller.
        NoStore,
        // Set-up failed and termination was asked for: the callers take their
        // roads for a store that is absent.
        Absent,
        // Another program held the store or its set-up for longer than a call
        // waits: this call fails, and the next one runs the set-up again.
        Busy,
    };

    // Runs the set-up on the first call of the process, and again on the first
    // call after a set-up that found the store busy.
    static State state();
    // The file in use; empty unless Ready.
    static QString path();
    // Where a store of this user would lie, in the order they are tried;
    // asking makes nothing.
    static QStringList candidatePaths();

    // The calling thread's connection; none unless Ready or when it cannot be opened.
    static std::optional<QSqlDatabase> connection();

    // A prepared query with its values bound in order, run on the thread's connection.
    struct Outcome {
        bool ok = false;
        QString error;
        // The failure was another program's lock, held past the wait: it may pass.
        bool busy = false;
    };
    static Outcome run(QSqlQuery& query, const QString& statement, const QVariantList& values);

    // A statement that only reads, run on the thread's connection, its query handed to `reader` to take the rows
    // it needs. The query is reset afterwards, so no read of the file stays open between calls, and kept
    // prepared for the connection's next read of the same text.
    static Outcome read(const QString& statement, const QVariantList& values,
                        const std::function<Outcome(QSqlQuery& query)>& reader);

    // A read of many whole rows straight from SQLite, which gives each value as it is stored instead of making a
    // copy of every row first: the statement is kept prepared per connection and text as read()'s, its values are
    // bound in order (a null text as NULL), `reader` steps through the rows and the statement is reset afterwards.
    static Outcome readRows(const QString& statement, const QVariantList& values,
                            const std::function<Outcome(sqlite3_stmt* rows)>& reader);
    // How the rows ended, given the last step's result: well at their end, else with SQLite's error.
    static Outcome endOfRows(sqlite3_stmt* rows, int stepResult);

    // What the calling thread's connection has seen of the file. Two equal marks, taken one after the other, mean
    // that no connection changed a row in between: neither this one nor one of another thread or program.
    struct Mark {
        // The connection the mark was taken on: a new one starts its counts anew.
        unsigned connection = 0;
        // Moves with every commit of another connection.
        qint64 othersCommits = 0;
        // Moves with every row this connection inserts, updates or deletes.
        qint64 ownChanges = 0;
        // Moves with every row change that SQLite told this connection of, one by one.
        qint64 told = 0;
        bool operator==(const Mark&) const = default;
    };
    // None when the store is not open or the mark cannot be read.
    static std::optional<Mark> mark();
    // The row ids of the records that the calling thread's connection changed between two of its marks, in the
    // order of the changes; none unless it is certain that no other connection changed anything meanwhile and
    // that SQLite told every change, none either when rows of another table changed or when the changes are
    // more than it keeps.
    static std::optional<QList<qint64>> changedRecordRows(const Mark& since, const Mark& now);

    // Runs `body` between BEGIN IMMEDIATE and COMMIT, so the write lock is taken
    // up front: a deferred transaction that reads and then writes fails at once
    // with SQLITE_BUSY in WAL mode, whatever the busy timeout. Rolls back when
    // `body` answers an error or the commit fails.
    static Outcome write(const std::function<Outcome(QSqlDatabase& database)>& body);

    // Forgets the set-up, so the next call sets the store up again where the
    // home now is, as in a new process; each thread's connection follows at its
    // next use. A test program that runs many cases in one process, each with
    // its own home, calls it between cases, while no other thread uses the store.
    static void forgetSetUp();

private:
    // The state that the last set-up left, without a new attempt after a busy
    // one: the queries of one operation wait for a busy store only once.
    static State lastState();
};
