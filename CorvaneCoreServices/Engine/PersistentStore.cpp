#include "Engine/PersistentStore.h"

#include "Engine/PersistentConnection.h"
#include "Engine/PersistentSchema.h"
#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Platform/ApplicationTerminator.h"
#include "Platform/FileLock.h"
#include "Platform/Folders.h"
#include "Platform/ProgramIdentity.h"
#include "Platform/TimingMarks.h"
#include "Session/Global.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kTag = QStringLiteral("VFM-CDCD");
const QString kStoreFolder = QStringLiteral("Corvane/Database");
const QString kStoreFile = QStringLiteral("Persistent.sqlite");
const QString kFallbackFolder = QStringLiteral("Database");
const QString kSetUpLockSuffix = QStringLiteral("-setup.lock");
// The file holds the user's paths and document names: only the user reads it.
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
// How long a call waits for another program that holds the store: SQLite's
// write lock and the set-up lock alike.
constexpr std::chrono::milliseconds kBusyWait{5000};
const QString kConnectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyWait.count());

struct SetUp {
    PersistentStore::State state = PersistentStore::State::Absent;
    QString path;
};

// Written only under the mutex and only until the set-up has settled: a
// reader that sees `g_settled` reads a value that no longer changes.
std::mutex g_setUpMutex;
SetUp g_setUp;
std::atomic<bool> g_settled{false};
std::atomic<unsigned> g_attempts{0};
std::atomic<int> g_connectionCount{0};

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool existsAt(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// Creates the folder and every missing folder above it; 0 or the error number.
int createFolders(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString prefix;
    for (const QString& part : parts) {
        prefix += QLatin1Char('/') + part;
        if (::mkdir(QFile::encodeName(prefix).constData(), kFolderMode) != 0 && errno != EEXIST)
            return errno;
    }
    return 0;
}

void requestTermination()
{
    if (!ApplicationTerminator::requestTermination())
        CORVANE_LOG(QStringLiteral("No terminator is installed: the program goes on without the local store"),
                    LogLevel::Warning, kTag);
}

// A set-up that leaves no store: the program is asked to end.
SetUp absentStore()
{
    CORVANE_LOG(QStringLiteral("****Failed to initialize application's saved data"), LogLevel::Warning, "CORE:PER");
    requestTermination();
    return {PersistentStore::State::Absent, {}};
}

std::optional<QString> getApplicationSupportDirectory()
{
    CORVANE_LOG(QStringLiteral("Begin getApplicationSupportDirectory"), LogLevel::Info, kTag);
    const QString folder = Folders::userApplicationSupport();
    std::optional<QString> result = folder;
    if (!QDir().mkpath(folder)) {
        CORVANE_LOG(QStringLiteral("Error - cannot create ") + folder, LogLevel::Warning, kTag);
        result.reset();
    }
    CORVANE_LOG(QStringLiteral("End getApplicationSupportDirectory"), LogLevel::Info, kTag);
    return result;
}

QString fallbackFolder()
{
    return Global::getDownloadDirectory() + kFallbackFolder;
}

// The user's leave to keep the store in the checkout folder; none after "Don't Allow".
std::optional<QString> askForFallback(int error)
{
    const QString description = errorText(error);
    CORVANE_LOG(QStringLiteral("Unable to create directory ") + description, LogLevel::Warning, "");
    CORVANE_LOG(QStringLiteral("Show alert message to end user"), LogLevel::Info, "");
    const QString text = QStringLiteral("Failed to initialize the application's data.\n ") + description
        + QStringLiteral(". \n\nAllow '") + ProgramIdentity::bundleName()
        + QStringLiteral("' to create and initialize application data inside '") + Global::getDownloadDirectory()
        + QStringLiteral("' directory?");
    const AlertAction answer = CorvaneAlert::showAlert(text, {QStringLiteral("Allow"), QStringLiteral("Don't Allow")},
                                                       AlertStyle::Warning, Constants::CorvaneTitle(),
                                                       AlertAction::FirstButton);
    if (answer == AlertAction::SecondButton) {
        CORVANE_LOG(QStringLiteral("Failed to initialize application data. ") + description, LogLevel::Warning, "");
        return std::nullopt;
    }
    const QString folder = fallbackFolder();
    if (!existsAt(folder)) {
        if (const int failure = createFolders(folder); failure != 0)
            CORVANE_LOG(QStringLiteral("*Unable to create directory ") + folder + QStringLiteral(": ")
                            + errorText(failure),
                        LogLevel::Warning, "");
    }
    return folder + QLatin1Char('/') + kStoreFile;
}

// Where the store file lies; none when the user refused every place.
std::optional<QString> storeFile(const QString& applicationSupport)
{
    const QString folder = applicationSupport + QLatin1Char('/') + kStoreFolder;
    CORVANE_LOG(QStringLiteral("Folder location: ") + folder, LogLevel::Info, "");
    const QString primary = folder + QLatin1Char('/') + kStoreFile;
    if (!existsAt(primary)) {
        // A program that was once allowed the checkout folder left its store
        // there; every program must use that one and not start a second.
        const QString fallback = fallbackFolder() + QLatin1Char('/') + kStoreFile;
        if (existsAt(fallback))
            return fallback;
    }
    if (existsAt(folder))
        return primary;
    if (const int error = createFolders(folder); error != 0)
        return askForFallback(error);
    return primary;
}

QSqlDatabase openConnection(const QString& name, const QString& path, QSqlError& error)
{
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    database.setDatabaseName(path);
    database.setConnectOptions(kConnectOptions);
    if (!database.open()) {
        error = database.lastError();
        return database;
    }
    QSqlQuery pragmas(database);
    // WAL lets readers go on while one process writes; NORMAL syncs at
    // checkpoints only, which WAL keeps safe against a crashed program.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"}) {
        if (!pragmas.exec(QString::fromLatin1(pragma))) {
            error = pragmas.lastError();
            database.close();
            return database;
        }
    }
    return database;
}

