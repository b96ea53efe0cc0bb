// One tick of the watcher over a hundred documents that editors of the three
// kinds hold (a descriptor, a running process that saves by rename, a lock
// file), against the open-file listing the probes replace: one `lsof -p` per
// document. Both are measured in processor time, the poll's own median over
// many polls, lsof's with its children counted.
#include "BenchSupport.h"

#include "UserActionWatcher.h"

#include "Session/Global.h"
#include "Support/TestProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <ctime>
#include <memory>

#include <sys/resource.h>

namespace {

using namespace std::chrono_literals;
using BenchSupport::say;

constexpr double kMaximumPollMilliseconds = 5.0;
constexpr double kMinimumRatioToLsof = 20.0;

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

// The median processor time of one poll, in milliseconds; none when a
// document was taken for closed. The whole tick counts: the agent check and
// the network test run at every one, beside the documents' probes.
std::optional<double> pollMilliseconds(UserActionWatcher& watcher, int polls, qsizetype documents)
{
    std::vector<double> times;
    for (int i = 0; i < polls; ++i) {
        const double start = threadCpuMilliseconds();
        watcher.backgroundAction();
        times.push_back(threadCpuMilliseconds() - start);
        if (watcher.getOpenDocumentsCount() != documents)
            return std::nullopt;
    }
    return BenchSupport::median(times);
}

double lsofMilliseconds(const Editors& editors)
{
    const double start = threadCpuMilliseconds() + childrenCpuMilliseconds();
    for (const auto& editor : editors.processes) {
        QProcess lsof;
        lsof.start(QStringLiteral("lsof"), {QStringLiteral("-p"), QString::number(editor->processId())});
        lsof.waitForFinished(30000);
    }
    return threadCpuMilliseconds() + childrenCpuMilliseconds() - start;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const bool small = application.arguments().contains(QStringLiteral("--small"));
    const bool logging = application.arguments().contains(QStringLiteral("--logging"));
    CorvaneTest::currentHome();
    Global::setLoggingEnabled(logging);
    const int documents = small ? 9 : 100;
    const int polls = small ? 10 : 200;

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
    const std::optional<double> poll = pollMilliseconds(watcher, polls, documents);
    if (!poll) {
        say(QStringLiteral("poll: a document still open was taken for closed"));
        return 1;
    }
    const double lsof = lsofMilliseconds(editors);
    const double ratio = lsof / *poll;
    say(QStringLiteral("poll of %1 documents: %2 ms of CPU (median of %3, logging %4); lsof -p per document: %5 ms; "
                       "ratio %6")
            .arg(documents)
            .arg(*poll, 0, 'f', 3)
            .arg(polls)
            .arg(logging ? QStringLiteral("on") : QStringLiteral("off"))
            .arg(lsof, 0, 'f', 1)
            .arg(ratio, 0, 'f', 1));
    if (small || logging)
        return 0;
    const bool met = *poll <= kMaximumPollMilliseconds && ratio >= kMinimumRatioToLsof;
    say(met ? QStringLiteral("targets met") : QStringLiteral("targets NOT met"));
    return met ? 0 : 1;
}
