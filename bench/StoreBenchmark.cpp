// Processor time of the local store's reads over a store of many records, each
// against a bare SQLite statement that reads the same rows through the same
// connection, prepared once and reset after each call as the store keeps its
// own; the retries and the failure count after a change that another
// connection made, as the programs meet them, against a fresh read of the
// same rows; the listing against a raw sqlite3 read of the same rows with a
// look at each file; the same reads at the level the programs ship with
// (Info) against themselves without logging; and the wall time a check-in
// spends on its journal's entry before the upload, which waits for the disk,
// against the same entry written at the store's usual level.
//   corvane-bench-store [--small | --full] [--records N] [--repetitions N]
// The records lie over six pairs of server and user; the listing is measured
// again once the signed-in user owns N of them, and as a program's first. It works in a temporary home
// of its own, so the user's store is never touched. Each line reads
// "<figure>: <value> ms, <peer> <value> ms, ratio <r>"; the full sizes fail
// above an aim, every size above 1 ms for a look-up.

#include "Engine/CheckInJournal.h"
#include "Engine/CheckInStateMachine.h"
#include "Engine/PersistentController.h"
#include "Engine/PersistentStore.h"
#include "Foundation/Log.h"
#include "Foundation/StandardOutput.h"
#include "Session/CorvaneConfiguration.h"
#include "Session/Global.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <vector>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>
#include <time.h>

namespace {

const QStringList kServers{"dms.example.com", "archive.example.com"};
const QStringList kUsers{"jdoe", "asmith", "bwong"};
const QStringList kStatuses{"Success", "Queued", "Temporary failure", "Permanent failure", "Discard"};
const QStringList kAccesses{"read_write", "full_access", "read"};
constexpr double kLookUpLimitMilliseconds = 1.0;
constexpr double kGetStateAimRatio = 1.5;
constexpr double kRetryItemsAimMilliseconds = 0.5;
constexpr double kFailedCountAimMilliseconds = 0.1;
constexpr double kListingAimMilliseconds = 50.0;
constexpr double kListingAimRatioToRawRead = 1.25;
// The listing's aim holds for this many records of the user.
constexpr int kListingAimRecords = 10000;

struct Options {
    int records = 10000;
    int repetitions = 2000;
    bool full = true;
};

Options optionsFrom(const QStringList& arguments)
{
    Options options;
    // "--small" is the quick run that keeps the benchmark working; "--full" the default sizes.
    if (arguments.contains("--small"))
        options = {300, 200, false};
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "--records")
            options.records = std::max(1, arguments[i + 1].toInt());
        else if (arguments[i] == "--repetitions")
            options.repetitions = std::max(1, arguments[i + 1].toInt());
    }
    return options;
}

double threadCpuMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Figure {
    double median = 0;
    double percentile99 = 0;
};

double wallMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// By the thread's processor time, unless the call waits for something else (the disk): then by the wall clock.
// `before` runs ahead of each call, untimed.
Figure measure(int repetitions, const std::function<void(int)>& call, double (*clock)() = threadCpuMilliseconds,
               const std::function<void(int)>& before = {})
{
    std::vector<double> samples;
    samples.reserve(std::size_t(repetitions));
    for (int i = 0; i < repetitions; ++i) {
        if (before)
            before(i);
        const double start = clock();
        call(i);
        samples.push_back(clock() - start);
    }
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples[std::min(samples.size() - 1, samples.size() * 99 / 100)]};
}