// How a set-up attempt ended.
enum class Attempt {
    Ready,
    // Another program holds the store's write lock or its set-up lock: this
    // call goes without the store and the next one tries again.
    Busy,
    // Damaged, of a newer layout, or no store at all: the file is left alone.
    Unopened,
};

struct AttemptResult {
    Attempt attempt = Attempt::Ready;
    QString error;
};

// SQLite's result codes "busy" and "locked" (SQLITE_BUSY, SQLITE_LOCKED), which
// the driver gives as the native error code, also in their extended forms.
bool isBusy(const QSqlError& error)
{
    constexpr int kBusy = 5;
    constexpr int kLocked = 6;
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return code == kBusy || code == kLocked;
}

AttemptResult failureOf(const QSqlError& error)
{
    return {isBusy(error) ? Attempt::Busy : Attempt::Unopened, error.text()};
}

// What the file holds, read without writing to it.
struct Inspection {
    AttemptResult result;
    int version = 0;
    bool wal = false;
    bool hasAddedIndexes = false;
};

std::optional<QVariant> pragmaValue(QSqlQuery& query, const QString& pragma, AttemptResult& failure)
{
    if (!query.exec(pragma) || !query.next()) {
        failure = failureOf(query.lastError());
        return std::nullopt;
    }
    return query.value(0);
}

// A damaged store answers its reads with errors or with parts of its records, so
// it is checked as a whole before anything reads or writes it. quick_check
// reads every page once; the full integrity check, which also compares each
// index with its table, costs several times as much.
void checkWhole(QSqlQuery& query, Inspection& inspection)
{
    if (!query.exec(QStringLiteral("PRAGMA quick_check(3)"))) {
        inspection.result = failureOf(query.lastError());
        return;
    }
    QStringList problems;
    while (query.next())
        problems << query.value(0).toString();
    if (query.lastError().isValid())
        inspection.result = failureOf(query.lastError());
    else if (problems != QStringList{QStringLiteral("ok")})
        inspection.result = {Attempt::Unopened,
                             QStringLiteral("The store is damaged: ") + problems.join(QStringLiteral("; "))};
}

