#include "Engine/PersistentStore.h"

#include "Engine/PersistentSchema.h"
#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Platform/ApplicationTerminator.h"
#include "Platform/FileLock.h"
#include "Platform/Folders.h"
#include "Platform/ProgramIdentity.h"
#include "Session/Global.h"

#include <QDir>
#include <QFile>
#include <QSqlError>

#include <atomic>
#include <cerrno>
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
const QString kConnectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");

struct SetUp {
    PersistentStore::State state = PersistentStore::State::Absent;
    QString path;
};

SetUp g_setUp;
std::once_flag g_setUpOnce;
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
                    LogLevel::Info, kTag);
}

std::optional<QString> getApplicationSupportDirectory()
{
    CORVANE_LOG(QStringLiteral("Begin getApplicationSupportDirectory"), LogLevel::Info, kTag);
    const QString folder = Folders::userApplicationSupport();
    std::optional<QString> result = folder;
    if (!QDir().mkpath(folder)) {
        CORVANE_LOG(QStringLiteral("Error - cannot create ") + folder, LogLevel::Info, kTag);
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
    CORVANE_LOG(QStringLiteral("Unable to create directory ") + description, LogLevel::Info, "");
    CORVANE_LOG(QStringLiteral("Show alert message to end user"), LogLevel::Info, "");
    const QString text = QStringLiteral("Failed to initialize the application's data.\n ") + description
        + QStringLiteral(". \n\nAllow '") + ProgramIdentity::bundleName()
        + QStringLiteral("' to create and initialize application data inside '") + Global::getDownloadDirectory()
        + QStringLiteral("' directory?");
    const AlertAction answer = CorvaneAlert::showAlert(text, {QStringLiteral("Allow"), QStringLiteral("Don't Allow")},
                                                       AlertStyle::Warning, Constants::CorvaneTitle(),
                                                       AlertAction::FirstButton);
    if (answer == AlertAction::SecondButton) {
        CORVANE_LOG(QStringLiteral("Failed to initialize application data. ") + description, LogLevel::Info, "");
        return std::nullopt;
    }
    const QString folder = fallbackFolder();
    if (!existsAt(folder)) {
        if (const int failure = createFolders(folder); failure != 0)
            CORVANE_LOG(QStringLiteral("*Unable to create directory ") + folder + QStringLiteral(": ")
                            + errorText(failure),
                        LogLevel::Info, "");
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

QSqlDatabase openConnection(const QString& name, const QString& path, QString& error)
{
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    database.setDatabaseName(path);
    database.setConnectOptions(kConnectOptions);
    if (!database.open()) {
        error = database.lastError().text();
        return database;
    }
    QSqlQuery pragmas(database);
    // WAL lets readers go on while one process writes; NORMAL syncs at
    // checkpoints only, which WAL keeps safe against a crashed program.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"}) {
        if (!pragmas.exec(QString::fromLatin1(pragma))) {
            error = pragmas.lastError().text();
            database.close();
            return database;
        }
    }
    return database;
}

std::optional<int> userVersion(QSqlDatabase& database, QString& error)
{
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        error = query.lastError().text();
        return std::nullopt;
    }
    return query.value(0).toInt();
}

PersistentStore::Outcome migrate(QSqlDatabase& database)
{
    QString error;
    const std::optional<int> version = userVersion(database, error);
    if (!version)
        return {false, error};
    if (*version >= PersistentSchema::SchemaVersion)
        return {true, {}};
    QSqlQuery query(database);
    for (const QString& step : PersistentSchema::migrationSteps(*version)) {
        if (!query.exec(step))
            return {false, query.lastError().text()};
    }
    if (!query.exec(QStringLiteral("PRAGMA user_version = %1").arg(PersistentSchema::SchemaVersion)))
        return {false, query.lastError().text()};
    return {true, {}};
}

PersistentStore::Outcome writeOn(QSqlDatabase& database,
                                 const std::function<PersistentStore::Outcome(QSqlDatabase& database)>& body)
{
    QSqlQuery control(database);
    if (!control.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return {false, control.lastError().text()};
    PersistentStore::Outcome outcome = body(database);
    if (outcome.ok && !control.exec(QStringLiteral("COMMIT")))
        outcome = {false, control.lastError().text()};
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

// Opens the file and brings it to the current layout; the error text when that fails.
QString prepareFile(const QString& path)
{
    const QString name = QStringLiteral("CorvanePersistentSetUp");
    // Programs that start together would otherwise meet in the change to WAL,
    // which SQLite answers with "database is locked" without waiting.
    const FileLock setUpLock(path + kSetUpLockSuffix, kFileMode);
    createPrivateFile(path);
    QString error;
    {
        // The version is read before anything is written, so a file of a newer
        // program, or one that is no store at all, is left as it is.
        QSqlDatabase probe = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        probe.setDatabaseName(path);
        probe.setConnectOptions(kConnectOptions);
        if (!probe.open())
            error = probe.lastError().text();
        else if (const std::optional<int> version = userVersion(probe, error);
                 version && *version > PersistentSchema::SchemaVersion)
            error = QStringLiteral("The store was written by a newer program (layout %1).").arg(*version);
        probe.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!error.isEmpty())
        return error;
    {
        QSqlDatabase database = openConnection(name, path, error);
        if (error.isEmpty())
            error = writeOn(database, migrate).error;
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

void reportUnopenedStore(const QString& path, const QString& underlying)
{
    CORVANE_LOG(QStringLiteral("Unresolved error Error Domain=YOUR_ERROR_DOMAIN Code=9999 \"Failed to initialize the "
                               "application's saved data\", {NSLocalizedDescription = \"Failed to initialize the "
                               "application's saved data\"; NSLocalizedFailureReason = \"There was an error creating "
                               "or loading the application's saved data.\"; NSUnderlyingError = \"")
                    + underlying + QStringLiteral("\"}"),
                LogLevel::Info, "");
    CorvaneAlert::showAlert(QStringLiteral("Failed to initialize the application's data.\n\n '") + path
                                + QStringLiteral("'  : ") + underlying,
                            {Constants::OKButtonCaption()}, AlertStyle::Warning, Constants::CorvaneTitle(),
                            AlertAction::FirstButton);
}

SetUp setUpStore()
{
    const std::optional<QString> applicationSupport = getApplicationSupportDirectory();
    if (!applicationSupport)
        return {PersistentStore::State::NoStore, {}};
    const std::optional<QString> path = storeFile(*applicationSupport);
    if (!path) {
        requestTermination();
        return {PersistentStore::State::Absent, {}};
    }
    if (const QString error = prepareFile(*path); !error.isEmpty()) {
        reportUnopenedStore(*path, error);
        requestTermination();
        return {PersistentStore::State::Absent, {}};
    }
    return {PersistentStore::State::Ready, *path};
}

// The thread's own connection, closed and removed when the thread ends.
struct ThreadConnection {
    QString name;
    QSqlDatabase database;

    ~ThreadConnection()
    {
        if (name.isEmpty())
            return;
        database.close();
        database = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
};

thread_local ThreadConnection t_connection;

}  // namespace

PersistentStore::State PersistentStore::state()
{
    std::call_once(g_setUpOnce, [] { g_setUp = setUpStore(); });
    return g_setUp.state;
}

QString PersistentStore::path()
{
    return state() == State::Ready ? g_setUp.path : QString();
}

std::optional<QSqlDatabase> PersistentStore::connection()
{
    if (state() != State::Ready)
        return std::nullopt;
    if (t_connection.database.isOpen())
        return t_connection.database;
    if (t_connection.name.isEmpty())
        t_connection.name = QStringLiteral("CorvanePersistent-%1").arg(g_connectionCount.fetch_add(1));
    QString error;
    t_connection.database = openConnection(t_connection.name, g_setUp.path, error);
    if (!error.isEmpty()) {
        CORVANE_LOG(QStringLiteral("Error - cannot open the local store: ") + error, LogLevel::Error, kTag);
        t_connection.database = QSqlDatabase();
        QSqlDatabase::removeDatabase(t_connection.name);
        return std::nullopt;
    }
    return t_connection.database;
}

PersistentStore::Outcome PersistentStore::run(QSqlQuery& query, const QString& statement, const QVariantList& values)
{
    if (!query.prepare(statement))
        return {false, query.lastError().text()};
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        return {false, query.lastError().text()};
    return {true, {}};
}

PersistentStore::Outcome PersistentStore::write(const std::function<Outcome(QSqlDatabase& database)>& body)
{
    std::optional<QSqlDatabase> database = connection();
    if (!database)
        return {false, QStringLiteral("the local store is not open")};
    return writeOn(*database, body);
}
