// CPU time of the local store's lookups over a store of many records, with the
// ratio to a bare SQLite lookup of the same row through the same connection;
// and the wall time a check-in spends on its journal's entry before the upload,
// which waits for the disk, with the ratio to the same entry written at the
// store's usual level.
//   corvane-bench-store [--small | --full] [--records N] [--repetitions N]
// It works in a temporary home of its own, so the user's store is never touched.

#include "Engine/CheckInJournal.h"
#include "Engine/CheckInStateMachine.h"
#include "Engine/PersistentController.h"
#include "Engine/PersistentStore.h"
#include "Foundation/Log.h"
#include "Foundation/StandardOutput.h"
#include "Session/Global.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <vector>

#include <time.h>

namespace {

const QStringList kServers{"dms.example.com", "archive.example.com"};
const QStringList kUsers{"jdoe", "asmith", "bwong"};
const QStringList kStatuses{"Success", "Queued", "Temporary failure", "Permanent failure", "Discard"};
const QStringList kAccesses{"read_write", "full_access", "read"};
constexpr double kLimitMilliseconds = 1.0;

struct Options {
    int records = 10000;
    int repetitions = 2000;
};

Options optionsFrom(const QStringList& arguments)
{
    Options options;
    // "--small" is the quick run that keeps the benchmark working; "--full" the default sizes.
    if (arguments.contains("--small"))
        options = {300, 200};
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

void fill(const QString& root, int records)
{
    for (int i = 0; i < records; ++i) {
        const QString path = filePath(root, i);
        QDir().mkpath(path.section('/', 0, -2));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
        PersistentController::Save({
            {"documentid", documentID(i)},
            {"docid", QString::number(i)},
            {"database", "LIB"},
            {"version", "1"},
            {"documentname", QStringLiteral("Document %1").arg(i)},
            {"fullfilepath", path},
            {"server", kServers[i % kServers.size()]},
            {"userid", kUsers[(i / kServers.size()) % kUsers.size()]},
            {"currentstate", "checkout"},
            {"currentstatus", kStatuses[i % kStatuses.size()]},
            {"accesspermission", kAccesses[i % kAccesses.size()]},
            {"retrycount", i % 40},
            {"filesize", 1024.0 + i},
        });
    }
}

// One check-in's entry before its upload and its end: written to the disk, against the same rows left to the
// system's cache.
void printJournalFigure(const QString& root, int repetitions)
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
    printLine(QStringLiteral("%1 median %2 ms  p99 %3 ms  ratio %4 to the same entry left to the cache (%5 ms), "
                             "wall time per check-in")
                  .arg(QStringLiteral("journal before an upload"), -30)
                  .arg(durable.median, 0, 'f', 4)
                  .arg(durable.percentile99, 0, 'f', 4)
                  .arg(durable.median / std::max(usual.median, 1e-9), 0, 'f', 1)
                  .arg(usual.median, 0, 'f', 4));
}

void print(const QString& name, const Figure& figure, const Figure& bare, bool limited)
{
    QString line = QStringLiteral("%1 median %2 ms  p99 %3 ms  ratio %4 to a bare lookup")
                       .arg(name, -30)
                       .arg(figure.median, 0, 'f', 4)
                       .arg(figure.percentile99, 0, 'f', 4)
                       .arg(figure.median / std::max(bare.median, 1e-9), 0, 'f', 1);
    if (limited)
        line += figure.median <= kLimitMilliseconds ? QStringLiteral("  (within 1 ms)") : QStringLiteral("  (OVER 1 ms)");
    printLine(line);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Options options = optionsFrom(app.arguments());
    QTemporaryDir root(QDir::tempPath() + "/corvane-bench-XXXXXX");
    useTemporaryHome(root.path());
    Global::setServerURL(kServers[0]);
    Global::setUserID(kUsers[0]);
    fill(root.path(), options.records);
    Global::setLoggingEnabled(false);

    std::optional<QSqlDatabase> connection = PersistentStore::connection();
    if (!connection) {
        printLine("The store could not be opened.");
        return 2;
    }
    QSqlQuery bareQuery(*connection);
    const auto row = [&](int i) { return (i * 7919) % options.records; };
    const Figure bare = measure(options.repetitions, [&](int i) {
        bareQuery.prepare("SELECT \"currentstate\" FROM \"CheckOutFiles\" WHERE \"documentid\" = ?");
        bareQuery.addBindValue(documentID(row(i)));
        bareQuery.exec();
        bareQuery.next();
    });

    printLine(QStringLiteral("local store: %1 records, %2 servers, %3 users, %4 repetitions, CPU time per call")
                  .arg(options.records)
                  .arg(kServers.size())
                  .arg(kUsers.size())
                  .arg(options.repetitions));
    struct Lookup {
        const char* name;
        std::function<void(int)> call;
    };
    const Lookup lookups[] = {
        {"GetState", [&](int i) { PersistentController::GetState(documentID(row(i)), PersistentAttribute::currentstate); }},
        {"isDocumentIDExistsInCache", [&](int i) { PersistentController::isDocumentIDExistsInCache(documentID(row(i))); }},
        {"doPathExistsInCache", [&](int i) { PersistentController::doPathExistsInCache(filePath(root.path(), row(i))); }},
        {"fetchFailedFilesCount", [](int) { PersistentController::fetchFailedFilesCount(); }},
    };
    bool withinLimit = true;
    for (const Lookup& lookup : lookups) {
        const Figure figure = measure(options.repetitions, lookup.call);
        print(lookup.name, figure, bare, true);
        withinLimit = withinLimit && figure.median <= kLimitMilliseconds;
    }
    const int listings = std::max(5, options.repetitions / 100);
    print("getRetryItems", measure(listings, [](int) { PersistentController::getRetryItems(); }), bare, false);
    // A store that changed since the last call cannot be answered as it was: each call reads it anew.
    const auto change = [&](int i) {
        PersistentController::updatePersistent(documentID(row(i)), {{"filesize", 2048.0 + i}});
    };
    const Figure countChanged = measure(listings, [](int) { PersistentController::fetchFailedFilesCount(); },
                                        threadCpuMilliseconds, change);
    print("fetchFailedFilesCount, changed", countChanged, bare, true);
    withinLimit = withinLimit && countChanged.median <= kLimitMilliseconds;
    print("getRetryItems, changed", measure(listings, [](int) { PersistentController::getRetryItems(); },
                                            threadCpuMilliseconds, change), bare, false);
    print("retrieve", measure(listings, [](int) { PersistentController::retrieve(); }), bare, false);
    // What the set-up adds to a program's first use of the store.
    print("set-up's quick_check", measure(listings, [&](int) {
              QSqlQuery check(*connection);
              check.exec("PRAGMA quick_check(3)");
              while (check.next()) {
              }
          }), bare, false);
    // The level programs run at in the field, to the log file alone.
    Log::logger().setPrintToConsole(false);
    Global::setLoggingEnabled(true);
    Global::setLogLevel(LogLevel::Info);
    print("retrieve, logging at Info", measure(listings, [](int) { PersistentController::retrieve(); }), bare, false);
    Global::setLoggingEnabled(false);
    print("bare SQLite lookup", bare, bare, false);
    printJournalFigure(root.path(), listings);
    return withinLimit ? 0 : 1;
}