Inspection inspectWith(QSqlDatabase& probe)
{
    Inspection inspection;
    if (!probe.open()) {
        inspection.result = failureOf(probe.lastError());
        return inspection;
    }
    QSqlQuery query(probe);
    const std::optional<QVariant> version = pragmaValue(query, QStringLiteral("PRAGMA user_version"), inspection.result);
    if (!version)
        return inspection;
    inspection.version = version->toInt();
    if (inspection.version > PersistentSchema::SchemaVersion) {
        // A file of a newer program, or one that is no store at all, is not ours to judge.
        inspection.result = {Attempt::Unopened,
                             QStringLiteral("The store was written by a newer program (layout %1).").arg(inspection.version)};
        return inspection;
    }
    checkWhole(query, inspection);
    if (inspection.result.attempt != Attempt::Ready)
        return inspection;
    if (const std::optional<QVariant> mode = pragmaValue(query, QStringLiteral("PRAGMA journal_mode"), inspection.result))
        inspection.wal = mode->toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    const QStringList names = PersistentSchema::addedIndexNames();
    query.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name IN (%1)")
                      .arg(QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", "))));
    for (const QString& name : names)
        query.addBindValue(name);
    if (!query.exec() || !query.next())
        inspection.result = failureOf(query.lastError());
    else
        inspection.hasAddedIndexes = query.value(0).toLongLong() == names.size();
    return inspection;
}

Inspection inspect(const QString& path)
{
    const QString name = QStringLiteral("CorvanePersistentProbe");
    Inspection inspection;
    {
        QSqlDatabase probe = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        probe.setDatabaseName(path);
        probe.setConnectOptions(kConnectOptions);
        inspection = inspectWith(probe);
        probe.close();
    }
    QSqlDatabase::removeDatabase(name);
    return inspection;
}

PersistentStore::Outcome failed(const QSqlQuery& query)
{
    return {false, query.lastError().text(), isBusy(query.lastError())};
}

// Runs inside the write lock, so the layout is read again: another program may
// have brought the file up to date while this one waited.
PersistentStore::Outcome migrate(QSqlDatabase& database)
{
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return failed(query);
    const int version = query.value(0).toInt();
    if (version > PersistentSchema::SchemaVersion)
        return {true, {}};
    if (version < PersistentSchema::SchemaVersion) {
        for (const QString& step : PersistentSchema::migrationSteps(version)) {
            if (!query.exec(step))
                return failed(query);
        }
        if (!query.exec(QStringLiteral("PRAGMA user_version = %1").arg(PersistentSchema::SchemaVersion)))
            return failed(query);
    }
    for (const QString& step : PersistentSchema::addedIndexSteps()) {
        if (!query.exec(step))
            return failed(query);
    }
    return {true, {}};
}

PersistentStore::Outcome writeOn(QSqlDatabase& database,
                                 const std::function<PersistentStore::Outcome(QSqlDatabase& database)>& body)
{
    QSqlQuery control(database);
    if (!control.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failed(control);
    PersistentStore::Outcome outcome = body(database);
    if (outcome.ok && !control.exec(QStringLiteral("COMMIT")))
        outcome = failed(control);
    if (!outcome.ok)
        control.exec(QStringLiteral("ROLLBACK"));
    return outcome;
}

// Makes the file with the user's mode before SQLite makes it with the umask's.
void createPrivateFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, kFileMode);
    if (fd >= 0)
        ::close(fd);
}

