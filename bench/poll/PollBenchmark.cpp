// One tick of the watcher over a hundred documents that editors of the three
// kinds hold (a descriptor, a running process that saves by rename, a lock
// file), against the open-file listing the probes replace, one `lsof -p` per
// document and one `lsof` for all of them, and against a bare scan of the
// editors' descriptors for their documents. All are measured in processor
// time: the poll's and the scan's medians over many polls, lsof's with its
// children counted. With "--logging", the tick with the user's configuration
// as the install leaves it (logging on, at Info) against the same tick with
// logging off, taken in turn, and the lines the log grew by. Each line reads
// "<figure>: <value> ms, <peer> <value> ms, ratio <r>".
#include "BenchSupport.h"

#include "UserActionWatcher.h"

#include "Foundation/Log.h"
#include "Platform/PropertyList.h"
#include "Session/Global.h"
#include "Support/TestProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <ctime>
#include <memory>

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using BenchSupport::say;

constexpr double kMaximumPollMilliseconds = 5.0;
constexpr double kMinimumRatioToLsofPerDocument = 20.0;
constexpr double kMaximumRatioToBareScan = 1.2;
// The small run's bound, for a machine that the whole test suite loads: a poll that also read the descriptors of
// more than half of the documents again would miss it.
constexpr double kMaximumRatioToBareScanUnderLoad = 1.5;
constexpr int kSmallRunRounds = 3;

double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double childrenCpuMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct Editors {
    std::vector<std::unique_ptr<CorvaneTest::TestProcess>> processes;
    std::vector<QString> paths;
};

// The documents in the checkout folder, each open in an editor; a third of each kind.
bool startEditors(int count, Editors& editors)
{
    const QString folder = CorvaneTest::currentHome().home() + QStringLiteral("/Documents/Corvane/");
    QDir().mkpath(folder);
    const QString program = CorvaneTest::builtProgram(QStringLiteral("corvane-test-editor"));
    const QStringList modes{QStringLiteral("hold"), QStringLiteral("rename"), QStringLiteral("lockfile")};
    const QStringList extensions{QStringLiteral("txt"), QStringLiteral("odt"), QStringLiteral("docx")};
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("Document %1 (%2.v1).%3").arg(i).arg(1000 + i).arg(extensions[i % 3]);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("text\n") != 5)
            return false;
        file.close();
        auto editor = std::make_unique<CorvaneTest::TestProcess>(program, QStringList{modes[i % 3], path});
        if (editor->waitForLine(QStringLiteral("ready"), 10s).isEmpty())
            return false;
        editors.processes.push_back(std::move(editor));
        editors.paths.push_back(path);
    }
    return true;
}

// Processor time of the lsof runs, their children counted.
double lsofMilliseconds(const std::vector<QStringList>& runs)
{
    const double start = threadCpuMilliseconds() + childrenCpuMilliseconds();
    for (const QStringList& arguments : runs) {
        QProcess lsof;
        lsof.start(QStringLiteral("lsof"), arguments);
        lsof.waitForFinished(30000);
    }
    return threadCpuMilliseconds() + childrenCpuMilliseconds() - start;
}

QStringList processIds(const Editors& editors)
{
    QStringList ids;
    for (const auto& editor : editors.processes)
        ids << QString::number(editor->processId());
    return ids;
}

// Whether a descriptor of the process links to the path: every descriptor read, as a search without a memory of
// the last one reads them.
bool scanDescriptors(qint64 pid, const QByteArray& path)
{
    const QByteArray folder = "/proc/" + QByteArray::number(pid) + "/fd/";
    DIR* descriptors = ::opendir(folder.constData());
    if (!descriptors)
        return false;
    bool found = false;
    char target[4096];
    while (const dirent* entry = ::readdir(descriptors)) {
        if (entry->d_name[0] == '.')
            continue;
        const ssize_t length = ::readlink((folder + entry->d_name).constData(), target, sizeof target);
        found = found || (length == path.size() && path == QByteArrayView(target, length));
    }
    ::closedir(descriptors);
    return found;
}

// How many editors hold their document by a descriptor, each search reading all of the editor's.
int scanAll(const Editors& editors, const std::vector<QByteArray>& paths)
{
    int held = 0;
    for (std::size_t document = 0; document < paths.size(); ++document)
        held += scanDescriptors(editors.processes[document]->processId(), paths[document]);
    return held;
}

struct PollFigures {
    double poll = 0;
    double bareScan = 0;
    double fastestPoll = 0;
    double fastestScan = 0;
};