void useTemporaryHome(const QString& root)
{
    for (const char* folder : {"home", "system", "home/.config", "home/.local/share", "home/.cache"})
        QDir().mkpath(root + '/' + folder);
    qputenv("HOME", (root + "/home").toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + "/home/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (root + "/home/.local/share").toUtf8());
    qputenv("XDG_CACHE_HOME", (root + "/home/.cache").toUtf8());
    qputenv("CORVANE_SYSTEM_ROOT", (root + "/system").toUtf8());
    qunsetenv("UnitTest");
}

QString documentID(int index)
{
    return QStringLiteral("LIB!%1.1").arg(index);
}

QString filePath(const QString& root, int index)
{
    return QStringLiteral("%1/home/Documents/Corvane/%2/doc%3.docx").arg(root).arg(index / 1000).arg(index);
}

// The records `from` to `to`, each with a file; `owner` gives a record's server and user.
void fill(const QString& root, int from, int to, const std::function<std::pair<QString, QString>(int)>& owner)
{
    for (int i = from; i < to; ++i) {
        const QString path = filePath(root, i);
        QDir().mkpath(path.section('/', 0, -2));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
        const auto [server, user] = owner(i);
        PersistentController::Save({
            {"documentid", documentID(i)},
            {"docid", QString::number(i)},
            {"database", "LIB"},
            {"version", "1"},
            {"documentname", QStringLiteral("Document %1").arg(i)},
            {"fullfilepath", path},
            {"server", server},
            {"userid", user},
            {"currentstate", "checkout"},
            {"currentstatus", kStatuses[i % kStatuses.size()]},
            {"accesspermission", kAccesses[i % kAccesses.size()]},
            {"retrycount", i % 40},
            {"filesize", 1024.0 + i},
        });
    }
}

std::pair<QString, QString> spreadOwner(int i)
{
    return {kServers[i % kServers.size()], kUsers[(i / kServers.size()) % kUsers.size()]};
}

std::pair<QString, QString> signedInOwner(int)
{
    return {kServers[0], kUsers[0]};
}

// A statement of the peer, prepared once on the store's connection. Each run
// binds its values, reads every column of every row (and, where asked, looks
// at each row's file, as the listing does) and resets it.
class BareRead {
public:
    BareRead(const QSqlDatabase& connection, const QString& statement, const QString& pathColumn = QString())
        : m_query(connection)
        , m_pathColumnName(pathColumn)
    {
        m_query.setForwardOnly(true);
        m_query.prepare(statement);
    }

    void run(const QVariantList& values)
    {
        for (qsizetype i = 0; i < values.size(); ++i)
            m_query.bindValue(int(i), values[i]);
        m_query.exec();
        if (m_columns < 0) {
            const QSqlRecord record = m_query.record();
            m_columns = record.count();
            m_pathColumn = m_pathColumnName.isEmpty() ? -1 : record.indexOf(m_pathColumnName);
        }
        while (m_query.next()) {
            for (int column = 0; column < m_columns; ++column)
                m_values[column % kKept] = m_query.value(column);
            if (m_pathColumn >= 0)
                ::faccessat(AT_FDCWD, QFile::encodeName(m_query.value(m_pathColumn).toString()).constData(), F_OK,
                            AT_EACCESS);
        }
        m_query.finish();
    }

private:
    static constexpr int kKept = 4;
    QSqlQuery m_query;
    QString m_pathColumnName;
    int m_columns = -1;
    int m_pathColumn = -1;
    QVariant m_values[kKept];
};

// A statement prepared once on a connection of its own to the store's file,
// through sqlite3 itself: each run binds its texts, reads every column of every
// row as it is stored and looks at each row's file, or, for a change, runs the
// statement once.
class RawStatement {
public:
    RawStatement(const QString& statement, int flags, const char* pathColumn = nullptr)
    {
        if (sqlite3_open_v2(QFile::encodeName(PersistentStore::path()).constData(), &m_connection, flags, nullptr) !=
            SQLITE_OK)
            return;
        sqlite3_busy_timeout(m_connection, 5000);
        sqlite3_prepare_v3(m_connection, statement.toUtf8().constData(), -1, SQLITE_PREPARE_PERSISTENT, &m_statement,
                           nullptr);
        for (int column = 0; m_statement && pathColumn && column < sqlite3_column_count(m_statement); ++column) {
            if (qstrcmp(sqlite3_column_name(m_statement, column), pathColumn) == 0)
                m_pathColumn = column;
        }
    }

    ~RawStatement()
    {
        sqlite3_finalize(m_statement);
        sqlite3_close_v2(m_connection);
    }
    RawStatement(const RawStatement&) = delete;
    RawStatement& operator=(const RawStatement&) = delete;

    bool ready() const { return m_statement != nullptr; }

    // The rows it read, or -1 when a step failed.
    int run(const QList<QByteArray>& texts)
    {
        for (qsizetype i = 0; i < texts.size(); ++i)
            sqlite3_bind_text(m_statement, int(i) + 1, texts[i].constData(), int(texts[i].size()), SQLITE_STATIC);
        int rows = 0;
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(m_statement)) == SQLITE_ROW) {
            ++rows;
            readRow();
        }
        sqlite3_reset(m_statement);
        return step == SQLITE_DONE ? rows : -1;
    }

private:
    void readRow()
    {
        for (int column = 0; column < sqlite3_column_count(m_statement); ++column) {
            switch (sqlite3_column_type(m_statement, column)) {
            case SQLITE_INTEGER:
                m_seen += sqlite3_column_int64(m_statement, column);
                break;
            case SQLITE_FLOAT:
                m_seen += qint64(sqlite3_column_double(m_statement, column));
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB:
                m_seen += sqlite3_column_bytes(m_statement, column);
                break;
            default:
                break;
            }
        }
        if (m_pathColumn >= 0)
            ::faccessat(AT_FDCWD, reinterpret_cast<const char*>(sqlite3_column_text(m_statement, m_pathColumn)), F_OK,
                        AT_EACCESS);
    }

    sqlite3* m_connection = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    int m_pathColumn = -1;
    qint64 m_seen = 0;
};