// Switches a new file to WAL and brings it to the current layout, under the
// set-up lock: programs that start together would otherwise meet in the change
// to WAL, which SQLite answers with "database is locked" without waiting.
AttemptResult changeLayout(const QString& path)
{
    const std::unique_ptr<FileLock> setUpLock = FileLock::takeWithin(path + kSetUpLockSuffix, kBusyWait, kFileMode);
    if (!setUpLock)
        return {Attempt::Busy, QStringLiteral("another program is setting up the store")};
    const QString name = QStringLiteral("CorvanePersistentSetUp");
    AttemptResult result;
    {
        QSqlError error;
        QSqlDatabase database = openConnection(name, path, error);
        if (error.isValid())
            result = failureOf(error);
        else if (const PersistentStore::Outcome outcome = writeOn(database, migrate); !outcome.ok)
            result = {outcome.busy ? Attempt::Busy : Attempt::Unopened, outcome.error};
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// Opens the file and brings it to the current layout. The write lock and the
// set-up lock are taken only when the layout must change, so a store in use by
// another program opens without waiting for it.
AttemptResult prepareFile(const QString& path)
{
    createPrivateFile(path);
    const Inspection inspection = inspect(path);
    if (inspection.result.attempt != Attempt::Ready)
        return inspection.result;
    if (inspection.version == PersistentSchema::SchemaVersion && inspection.wal && inspection.hasAddedIndexes)
        return {};
    return changeLayout(path);
}

void reportUnopenedStore(const QString& path, const QString& underlying)
{
    CORVANE_LOG(QStringLiteral("Unresolved error Error Domain=YOUR_ERROR_DOMAIN Code=9999 \"Failed to initialize the "
                               "application's saved data\", {NSLocalizedDescription = \"Failed to initialize the "
                               "application's saved data\"; NSLocalizedFailureReason = \"There was an error creating "
                               "or loading the application's saved data.\"; NSUnderlyingError = \"")
                    + underlying + QStringLiteral("\"}"),
                LogLevel::Warning, "");
    CorvaneAlert::showAlert(QStringLiteral("Failed to initialize the application's data.\n\n '") + path
                                + QStringLiteral("'  : ") + underlying,
                            {Constants::OKButtonCaption()}, AlertStyle::Warning, Constants::CorvaneTitle(),
                            AlertAction::FirstButton);
}

SetUp setUpStore()
{
    const TimingMarks::Span span("store");
    const std::optional<QString> applicationSupport = getApplicationSupportDirectory();
    if (!applicationSupport)
        return {PersistentStore::State::NoStore, {}};
    const std::optional<QString> path = storeFile(*applicationSupport);
    if (!path)
        return absentStore();
    const AttemptResult result = prepareFile(*path);
    switch (result.attempt) {
    case Attempt::Ready:
        return {PersistentStore::State::Ready, *path};
    case Attempt::Busy:
        CORVANE_LOG(QStringLiteral("Error - the local store %1 is busy (%2): this call goes without it, the next one "
                                   "tries again")
                        .arg(*path, result.error),
                    LogLevel::Error, kTag);
        return {PersistentStore::State::Busy, {}};
    case Attempt::Unopened:
        break;
    }
    reportUnopenedStore(*path, result.error);
    return absentStore();
}

using PersistentConnection::ThreadConnection;

thread_local ThreadConnection t_connection;

std::optional<QSqlQuery> takeKeptRead(const QString& statement)
{
    const auto found = t_connection.reads.find(statement);
    if (found == t_connection.reads.end())
        return std::nullopt;
    std::optional<QSqlQuery> query = std::move(found.value());
    t_connection.reads.erase(found);
    return query;
}

void keepRead(const QString& statement, QSqlQuery&& query)
{
    if (t_connection.reads.size() >= PersistentConnection::kKeptReads)
        t_connection.reads.clear();
    t_connection.reads.insert(statement, std::move(query));
}

}  // namespace

PersistentConnection::ThreadConnection& PersistentConnection::current()
{
    return t_connection;
}

PersistentStore::State PersistentStore::state()
{
    if (g_settled.load(std::memory_order_acquire))
        return g_setUp.state;
    const unsigned seen = g_attempts.load();
    const std::lock_guard lock(g_setUpMutex);
    // A thread that waited here behind another's attempt takes that answer
    // instead of waiting once more on its own.
    if (!g_settled.load(std::memory_order_relaxed) && g_attempts.load() == seen) {
        g_setUp = setUpStore();
        ++g_attempts;
        g_settled.store(g_setUp.state != State::Busy, std::memory_order_release);
    }
    return g_setUp.state;
}

PersistentStore::State PersistentStore::lastState()
{
    if (g_attempts.load() == 0)
        return state();
    if (g_settled.load(std::memory_order_acquire))
        return g_setUp.state;
    const std::lock_guard lock(g_setUpMutex);
    return g_setUp.state;
}

void PersistentStore::forgetSetUp()
{
    const std::lock_guard lock(g_setUpMutex);
    g_setUp = SetUp{};
    g_attempts = 0;
    g_settled.store(false, std::memory_order_release);
}

QStringList PersistentStore::candidatePaths()
{
    return {Folders::userApplicationSupport() + QLatin1Char('/') + kStoreFolder + QLatin1Char('/') + kStoreFile,
            Global::defaultCheckoutFolder() + QLatin1Char('/') + kFallbackFolder + QLatin1Char('/') + kStoreFile};
}

QString PersistentStore::path()
{
    return state() == State::Ready ? g_setUp.path : QString();
}

std::optional<QSqlDatabase> PersistentStore::connection()
{
    if (lastState() != State::Ready)
        return std::nullopt;
    if (t_connection.database.isOpen()) {
        if (t_connection.path == g_setUp.path)
            return t_connection.database;
        // Opened before the set-up was forgotten: on the file of another home.
        t_connection.close();
    }
    if (t_connection.name.isEmpty())
        t_connection.name = QStringLiteral("CorvanePersistent-%1").arg(g_connectionCount.fetch_add(1));
    QSqlError error;
    t_connection.database = openConnection(t_connection.name, g_setUp.path, error);
    t_connection.path = g_setUp.path;
    ++t_connection.generation;
    if (error.isValid()) {
        CORVANE_LOG(QStringLiteral("Error - cannot open the local store: ") + error.text(), LogLevel::Error, kTag);
        t_connection.close();
        return std::nullopt;
    }
    PersistentConnection::followChanges();
    return t_connection.database;
}

PersistentStore::Outcome PersistentStore::run(QSqlQuery& query, const QString& statement, const QVariantList& values)
{
    if (!query.prepare(statement))
        return failed(query);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        return failed(query);
    return {true, {}};
}

PersistentStore::Outcome PersistentStore::read(const QString& statement, const QVariantList& values,
                                               const std::function<Outcome(QSqlQuery& query)>& reader)
{
    if (!connection())
        return {false, QStringLiteral("the local store is not open")};
    const unsigned generation = t_connection.generation;
    std::optional<QSqlQuery> kept = takeKeptRead(statement);
    QSqlQuery query = kept ? std::move(*kept) : QSqlQuery(t_connection.database);
    Outcome outcome;
    if (kept) {
        for (qsizetype i = 0; i < values.size(); ++i)
            query.bindValue(int(i), values[i]);
        outcome = query.exec() ? Outcome{true, {}} : failed(query);
    } else {
        query.setForwardOnly(true);
        outcome = run(query, statement, values);
    }
    if (outcome.ok)
        outcome = reader(query);
    query.finish();
    // Only a query that answered is kept, and only for the connection it was prepared on.
    if (outcome.ok && generation == t_connection.generation && t_connection.database.isOpen())
        keepRead(statement, std::move(query));
    return outcome;
}

std::optional<PersistentStore::Mark> PersistentStore::mark()
{
    static const QString statement = QStringLiteral("SELECT data_version, total_changes() FROM pragma_data_version");
    std::optional<Mark> mark;
    read(statement, {}, [&](QSqlQuery& query) {
        if (!query.next())
            return failed(query);
        mark = Mark{t_connection.generation, query.value(0).toLongLong(), query.value(1).toLongLong(),
                    t_connection.changeLog.told};
        return Outcome{true, {}};
    });
    return mark;
}

PersistentStore::Outcome PersistentStore::write(const std::function<Outcome(QSqlDatabase& database)>& body)
{
    std::optional<QSqlDatabase> database = connection();
    if (!database)
        return {false, QStringLiteral("the local store is not open")};
    return writeOn(*database, body);
}