// The median and the least processor times of one poll and of one bare scan of the same descriptors, in
// milliseconds, taken in turn so that both meet the machine as it is; none when a document was taken for closed.
// The whole tick counts: the agent check and the network test run at every one, beside the documents' probes.
std::optional<PollFigures> pollAndScanMilliseconds(UserActionWatcher& watcher, const Editors& editors, int polls)
{
    std::vector<QByteArray> paths;
    for (const QString& path : editors.paths)
        paths.push_back(QFile::encodeName(path));
    std::vector<double> ticks;
    std::vector<double> scans;
    for (int i = 0; i < polls; ++i) {
        double start = threadCpuMilliseconds();
        watcher.backgroundAction();
        ticks.push_back(threadCpuMilliseconds() - start);
        start = threadCpuMilliseconds();
        const int held = scanAll(editors, paths);
        scans.push_back(threadCpuMilliseconds() - start);
        // A third of the editors hold a descriptor; a scan that finds fewer read less than it should.
        if (watcher.getOpenDocumentsCount() != qsizetype(paths.size()) || held != int(paths.size() + 2) / 3)
            return std::nullopt;
    }
    return PollFigures{BenchSupport::median(ticks), BenchSupport::median(scans),
                       *std::min_element(ticks.begin(), ticks.end()), *std::min_element(scans.begin(), scans.end())};
}

// The user's configuration as the install leaves it: a copy of the shipped administrator's file, which sets
// no logging key, so logging is on at Info; or the same with "Enable Logging" off. Every read of the checkout
// folder applies it, as the watcher's own reads do. False when it did not take.
bool configureLogging(const QVariantMap& shipped, bool on)
{
    QVariantMap values = shipped;
    if (!on)
        values.insert(QStringLiteral("Enable Logging"), false);
    const QString path = Global::getConfigurationFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!PropertyList::writeXmlFile(path, values).isEmpty())
        return false;
    Global::getDownloadDirectory();
    return Global::LoggingEnabled() == on && (!on || Global::logLevel() == LogLevel::Info);
}

QString logFile()
{
    return Log::defaultDirectory() + QLatin1Char('/') + Log::logger().logName(0);
}

// The lines the log holds past `offset`.
qint64 linesSince(qint64 offset)
{
    QFile log(logFile());
    if (!log.open(QIODevice::ReadOnly) || (offset > 0 && !log.seek(offset)))
        return 0;
    return log.readAll().count('\n');
}

struct LoggingFigures {
    double atInfo = 0;
    double off = 0;
    qint64 bytesAtInfo = 0;
    qint64 linesAtInfo = 0;
    qint64 linesOff = 0;
};

// The median processor times of one poll at Info and of one with logging off, taken in turn, and what the log
// grew by in each; none when the configuration did not take or a document was taken for closed.
std::optional<LoggingFigures> loggingMilliseconds(UserActionWatcher& watcher, const Editors& editors, int polls,
                                                  const QVariantMap& shipped)
{
    std::vector<double> atInfo;
    std::vector<double> off;
    LoggingFigures figures;
    for (int i = 0; i < polls; ++i) {
        for (const bool on : {true, false}) {
            if (!configureLogging(shipped, on))
                return std::nullopt;
            const qint64 before = QFileInfo(logFile()).size();
            const double start = threadCpuMilliseconds();
            watcher.backgroundAction();
            (on ? atInfo : off).push_back(threadCpuMilliseconds() - start);
            (on ? figures.linesAtInfo : figures.linesOff) += linesSince(before);
            if (on)
                figures.bytesAtInfo += QFileInfo(logFile()).size() - before;
            if (watcher.getOpenDocumentsCount() != qsizetype(editors.paths.size()))
                return std::nullopt;
        }
    }
    figures.atInfo = BenchSupport::median(atInfo);
    figures.off = BenchSupport::median(off);
    return figures;
}

void sayFigure(const QString& figure, double value, const QString& peer, double peerValue)
{
    say(QStringLiteral("%1: %2 ms, %3 %4 ms, ratio %5")
            .arg(figure)
            .arg(value, 0, 'f', 3)
            .arg(peer)
            .arg(peerValue, 0, 'f', 3)
            .arg(value / peerValue, 0, 'g', 3));
}