struct Line {
    QString figure;
    Figure value;
    QString peer;
    Figure peerValue;
};

double ratioOf(const Line& line)
{
    return line.value.median / std::max(line.peerValue.median, 1e-9);
}

// What a figure is held to: at most `limit`, of its ratio or of its milliseconds; at every size, or only at the
// full ones.
struct Aim {
    enum class Of { Ratio, Milliseconds } of = Of::Ratio;
    double limit = 0;
    bool everySize = false;
};

// One check-in's entry before its upload and its end: written to the disk, against the same rows left to the
// system's cache.
Line journalFigure(const QString& root, int repetitions)
{
    using CheckInStateMachine::State;
    const QString sent = root + "/home/sent.docx";
    QFile file(sent);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(64 * 1024, 's'));
    file.close();
    const FileIdentity copy = FileIdentity::of(sent).value_or(FileIdentity{});
    const std::optional<QByteArray> sha256 = CheckInJournal::sha256Of(sent);
    const Figure durable = measure(
        repetitions,
        [&](int i) {
            CheckInStateMachine::move(documentID(i), State::Uploading, {.sent = copy, .uploadPath = sent});
            CheckInStateMachine::move(documentID(i), State::Claimed);
        },
        wallMilliseconds);
    const Figure usual = measure(
        repetitions,
        [&](int i) {
            CheckInJournal::record(documentID(i), {.sent = copy, .sha256 = sha256.value_or(QByteArray())});
            CheckInStateMachine::move(documentID(i), State::Claimed);
        },
        wallMilliseconds);
    return {"journal before an upload, wall time per check-in", durable, "the same entry left to the cache", usual};
}

// The store's own lines at the level the programs ship with, to the log file alone; or none.
void logAtInfo(bool on)
{
    Log::logger().setPrintToConsole(false);
    Global::setLogLevel(LogLevel::Info);
    Global::setLoggingEnabled(on);
}

class Benchmark {
public:
    Benchmark(const Options& options, const QString& root, const QSqlDatabase& connection)
        : m_options(options)
        , m_root(root)
        , m_connection(connection)
        , m_listings(std::max(5, options.repetitions / 100))
    {
    }

    // Whether every figure kept to what it is held to.
    bool run()
    {
        lookUps();
        retryAndCount();
        listings();
        // What the set-up adds to a program's first use of the store: it reads every page once, as a scan does.
        BareRead scan(m_connection, "SELECT * FROM \"CheckOutFiles\"");
        print({"set-up's quick_check", cpu(m_listings, [&](int) { quickCheck(); }), "bare read of every row",
               cpu(m_listings, [&](int) { scan.run({}); })});
        print(journalFigure(m_root, m_listings));
        return m_met;
    }

private:
    static constexpr Aim kWithinLookUpLimit{Aim::Of::Milliseconds, kLookUpLimitMilliseconds, true};

    int row(int i) const { return (i * 7919) % m_options.records; }

    // By the thread's processor time; `before` runs ahead of each call, untimed.
    static Figure cpu(int repetitions, const std::function<void(int)>& call,
                      const std::function<void(int)>& before = {})
    {
        return measure(repetitions, call, threadCpuMilliseconds, before);
    }

    void print(const Line& line, const std::vector<Aim>& aims = {})
    {
        QString text = QStringLiteral("%1: %2 ms, %3 %4 ms, ratio %5; p99 %6 ms")
                           .arg(line.figure)
                           .arg(line.value.median, 0, 'f', 4)
                           .arg(line.peer)
                           .arg(line.peerValue.median, 0, 'f', 4)
                           .arg(ratioOf(line), 0, 'f', 2)
                           .arg(line.value.percentile99, 0, 'f', 4);
        for (const Aim& aim : aims) {
            if (!aim.everySize && !m_options.full)
                continue;
            const bool ofRatio = aim.of == Aim::Of::Ratio;
            const bool met = (ofRatio ? ratioOf(line) : line.value.median) <= aim.limit;
            text += QStringLiteral("; at most %1%2 %3")
                        .arg(aim.limit, 0, 'f', ofRatio ? 2 : 1)
                        .arg(ofRatio ? QStringLiteral("x") : QStringLiteral(" ms"))
                        .arg(met ? QStringLiteral("met") : QStringLiteral("NOT met"));
            m_met = m_met && met;
        }
        printLine(text);
    }

