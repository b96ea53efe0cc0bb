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
#include <QSqlQuery>

namespace CheckInJournal {

namespace {

const QString kTag = QStringLiteral("CICOM:Journal");

QString stepName(Step step)
{
    return step == Step::Upload ? QStringLiteral("upload") : QStringLiteral("release");
}

std::optional<Step> stepNamed(const QString& name)
{
    if (name == stepName(Step::Upload))
        return Step::Upload;
    if (name == stepName(Step::Release))
        return Step::Release;
    return std::nullopt;
}

qint64 nanoseconds(const timespec& time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

timespec timeOf(qint64 nanoseconds)
{
    return {time_t(nanoseconds / 1'000'000'000), long(nanoseconds % 1'000'000'000)};
}

QString table()
{
    return PersistentSchema::quoted(TableName);
}

bool write(const QString& statement, const QVariantList& values)
{
    if (PersistentStore::state() != PersistentStore::State::Ready)
        return false;
    const PersistentStore::Outcome outcome = PersistentStore::write([&](QSqlDatabase& database) {
        QSqlQuery query(database);
        return PersistentStore::run(query, statement, values);
    });
    if (!outcome.ok)
        CORVANE_LOG(QStringLiteral("Error - ") + outcome.error, LogLevel::Error, kTag);
    return outcome.ok;
}

}  // namespace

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

bool record(const QString& documentID, const Entry& entry)
{
    CORVANE_LOG(QStringLiteral("Recording the step ") + stepName(entry.step) + QStringLiteral(" of ") + documentID +
                    QStringLiteral(", sending ") + QString::number(entry.sent.size) + QStringLiteral(" bytes ") +
                    QString::fromLatin1(entry.sha256.toHex()),
                LogLevel::Info, kTag);
    // The claim on the row stays as it is.
    return write(QStringLiteral("INSERT INTO %1 (documentid, step, device, inode, size, modified, changed, sha256, "
                                "newdocument) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (documentid) DO UPDATE "
                                "SET step = excluded.step, device = excluded.device, inode = excluded.inode, "
                                "size = excluded.size, modified = excluded.modified, changed = excluded.changed, "
                                "sha256 = excluded.sha256, newdocument = excluded.newdocument")
                     .arg(table()),
                 {documentID, stepName(entry.step), qint64(entry.sent.device), qint64(entry.sent.inode),
                  qint64(entry.sent.size), nanoseconds(entry.sent.modified), nanoseconds(entry.sent.changed),
                  entry.sha256,
                  entry.newDocument ? QVariant(entry.newDocument->isNull() ? QStringLiteral("") : *entry.newDocument)
                                    : QVariant(QMetaType::fromType<QString>())});
}

bool recordUpload(const QString& documentID, const FileIdentity& sent, const QString& uploadPath,
                  std::optional<QString> newDocument)
{
    const std::optional<QByteArray> sha256 = sha256Of(uploadPath);
    return sha256 && record(documentID, {.step = Step::Upload, .sent = sent, .sha256 = *sha256,
                                         .newDocument = std::move(newDocument)});
}

bool recordNewDocument(const QString& documentID, const QString& newDocumentID)
{
    CORVANE_LOG(QStringLiteral("Recording the new document ") + newDocumentID + QStringLiteral(" of ") + documentID,
                LogLevel::Info, kTag);
    return write(QStringLiteral("UPDATE %1 SET step = ?, newdocument = ? WHERE documentid = ? AND step IS NOT NULL")
                     .arg(table()),
                 {stepName(Step::Release), newDocumentID, documentID});
}

bool recordStep(const QString& documentID, Step step)
{
    CORVANE_LOG(QStringLiteral("Recording the step ") + stepName(step) + QStringLiteral(" of ") + documentID,
                LogLevel::Info, kTag);
    return write(QStringLiteral("UPDATE %1 SET step = ? WHERE documentid = ? AND step IS NOT NULL").arg(table()),
                 {stepName(step), documentID});
}

bool clear(const QString& documentID)
{
    return write(QStringLiteral("UPDATE %1 SET step = NULL, device = NULL, inode = NULL, size = NULL, "
                                "modified = NULL, changed = NULL, sha256 = NULL, newdocument = NULL WHERE documentid = ?")
                     .arg(table()),
                 {documentID});
}

std::optional<Entry> read(const QString& documentID)
{
    if (PersistentStore::state() != PersistentStore::State::Ready)
        return std::nullopt;
    std::optional<QSqlDatabase> database = PersistentStore::connection();
    if (!database)
        return std::nullopt;
    QSqlQuery query(*database);
    const PersistentStore::Outcome outcome = PersistentStore::run(
        query,
        QStringLiteral("SELECT step, device, inode, size, modified, changed, sha256, newdocument FROM %1 "
                       "WHERE documentid = ?")
            .arg(table()),
        {documentID});
    if (!outcome.ok || !query.next())
        return std::nullopt;
    const std::optional<Step> step = stepNamed(query.value(0).toString());
    if (!step)
        return std::nullopt;
    Entry entry{.step = *step, .sha256 = query.value(6).toByteArray()};
    entry.sent.device = query.value(1).toULongLong();
    entry.sent.inode = query.value(2).toULongLong();
    entry.sent.size = query.value(3).toLongLong();
    entry.sent.modified = timeOf(query.value(4).toLongLong());
    entry.sent.changed = timeOf(query.value(5).toLongLong());
    if (!query.value(7).isNull())
        entry.newDocument = query.value(7).toString();
    return entry;
}

namespace {

// The claims this process holds: a claim in the store under this process's own id
// may be another thread's.
QMutex& heldHereLock()
{
    static QMutex lock;
    return lock;
}

QSet<QString>& heldHere()
{
    static QSet<QString> held;
    return held;
}

qint64 ownStart()
{
    static const qint64 start = qint64(ProcessProbe::startTime(QCoreApplication::applicationPid()).value_or(0));
    return start;
}

// Whether the process that took a claim still runs: its id is in use by a process of the same start.
bool claimantRuns(qint64 pid, qint64 start)
{
    if (pid <= 0)
        return false;
    const std::optional<quint64> now = ProcessProbe::startTime(pid);
    return now && qint64(*now) == start;
}

}  // namespace

Claim::Claim(const QString& documentID) : m_documentID(documentID)
{
    {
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
            if (owner != pid && claimantRuns(owner, query.value(1).toLongLong()))
                return looked;
            if (owner > 0 && owner != pid)
                CORVANE_LOG(QStringLiteral("Taking over the check-in of ") + documentID +
                                QStringLiteral(" from a process that is gone: ") + QString::number(owner),
                            LogLevel::Info, kTag);
        }
        taken = true;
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
        const QMutexLocker locker(&heldHereLock());
        heldHere().remove(documentID);
    }
}

Claim::~Claim()
{
    if (!m_held)
        return;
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
    const QMutexLocker locker(&heldHereLock());
    heldHere().remove(m_documentID);
}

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
    if (!outcome.ok || !query.next())
        return false;
    const qint64 owner = query.value(0).toLongLong();
    return owner != QCoreApplication::applicationPid() && claimantRuns(owner, query.value(1).toLongLong());
}

std::optional<QByteArray> sha256Of(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file) || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return hash.result();
}

}  // namespace CheckInJournal