// The tick at the level the suite ships with against the tick with logging off; fails when the log did not
// grow at Info, or grew with logging off.
int loggingRun(UserActionWatcher& watcher, const Editors& editors, int documents, int polls)
{
    const PropertyList::ReadResult shipped =
        PropertyList::readFile(QStringLiteral(CORVANE_SOURCE_DIR "/supportfiles/files/com.corvane.configuration.plist"));
    if (!shipped.value) {
        say(QStringLiteral("poll: the shipped configuration cannot be read: ") + shipped.error);
        return 2;
    }
    // To the log file alone: its lines on standard output would be this program's output.
    Log::logger().setPrintToConsole(false);
    Log::logger().setMaxFileSize(0);
    const std::optional<LoggingFigures> figures = loggingMilliseconds(watcher, editors, polls, shipped.value->toMap());
    if (!figures) {
        say(QStringLiteral("poll: the configuration's logging did not take, or a document was taken for closed"));
        return 1;
    }
    sayFigure(QStringLiteral("poll of %1 documents at the shipped logging level, Info (median of %2)")
                  .arg(documents)
                  .arg(polls),
              figures->atInfo, QStringLiteral("logging off"), figures->off);
    const bool grew = figures->linesAtInfo > 0 && figures->linesOff == 0;
    say(QStringLiteral("the log grew by %1 lines (%2 kB) a poll at Info and by %3 lines with logging off%4")
            .arg(double(figures->linesAtInfo) / polls, 0, 'f', 0)
            .arg(double(figures->bytesAtInfo) / polls / 1024, 0, 'f', 1)
            .arg(figures->linesOff)
            .arg(grew ? QString() : QStringLiteral(": NOT as the levels say")));
    return grew ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const bool small = application.arguments().contains(QStringLiteral("--small"));
    const bool logging = application.arguments().contains(QStringLiteral("--logging"));
    CorvaneTest::currentHome();
    Global::setLoggingEnabled(false);
    const int documents = small ? 30 : 100;
    const int polls = small ? 40 : 200;

    Editors editors;
    if (!startEditors(documents, editors)) {
        say(QStringLiteral("poll: the editors did not start"));
        return 2;
    }
    UserActionWatcher watcher;
    watcher.setRegistry({nullptr, [](const QString&) { return QString(); }, {}, {}, {}, {}});
    for (std::size_t i = 0; i < editors.paths.size(); ++i) {
        const FileInfo record(std::int32_t(editors.processes[i]->processId()), true,
                              QStringLiteral("LIB!%1.1").arg(1000 + i), true, true, editors.paths[i],
                              QStringLiteral("dms.example"), false);
        watcher.setOpenDocument(editors.paths[i], record);
    }
    if (logging)
        return loggingRun(watcher, editors, documents, polls);
    // The small run shares the machine with the whole test suite, whose load costs the poll's look-ups of paths
    // more than the scan's reads of descriptors: the ratio of their medians climbs from 1.0 towards 1.2 and past
    // it for as long as the load lasts, and a burst can meet one side more than the other. There the fastest poll
    // and the fastest scan, each the least disturbed, are compared, over up to three rounds, with a bound that
    // leaves room for the load; a poll that does more than the scan is slower than it at its fastest too, in
    // every round. The aim itself is for the full run, on a quiet machine.
    const auto ratioToBareScan = [small](const PollFigures& figures) {
        return small ? figures.fastestPoll / figures.fastestScan : figures.poll / figures.bareScan;
    };
    const double maximumRatioToBareScan = small ? kMaximumRatioToBareScanUnderLoad : kMaximumRatioToBareScan;
    std::optional<PollFigures> poll;
    for (int round = 0; round < (small ? kSmallRunRounds : 1); ++round) {
        const std::optional<PollFigures> measured = pollAndScanMilliseconds(watcher, editors, polls);
        if (!measured) {
            poll.reset();
            break;
        }
        if (!poll || ratioToBareScan(*measured) < ratioToBareScan(*poll))
            poll = measured;
        if (ratioToBareScan(*poll) <= maximumRatioToBareScan)
            break;
    }
    if (!poll) {
        say(QStringLiteral("poll: a document still open was taken for closed, or the scan missed a descriptor"));
        return 1;
    }
    std::vector<QStringList> perDocument;
    for (const QString& pid : processIds(editors))
        perDocument.push_back({QStringLiteral("-p"), pid});
    const double lsofPerDocument = lsofMilliseconds(perDocument);
    const double lsofOnce = lsofMilliseconds({{QStringLiteral("-p"), processIds(editors).join(QLatin1Char(','))}});
    const QString figure = QStringLiteral("poll of %1 documents (median of %2, logging off)").arg(documents).arg(polls);
    sayFigure(figure, poll->poll, QStringLiteral("bare scan of the same descriptors"), poll->bareScan);
    sayFigure(QStringLiteral("fastest poll of %1").arg(polls), poll->fastestPoll, QStringLiteral("fastest bare scan"),
              poll->fastestScan);
    sayFigure(figure, poll->poll, QStringLiteral("one lsof -p for all documents"), lsofOnce);
    sayFigure(figure, poll->poll, QStringLiteral("lsof -p per document"), lsofPerDocument);
    // Ratios of processor times in one run hold on a loaded machine; the poll's own time is held to its limit
    // at the full size only.
    const bool met = lsofPerDocument / poll->poll >= kMinimumRatioToLsofPerDocument &&
                     ratioToBareScan(*poll) <= maximumRatioToBareScan &&
                     (small || poll->poll <= kMaximumPollMilliseconds);
    say(QStringLiteral("targets %1 (lsof per document at least %2x the poll, the %3poll at most %4x the %3bare scan%5)")
            .arg(met ? QStringLiteral("met") : QStringLiteral("NOT met"))
            .arg(kMinimumRatioToLsofPerDocument, 0, 'f', 0)
            .arg(small ? QStringLiteral("fastest ") : QString())
            .arg(maximumRatioToBareScan, 0, 'f', 1)
            .arg(small ? QString() : QStringLiteral(", at most %1 ms").arg(kMaximumPollMilliseconds, 0, 'f', 0)));
    return met ? 0 : 1;
}