    void lookUps()
    {
        const int repetitions = m_options.repetitions;
        const auto id = [&](int i) { return documentID(row(i)); };
        BareRead state(m_connection, "SELECT \"currentstate\" FROM \"CheckOutFiles\" WHERE \"documentid\" = ?");
        BareRead byID(m_connection, "SELECT 1 FROM \"CheckOutFiles\" WHERE \"documentid\" = ?");
        BareRead byPath(m_connection, "SELECT 1 FROM \"CheckOutFiles\" WHERE \"fullfilepath\" = ?");
        const auto getState = [&](int i) { PersistentController::GetState(id(i), PersistentAttribute::currentstate); };
        const Figure quiet = cpu(repetitions, getState);
        print({"GetState", quiet, "bare SQLite look-up", cpu(repetitions, [&](int i) { state.run({id(i)}); })},
              {kWithinLookUpLimit, {Aim::Of::Ratio, kGetStateAimRatio}});
        logAtInfo(true);
        const Figure logged = cpu(repetitions, getState);
        logAtInfo(false);
        // Its lines cost a check-in, which reads about four states, a fraction of a millisecond: no aim.
        print({"GetState, logging at Info", logged, "GetState, logging off", quiet});
        print({"isDocumentIDExistsInCache",
               cpu(repetitions, [&](int i) { PersistentController::isDocumentIDExistsInCache(id(i)); }),
               "bare SQLite look-up", cpu(repetitions, [&](int i) { byID.run({id(i)}); })},
              {kWithinLookUpLimit});
        const auto path = [&](int i) { return filePath(m_root, row(i)); };
        print({"doPathExistsInCache",
               cpu(repetitions, [&](int i) { PersistentController::doPathExistsInCache(path(i)); }),
               "bare SQLite look-up", cpu(repetitions, [&](int i) { byPath.run({path(i)}); })},
              {kWithinLookUpLimit});
    }

    // The agent counts after another program's change to the store (the watcher's), and the watcher's retry
    // pass mostly follows its poll thread's changes: their connections learn of such a change only as a change
    // to read again, so those figures come first, against a fresh read of the same rows after the same change.
    // After a change through the reading connection itself the store brings its last answer up to date instead.
    void retryAndCount()
    {
        // Each change writes a value never written before: a row written again as it was is no change to the
        // readers of another connection.
        int changes = 0;
        const auto ownChange = [&](int i) {
            PersistentController::updatePersistent(documentID(row(i)), {{"filesize", 2048.0 + ++changes}});
        };
        RawStatement writer(QStringLiteral("UPDATE \"CheckOutFiles\" SET \"filesize\" = ?1 WHERE \"documentid\" = ?2"),
                            SQLITE_OPEN_READWRITE);
        const auto otherChange = [&](int i) {
            writer.run({QByteArray::number(2048 + ++changes), documentID(row(i)).toUtf8()});
        };
        BareRead count(m_connection, "SELECT COUNT(*) FROM \"CheckOutFiles\" WHERE \"server\" = ? AND \"userid\" = ? "
                                     "AND \"currentstatus\" IN (?, ?) AND \"accesspermission\" IN (?, ?)");
        const QVariantList failed{kServers[0], kUsers[0], "Permanent failure", "Temporary failure", "full_access",
                                  "read_write"};
        BareRead retries(m_connection, "SELECT \"rowid\", * FROM \"CheckOutFiles\" WHERE \"server\" = ? AND "
                                       "\"userid\" = ? AND \"currentstatus\" IN (?, ?) AND \"retrycount\" < ? "
                                       "ORDER BY \"currentstatus\", \"rowid\"");
        const QVariantList retried{kServers[0], kUsers[0], "Queued", "Temporary failure",
                                   Global::Config().MaximumRetryAttempts()};
        const auto counted = [](int) { PersistentController::fetchFailedFilesCount(); };
        const auto listed = [](int) { PersistentController::getRetryItems(); };
        const auto freshCount = [&](int) { count.run(failed); };
        const auto freshRows = [&](int) { retries.run(retried); };
        if (!writer.ready())
            printLine("The store's file could not be opened for another connection's changes.");
        const int repetitions = m_options.repetitions;
        print({"fetchFailedFilesCount, after another connection's change", cpu(m_listings, counted, otherChange),
               "a fresh bare SQLite count after the same change", cpu(m_listings, freshCount, otherChange)},
              {kWithinLookUpLimit});
        print({"getRetryItems, after another connection's change", cpu(m_listings, listed, otherChange),
               "a fresh bare SQLite read of the rows after the same change", cpu(m_listings, freshRows, otherChange)});
        print({"fetchFailedFilesCount, store unchanged", cpu(repetitions, counted), "bare SQLite count",
               cpu(repetitions, freshCount)},
              {kWithinLookUpLimit});
        print({"fetchFailedFilesCount, after its own connection's change", cpu(m_listings, counted, ownChange),
               "bare SQLite count", cpu(m_listings, freshCount, ownChange)},
              {kWithinLookUpLimit, {Aim::Of::Milliseconds, kFailedCountAimMilliseconds}});
        print({"getRetryItems, store unchanged", cpu(m_listings, listed), "bare SQLite read of the rows",
               cpu(m_listings, freshRows)});
        print({"getRetryItems, after its own connection's change", cpu(m_listings, listed, ownChange),
               "bare SQLite read of the rows", cpu(m_listings, freshRows, ownChange)},
              {{Aim::Of::Milliseconds, kRetryItemsAimMilliseconds}});
    }

