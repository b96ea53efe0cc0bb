/*
 * Keeps a row per document in the local store with two halves that change separately: how far an
 * upload got and which bytes it sent, and which process holds the right to run the check-in.
 * move() changes the step once the caller's predicate accepts the present one, and read() turns
 * the row back into an Entry or says why it cannot. Claim fills the owner half and backs it with a
 * set in memory, because a process id does not tell two threads apart. The row outlives a Claim
 * where a step is recorded, and unfinished() finds it there for a later run.
 */
#include "Engine/CheckInJournal.h"

#include "Engine/PersistentSchema.h"
#include "Engine/PersistentStore.h"
#include "Platform/ProcessProbe.h"
#include "Session/Global.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace CheckInJournal {

namespace {

const QString kTag = QStringLiteral("CICOM:Journal");
// SHA-256 yields 256 bits, so 32 raw bytes. The same hash as hexadecimal text would have 64
// characters and be refused by read().
constexpr qsizetype kHashSize = 32;

// The stored names. "upload" and "release" are those of the earlier layouts, whose rows read as before.
QString stepName(State state, Form form)
{
    // Sync has its own name only while uploading; Version and NewDocument share "upload" and are
    // told apart by the newdocument column. From Uploaded on the form no longer shows in the name,
    // so a Sync entry written as "release" reads back as Version. A changed name would make rows
    // already stored unreadable.
    switch (state) {
    case State::Claimed:
        return QString();
    case State::Uploading:
        return form == Form::Sync ? QStringLiteral("sync") : QStringLiteral("upload");
    case State::Uploaded:
        return QStringLiteral("release");
    case State::Released:
        return QStringLiteral("released");
    case State::Settled:
        return QStringLiteral("settled");
    }
    return QString();
}

// The state and form a stored step names: the new-document form by its column, which holds the empty
// text until the reply names the document.
std::optional<Recorded> recordedAs(const QString& step, const QVariant& newDocument)
{
    // The step name is asked first, since a sync row also has NULL in newdocument. For example,
    // "upload" with NULL gives Version, and "upload" with the empty text gives NewDocument.
    const Form form = step == QLatin1String("sync") ? Form::Sync
                      : newDocument.isNull()         ? Form::Version
                                                     : Form::NewDocument;
    // Claimed is left out on purpose: its name is a null string, which compares equal to an empty
    // one, so a row with an empty step would pass for a fresh claim. The callers handle a NULL
    // step before they come here.
    for (const State state : {State::Uploading, State::Uploaded, State::Released, State::Settled}) {
        if (stepName(state, form) == step)
            return Recorded{state, form};
    }
    // A name that matches none is passed on as none, so that move() can let its predicate decide
    // and read() can report damage.
    return std::nullopt;
}

// Packs both fields into one integer column: 2 s and 5 ns become 2000000005. The widening to 64
// bits comes before the multiplication, which would overflow a 32-bit time at 3 s; 64 bits last
// until the year 2262.
qint64 nanoseconds(const timespec& time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// The inverse of nanoseconds() for times from 1970 on: 2000000005 divides into 2 s with a
// remainder of 5 ns.
timespec timeOf(qint64 nanoseconds)
{
    return {time_t(nanoseconds / 1'000'000'000), long(nanoseconds % 1'000'000'000)};
}

// A table name cannot be bound as a parameter, so the statements take it through arg() and bind
// the values.
QString table()
{
    return PersistentSchema::quoted(TableName);
}

// This column doubles as the mark of the form. NULL means that the upload is not a new document;
// any text, even an empty one, means that it is.
QVariant newDocumentValue(const Entry& entry)
{
    if (entry.form != Form::NewDocument)
        return QVariant(QMetaType::fromType<QString>());
    // A null string would be bound as NULL and turn the entry into a Version on the next read,
    // hence the explicit empty text until the name is known.
    return QVariant(entry.newDocument.isNull() ? QStringLiteral("") : entry.newDocument);
}

// Inserts the row or overwrites its upload half. The bound values follow the order of the nine
// named columns. Device and inode go in as signed numbers because SQLite integers are signed
// 64-bit; read() takes them out as unsigned, which restores the same bits.
PersistentStore::Outcome writeWhole(QSqlQuery& query, const QString& documentID, const Entry& entry)
{
    // The claim on the row stays as it is.
    return PersistentStore::run(
        query,
        QStringLiteral("INSERT INTO %1 (documentid, step, device, inode, size, modified, changed, sha256, "
                       "newdocument) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (documentid) DO UPDATE "
                       "SET step = excluded.step, device = excluded.device, inode = excluded.inode, "
                       "size = excluded.size, modified = excluded.modified, changed = excluded.changed, "
                       "sha256 = excluded.sha256, newdocument = excluded.newdocument")
            .arg(table()),
        {documentID, stepName(entry.state, entry.form), qint64(entry.sent.device), qint64(entry.sent.inode),
         qint64(entry.sent.size), nanoseconds(entry.sent.modified), nanoseconds(entry.sent.changed), entry.sha256,
         newDocumentValue(entry)});
}

// Clears the columns instead of deleting the row, because the run that calls for this may still
// own the row through owner and ownerstart. A NULL step then reads as nothing sent, and the
// Claim's destructor removes the row.
PersistentStore::Outcome forget(QSqlQuery& query, const QString& documentID)
{
    return PersistentStore::run(
        query,
        QStringLiteral("UPDATE %1 SET step = NULL, device = NULL, inode = NULL, size = NULL, modified = NULL, "
                       "changed = NULL, sha256 = NULL, newdocument = NULL WHERE documentid = ?")
            .arg(table()),
        {documentID});
}

// The later steps change the step alone; Uploaded also names the new document that the reply named.
PersistentStore::Outcome writeStep(QSqlQuery& query, const QString& documentID, const Entry& to, Form form)
{
    // The form decides here, not the presence of a name in `to`: a row that began as a Version
    // gains no document name, which would make it read back as a NewDocument.
    if (to.state == State::Uploaded && form == Form::NewDocument)
        return PersistentStore::run(
            query, QStringLiteral("UPDATE %1 SET step = ?, newdocument = ? WHERE documentid = ?").arg(table()),
            {stepName(to.state, form), to.newDocument, documentID});
    // The identity and hash of the sent copy stay in the row, so a later run can still read what
    // the upload consisted of.
    return PersistentStore::run(query, QStringLiteral("UPDATE %1 SET step = ? WHERE documentid = ?").arg(table()),
                                {stepName(to.state, form), documentID});
}

// A row without a step's content holds a claim only.
struct Looked {
    // False also for a row that has an owner but no step. True with `recorded` empty means that a
    // step is stored but its name is unknown.
    bool exists = false;
    std::optional<Recorded> recorded;
};

// Tells three cases apart: none for a failed query, with the reason in `error`; an empty Looked
// for no step; and otherwise the step as far as it can be read.
std::optional<Looked> lookUp(QSqlQuery& query, const QString& documentID, QString& error)
{
    const PersistentStore::Outcome outcome = PersistentStore::run(
        query, QStringLiteral("SELECT step, newdocument FROM %1 WHERE documentid = ?").arg(table()), {documentID});
    if (!outcome.ok) {
        error = outcome.error;
        return std::nullopt;
    }
    // next() has to come first, as a value can be read only once the query stands on a row.
    if (!query.next() || query.value(0).isNull())
        return Looked{};
    return Looked{true, recordedAs(query.value(0).toString(), query.value(1))};
}

// Makes the write's commit reach the disk, not only the system's cache, before the commit returns: under WAL
// with synchronous NORMAL only a checkpoint syncs, and a power cut loses the commits since the last one.
class SynchronousWrite {
public:
    // The level belongs to the connection, not to one write, so it is raised here and lowered
    // again in the destructor.
    explicit SynchronousWrite(bool durable) : m_durable(durable) { set(QStringLiteral("FULL")); }
    // Goes back to NORMAL whichever way the scope is left; otherwise later writes on this
    // connection would go on paying for a sync at each commit.
    ~SynchronousWrite() { set(QStringLiteral("NORMAL")); }
    // A copy's destructor would lower the level while the original still needs it.
    SynchronousWrite(const SynchronousWrite&) = delete;
    SynchronousWrite& operator=(const SynchronousWrite&) = delete;

private:
    // Outside any transaction, on the thread's connection that the write then uses.
    void set(const QString& level) const
    {
        if (!m_durable)
            return;
        if (std::optional<QSqlDatabase> database = PersistentStore::connection()) {
            QSqlQuery pragma(*database);
            if (!pragma.exec(QStringLiteral("PRAGMA synchronous=") + level))
                CORVANE_LOG(QStringLiteral("Error - ") + pragma.lastError().text(), LogLevel::Error, kTag);
        }
    }

    bool m_durable;
};

}  // namespace

// The steps build on each other and must run in this order: the table is created without
// newdocument, which the second step adds. From version 1 both are returned, from 2 the ALTER
// alone, from 3 none. A further column needs a step of its own, as existing stores no longer run
// the CREATE.
QStringList migrationSteps(int fromVersion)
{
    QStringList steps;
    // A row without a step's content holds a claim only.
    if (fromVersion < 2)
        steps << QStringLiteral("CREATE TABLE %1 (documentid TEXT PRIMARY KEY NOT NULL, step TEXT, device INTEGER, "
                                "inode INTEGER, size INTEGER, modified INTEGER, changed INTEGER, sha256 BLOB, "
                                "owner INTEGER, ownerstart INTEGER)")
                     .arg(table());
    // NULL: the upload is a version of the row's own document.
    if (fromVersion < 3)
        steps << QStringLiteral("ALTER TABLE %1 ADD COLUMN newdocument TEXT").arg(table());
    return steps;
}

// The lookup, the predicate and the write share one transaction, so the step that `allowed` judged
// is still the one that gets replaced. The predicate runs inside that transaction and holds it
// open meanwhile.
Written move(const QString& docid, const Entry& to, const std::function<bool(const std::optional<Recorded>&)>& allowed,
             bool durable)
{
    if (PersistentStore::state() != PersistentStore::State::Ready)
        return {false, QStringLiteral("the local store is not open")};
    // Filled inside the transaction and read after it. A refusal is no failure of the store, so it
    // travels apart from the outcome.
    QString refused;
    // Must stand before the write and outlive it: SQLite does not take a change of this level
    // inside a transaction, and the commit has to happen while FULL is in force.
    const SynchronousWrite synchronous(durable);
    const PersistentStore::Outcome outcome = PersistentStore::write([&](QSqlDatabase& database) {
        QSqlQuery query(database);
        QString error;
        const std::optional<Looked> looked = lookUp(query, docid, error);
        if (!looked)
            return PersistentStore::Outcome{false, error};
        // No stored step counts as Claimed, so a first upload passes the same predicate as a later
        // move. An empty `current` is left for one case, a step whose name is unknown.
        const std::optional<Recorded> current =
            looked->exists ? looked->recorded : std::optional<Recorded>(Recorded{State::Claimed, Form::Version});
        if (!allowed(current)) {
            const QString from =
                current ? CheckInStateMachine::nameOf(current->state) : QStringLiteral("that cannot be read");
            refused = QStringLiteral("the check-in's record is at the step %1, not one that leads to %2")
                          .arg(from, CheckInStateMachine::nameOf(to.state));
            return PersistentStore::Outcome{true, {}};
        }
        // Uploading replaces the whole entry, since each upload sends a snapshot of its own, and
        // creates the row if there is none. The other targets change rows that exist.
        switch (to.state) {
        case State::Uploading:
            return writeWhole(query, docid, to);
        case State::Claimed:
            return forget(query, docid);
        case State::Uploaded:
        case State::Released:
        case State::Settled:
            break;
        }
        // Nothing sent: nothing to resume.
        if (!looked->exists)
            return PersistentStore::Outcome{true, {}};
        // The row's own form wins over the one in `to`; that one counts only if the stored step
        // could not be read and the predicate accepted it all the same.
        return writeStep(query, docid, to, current ? current->form : to.form);
    });
    if (!outcome.ok) {
        CORVANE_LOG(QStringLiteral("Error - ") + outcome.error, LogLevel::Error, kTag);
        return {false, outcome.error};
    }
    if (!refused.isEmpty()) {
        CORVANE_LOG(QStringLiteral("Error - ") + docid + QStringLiteral(": ") + refused, LogLevel::Error, kTag);
        return {false, refused};
    }
    return {true, {}};
}

// Unlike move(), asks no predicate and does not raise the sync level. The owner columns are kept,
// so it can be used under a Claim.
bool record(const QString& documentID, const Entry& entry)
{
    if (PersistentStore::state() != PersistentStore::State::Ready)
        return false;
    const PersistentStore::Outcome outcome = PersistentStore::write([&](QSqlDatabase& database) {
        QSqlQuery query(database);
        return writeWhole(query, documentID, entry);
    });
    if (!outcome.ok)
        CORVANE_LOG(QStringLiteral("Error - ") + outcome.error, LogLevel::Error, kTag);
    return outcome.ok;
}

// Keeps "nothing was sent" strictly apart from "not known": a store error reported as None would
// look like a document that is free to be sent again. Whole is returned once each column has
// passed its check.
Reading read(const QString& documentID)
{
    const auto unreadable = [](const QString& problem) {
        return Reading{Reading::Kind::Unreadable, {}, problem};
    };
    if (PersistentStore::state() != PersistentStore::State::Ready)
        return unreadable(QStringLiteral("the local store is not open"));
    std::optional<QSqlDatabase> database = PersistentStore::connection();
    if (!database)
        return unreadable(QStringLiteral("the local store is not open"));
    QSqlQuery query(*database);
    const PersistentStore::Outcome outcome = PersistentStore::run(
        query,
        QStringLiteral("SELECT step, device, inode, size, modified, changed, sha256, newdocument FROM %1 "
                       "WHERE documentid = ?")
            .arg(table()),
        {documentID});
    if (!outcome.ok)
        return unreadable(outcome.error);
    // A default Reading has the kind None. A row that merely carries a claim ends here too.
    if (!query.next() || query.value(0).isNull())
        return {};
    const auto damaged = [](const QString& problem) { return Reading{Reading::Kind::Damaged, {}, problem}; };
    const std::optional<Recorded> recorded = recordedAs(query.value(0).toString(), query.value(7));
    if (!recorded)
        return damaged(QStringLiteral("an unknown step: ") + query.value(0).toString());
    // Columns 1 to 5 are device, inode, size, modified and changed. A NULL among them would
    // convert to 0 and pass for a real identity, so it is caught before the conversion.
    for (int column = 1; column <= 5; ++column) {
        if (query.value(column).isNull())
            return damaged(QStringLiteral("no identity of the sent copy"));
    }
    Entry entry{.state = recorded->state, .form = recorded->form, .sha256 = query.value(6).toByteArray()};
    // A hash of another length cannot be of what was sent, and would tell the server's copy from it by mistake.
    if (entry.sha256.size() != kHashSize)
        return damaged(QStringLiteral("no whole hash of the sent bytes"));
    entry.sent.device = query.value(1).toULongLong();
    entry.sent.inode = query.value(2).toULongLong();
    entry.sent.size = query.value(3).toLongLong();
    if (entry.sent.size < 0)
        return damaged(QStringLiteral("a size below zero"));
    entry.sent.modified = timeOf(query.value(4).toLongLong());
    entry.sent.changed = timeOf(query.value(5).toLongLong());
    entry.newDocument = query.value(7).toString();
    // An empty name is normal while Uploading, before the reply; from Uploaded on the entry is of
    // no use without it.
    if (entry.form == Form::NewDocument && entry.state != State::Uploading && entry.newDocument.isEmpty())
        return damaged(QStringLiteral("no name of the new document the reply named"));
    return {Reading::Kind::Whole, entry, {}};
}

// An empty list can also mean that the store did not answer. The LEFT JOIN keeps entries whose
// document row is gone, which an inner join would drop unnoticed.
QList<Unfinished> unfinished()
{
    QList<Unfinished> found;
    std::optional<QSqlDatabase> database = PersistentStore::connection();
    if (PersistentStore::state() != PersistentStore::State::Ready || !database)
        return found;
    using PersistentSchema::column;
    QSqlQuery query(*database);
    const PersistentStore::Outcome outcome = PersistentStore::run(
        query,
        QStringLiteral("SELECT j.documentid, c.%2, c.%3, c.%4, c.%5, c.%6, c.%8 FROM %1 AS j LEFT JOIN %7 AS c ON "
                       "c.%6 = j.documentid WHERE j.step IS NOT NULL")
            .arg(table(), column(PersistentAttribute::fullfilepath), column(PersistentAttribute::currentstatus),
                 column(PersistentAttribute::server), column(PersistentAttribute::userid),
                 column(PersistentAttribute::documentid), PersistentSchema::quoted(PersistentSchema::TableName),
                 column(PersistentAttribute::processid)),
        {});
    if (!outcome.ok) {
        CORVANE_LOG(QStringLiteral("Error - ") + outcome.error, LogLevel::Error, kTag);
        return found;
    }
    // The result columns are 0 entry id, 1 path, 2 status, 3 server, 4 user, 5 id from the
    // document's row, 6 process. Column 5 is NULL exactly where the join found no row.
    const QString server = Global::ServerURL();
    const QString user = Global::UserID();
    while (query.next()) {
        // A row's entry of another server or user is that session's to take up.
        const bool orphan = query.value(5).isNull();
        // The server must match, while the user is compared only if one is known in this session.
        // An orphan has neither to compare and is let through.
        if (!orphan && (query.value(3).toString() != server || (!user.isEmpty() && query.value(4).toString() != user)))
            continue;
        if (query.value(2).toString() == rawValue(Persistentresult::permanentfailed))
            continue;
        // For an orphan the NULL columns convert to an empty path and process 0, so callers must
        // expect both.
        found.append({query.value(0).toString(), query.value(1).toString(), query.value(6).toLongLong()});
    }
    return found;
}

namespace {

// The claims this process holds: a claim in the store under this process's own id
// may be another thread's.
QMutex& heldHereLock()
{
    // One lock for the whole process, created on first use; C++ makes that creation thread-safe.
    static QMutex lock;
    return lock;
}

QSet<QString>& heldHere()
{
    // To be touched only with heldHereLock() held, as the callers below do.
    static QSet<QString> held;
    return held;
}

// Stored beside the process id as a second mark of this process. It cannot change while the
// process runs, so it is probed once.
qint64 ownStart()
{
    static const qint64 start = qint64(ProcessProbe::startTime(QCoreApplication::applicationPid()).value_or(0));
    return start;
}

// Whether the process that took a claim still runs: its id is in use by a process of the same start.
bool claimantRuns(qint64 pid, qint64 start)
{
    // An owner of NULL converts to 0 and so means that nobody holds the row.
    if (pid <= 0)
        return false;
    // Systems hand out process ids again. With a claim by process 500 started at 1000, a process
    // 500 started at 2000 is another one, and the claim counts as abandoned.
    const std::optional<quint64> now = ProcessProbe::startTime(pid);
    return now && qint64(*now) == start;
}

}  // namespace

// Claims in two stages: first the set in memory against threads of this process, then the row
// against other processes. The constructor does not wait; the caller has to ask held() before
// going on.
Claim::Claim(const QString& documentID) : m_documentID(documentID)
{
    {
        // Test and insertion share one lock, so two threads cannot both pass. The lock is given up
        // before the database work, and the inserted id keeps others out meanwhile. A thread
        // turned away here stays unheld, so its destructor leaves the holder's entry alone.
        const QMutexLocker locker(&heldHereLock());
        if (heldHere().contains(documentID))
            return;
        heldHere().insert(documentID);
    }
    // Without a store no other program can run the check-in either; the threads here are kept apart above.
    if (PersistentStore::state() != PersistentStore::State::Ready) {
        m_held = true;
        return;
    }
    const qint64 pid = QCoreApplication::applicationPid();
    bool taken = false;
    const PersistentStore::Outcome outcome = PersistentStore::write([&](QSqlDatabase& database) {
        QSqlQuery query(database);
        PersistentStore::Outcome looked = PersistentStore::run(
            query, QStringLiteral("SELECT owner, ownerstart FROM %1 WHERE documentid = ?").arg(table()), {documentID});
        if (!looked.ok)
            return looked;
        if (query.next()) {
            const qint64 owner = query.value(0).toLongLong();
            // This process's own id in the row is no obstacle: the set has already ruled out
            // another thread, so the row is a leftover. A live foreign owner ends the transaction
            // with `taken` still false.
            if (owner != pid && claimantRuns(owner, query.value(1).toLongLong()))
                return looked;
            if (owner > 0 && owner != pid)
                CORVANE_LOG(QStringLiteral("Taking over the check-in of ") + documentID +
                                QStringLiteral(" from a process that is gone: ") + QString::number(owner),
                            LogLevel::Info, kTag);
        }
        // Set before the INSERT, so that a failed write still leaves the check-in to this run. A
        // failed lookup has returned before this point.
        taken = true;
        // The upsert touches the owner columns alone; a step left by the former owner survives for
        // this run to resume.
        return PersistentStore::run(query,
                                    QStringLiteral("INSERT INTO %1 (documentid, owner, ownerstart) VALUES (?, ?, ?) "
                                                   "ON CONFLICT (documentid) DO UPDATE SET owner = excluded.owner, "
                                                   "ownerstart = excluded.ownerstart")
                                        .arg(table()),
                                    {documentID, pid, ownStart()});
    });
    // A store that takes no write (a full disk) keeps no other run out either; the check-in goes on.
    m_held = taken;
    if (!outcome.ok)
        CORVANE_LOG(QStringLiteral("Error - ") + outcome.error, LogLevel::Error, kTag);
    if (!m_held) {
        CORVANE_LOG(QStringLiteral("Another run holds the check-in of ") + documentID, LogLevel::Info, kTag);
        // The destructor does nothing for a claim that is not held, so the id has to leave the set
        // here; otherwise this process could not claim the document again.
        const QMutexLocker locker(&heldHereLock());
        heldHere().remove(documentID);
    }
}

Claim::~Claim()
{
    // A refused claim must not clear the owner that another run has written.
    if (!m_held)
        return;
    // Both statements share a transaction. Where the DELETE removes the row, the UPDATE simply
    // matches nothing.
    const PersistentStore::Outcome outcome = PersistentStore::write([&](QSqlDatabase& database) {
        QSqlQuery query(database);
        // A row that records no step goes; one that does stays for the next run, without an owner.
        const PersistentStore::Outcome removed = PersistentStore::run(
            query, QStringLiteral("DELETE FROM %1 WHERE documentid = ? AND step IS NULL").arg(table()),
            {m_documentID});
        if (!removed.ok)
            return removed;
        return PersistentStore::run(
            query, QStringLiteral("UPDATE %1 SET owner = NULL, ownerstart = NULL WHERE documentid = ?").arg(table()),
            {m_documentID});
    });
    if (!outcome.ok)
        CORVANE_LOG(QStringLiteral("Error - ") + outcome.error, LogLevel::Error, kTag);
    // Comes after the row is released. If the id left the set earlier, another thread could claim
    // the row in between and have its owner wiped by the UPDATE above.
    const QMutexLocker locker(&heldHereLock());
    heldHere().remove(m_documentID);
}

// A snapshot that reserves nothing; a caller that means to go on still has to take a Claim. It
// also answers true while the calling thread itself holds one, since the set does not record which
// thread that is.
bool heldByAnotherRun(const QString& documentID)
{
    {
        const QMutexLocker locker(&heldHereLock());
        if (heldHere().contains(documentID))
            return true;
    }
    std::optional<QSqlDatabase> database = PersistentStore::connection();
    if (PersistentStore::state() != PersistentStore::State::Ready || !database)
        return false;
    QSqlQuery query(*database);
    const PersistentStore::Outcome outcome = PersistentStore::run(
        query, QStringLiteral("SELECT owner, ownerstart FROM %1 WHERE documentid = ?").arg(table()), {documentID});
    // No answer and no row both count as not held.
    if (!outcome.ok || !query.next())
        return false;
    const qint64 owner = query.value(0).toLongLong();
    // This process's id in the row without an entry in the set is a leftover, so it does not count
    // as held.
    return owner != QCoreApplication::applicationPid() && claimantRuns(owner, query.value(1).toLongLong());
}

// Reads through the device, so a large file is not loaded whole. The file's error is asked after
// the reading, so that a read that broke off does not pass for the hash of the full content. An
// empty file gives the hash of no bytes, not none.
std::optional<QByteArray> sha256Of(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file) || file.error() != QFileDevice::NoError)
        return std::nullopt;
    // Raw bytes, as the journal's sha256 column and its length check expect them.
    return hash.result();
}

}  // namespace CheckInJournal