    // The listing over the store as filled, then once the signed-in user owns as many records as the store had.
    void listings()
    {
        listing(QStringLiteral("retrieve, the user's share"), std::nullopt);
        const int owned = (m_options.records + 5) / 6;
        const int added = m_options.records - owned;
        fill(m_root, m_options.records, m_options.records + added, signedInOwner);
        const double aim = kListingAimMilliseconds * m_options.records / kListingAimRecords;
        const Line all = listing(QStringLiteral("retrieve, all the user's"), aim);
        logAtInfo(true);
        const Figure logged = cpu(m_listings, [](int) { PersistentController::retrieve(); });
        logAtInfo(false);
        print({QStringLiteral("retrieve of %1, logging at Info").arg(m_options.records), logged,
               "retrieve, logging off", all.value});
        // A listing gives again the records of the last one that read as they did; a program's first has none.
        const Figure first = cpu(
            m_listings, [](int) { PersistentController::retrieve(); },
            [](int) { PersistentController::forgetLastListing(); });
        print({QStringLiteral("retrieve of %1, a program's first listing").arg(m_options.records), first, all.peer,
               all.peerValue});
    }

    // Against a raw read of the same rows with a look at each file; after a listing the store gives again what
    // it read of the rows that did not change, which only a program's first listing reads whole.
    Line listing(const QString& name, std::optional<double> aimMilliseconds)
    {
        RawStatement rows(QStringLiteral("SELECT \"rowid\", * FROM \"CheckOutFiles\" WHERE \"server\" = ?1 AND "
                                         "\"userid\" = ?2 ORDER BY \"documentid\""),
                          SQLITE_OPEN_READONLY, "fullfilepath");
        if (!rows.ready())
            printLine("The store's file could not be opened for the raw read.");
        int records = 0;
        const Figure figure = cpu(m_listings, [&](int) { records = int(PersistentController::retrieve().data.size()); });
        const Line line{QStringLiteral("%1 (%2 records), after a listing").arg(name).arg(records), figure,
                        "raw sqlite3 read of the rows and a look at each file",
                        cpu(m_listings, [&](int) { rows.run({kServers[0].toUtf8(), kUsers[0].toUtf8()}); })};
        std::vector<Aim> aims{{Aim::Of::Ratio, kListingAimRatioToRawRead}};
        if (aimMilliseconds)
            aims.push_back({Aim::Of::Milliseconds, *aimMilliseconds});
        print(line, aims);
        return line;
    }

    void quickCheck()
    {
        QSqlQuery check(m_connection);
        check.exec("PRAGMA quick_check(3)");
        while (check.next()) {
        }
    }

    Options m_options;
    QString m_root;
    QSqlDatabase m_connection;
    int m_listings;
    bool m_met = true;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Options options = optionsFrom(app.arguments());
    QTemporaryDir root(QDir::tempPath() + "/corvane-bench-XXXXXX");
    useTemporaryHome(root.path());
    Global::setServerURL(kServers[0]);
    Global::setUserID(kUsers[0]);
    fill(root.path(), 0, options.records, spreadOwner);
    Global::setLoggingEnabled(false);

    const std::optional<QSqlDatabase> connection = PersistentStore::connection();
    if (!connection) {
        printLine("The store could not be opened.");
        return 2;
    }
    printLine(QStringLiteral("local store: %1 records over %2 servers and %3 users, %4 repetitions of a look-up, "
                             "processor time per call")
                  .arg(options.records)
                  .arg(kServers.size())
                  .arg(kUsers.size())
                  .arg(options.repetitions));
    return Benchmark(options, root.path(), *connection).run() ? 0 : 1;
}
