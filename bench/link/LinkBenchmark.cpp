// From a cvl: link to the editor, as a user has it: the suite installed into
// a root of its own and registered for a home of its own, signed in, its
// watcher and agent started as the session starts them, a stand-in editor the
// desktop's application for plain text. Each run opens a link to a document
// of its own with xdg-open, as a browser does, and ends when the editor starts
// with the checked-out copy. Its peer, in turn with it: xdg-open of a local
// text file to the same editor's start, the desktop's own share of the road.
// Prints the medians of both, their ratio, and the phases of the road between
// the moments the programs mark (Platform/TimingMarks.h), each a median.
//   corvane-bench-link            20 runs each; fails above the aim of 1 s
//   corvane-bench-link --small    3 runs each, without the aim (CI keeps it working)

#include "BenchSupport.h"
#include "TestServerFixture.h"

#include "Messaging/NotificationController.h"
#include "Platform/RunningPrograms.h"
#include "Session/Global.h"
#include "Support/TestProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <optional>
#include <vector>

using namespace BenchSupport;
using namespace std::chrono_literals;

namespace {

constexpr double kAimSeconds = 1.0;
constexpr auto kDeadline = 60s;
const QString kVerb = QStringLiteral("Corvane.cvCommands.WShellFileOpenCmd");
const QString kWatcher = QStringLiteral("com.corvane.useractionwatcher");
const QString kAgent = QStringLiteral("com.corvane.vellagent");
constexpr int kFirstDocument = 5001;

CorvaneTest::TestHome& home()
{
    return CorvaneTest::currentHome();
}

QString marksFile()
{
    return home().root() + "/timing-marks.txt";
}

QString editorFolder()
{
    return home().root() + "/editor";
}

QString installedProgram(const QString& name)
{
    return home().systemRoot() + "/opt/corvane/bin/" + name;
}

// The demo's data set with one text document a run, each of its own number.
QString writeDataSet(int documents)
{
    QFile demo(QFileInfo(CorvaneTest::TestServerFixture::defaultDataSet()).absolutePath() + "/demo.json");
    if (!demo.open(QIODevice::ReadOnly))
        return {};
    QJsonObject data = QJsonDocument::fromJson(demo.readAll()).object();
    const QJsonObject model = data.value("documents").toArray().first().toObject();
    QJsonArray copies;
    for (int i = 0; i < documents; ++i) {
        QJsonObject document = model;
        document.insert("id", QStringLiteral("LIB!%1").arg(kFirstDocument + i));
        copies.append(document);
    }
    data.insert("documents", copies);
    const QString path = home().root() + "/documents.json";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(data).toJson()) <= 0)
        return {};
    return path;
}

// The environment of the session: the test home, not under unit tests, the
// server's authority trusted, the moments of the road marked.
QProcessEnvironment sessionEnvironment(const CorvaneTest::TestServerFixture& server)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("UnitTest");
    environment.insert("SSL_CERT_FILE", server.caFile());
    environment.insert("CORVANE_TIMING_MARKS", marksFile());
    if (!environment.contains("DISPLAY"))
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    return environment;
}

bool runToEnd(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        say(QStringLiteral("bench: %1 failed: %2").arg(program, QString::fromUtf8(process.readAllStandardError())));
        return false;
    }
    return true;
}

// The suite in the home's root, registered for the home, with the server in
// the administrator's configuration as the README says to put it there.
bool install(const CorvaneTest::TestServerFixture& server, const QProcessEnvironment& environment)
{
    if (!runToEnd(QStringLiteral(CORVANE_SOURCE_DIR "/scripts/install"),
                  {"--root", home().systemRoot(), "--build", QStringLiteral(CORVANE_BUILD_DIR)}, environment))
        return false;
    QFile configuration(home().systemRoot() +
                        "/Library/Application Support/Corvane/Configuration/com.corvane.configuration.plist");
    if (!configuration.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = configuration.readAll();
    configuration.close();
    text.replace("your.corvane.server", server.serverName().toUtf8());
    return configuration.open(QIODevice::WriteOnly | QIODevice::Truncate) && configuration.write(text) == text.size();
}

// The stand-in editor as the user's application for plain text; it notes each
// start in its control folder.
bool registerEditor(const QProcessEnvironment& environment)
{
    QDir().mkpath(editorFolder());
    const QString applications = home().home() + "/.local/share/applications";
    QDir().mkpath(applications);
    QFile entry(applications + "/corvane-bench-editor.desktop");
    if (!entry.open(QIODevice::WriteOnly))
        return false;
    entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Bench Editor\nMimeType=text/plain;\n"
                               "Exec=env CORVANE_TEST_EDITOR_CONTROL=%1 %2 hold %f\n")
                    .arg(editorFolder(), CorvaneTest::builtProgram("corvane-test-editor"))
                    .toUtf8());
    entry.close();
    return runToEnd("update-desktop-database", {"-q", applications}, environment) &&
           runToEnd("xdg-mime", {"default", "corvane-bench-editor.desktop", "text/plain"}, environment);
}

// The session signed in as JDOE with a token the server issued, as a sign-in
// leaves it for the programs.
bool signIn(CorvaneTest::TestServerFixture& server)
{
    NotificationController::installPorts();
    const QString token = server.issueToken(QStringLiteral("JDOE"));
    Global::setServerURL(server.serverName());
    Global::setUserID(QStringLiteral("JDOE"));
    Global::setSAMLToken(token);
    Global::handOverSession();
    return !token.isEmpty();
}

std::optional<RunningProgram> running(const QString& bundleIdentifier)
{
    for (const RunningProgram& program : RunningPrograms::list()) {
        if (program.bundleIdentifier == bundleIdentifier)
            return program;
    }
    return std::nullopt;
}

// The watcher and the agent as the session starts them: their installed programs, in the background.
bool startSession(const QProcessEnvironment& environment)
{
    for (const auto& [program, identifier] :
         {std::pair{QStringLiteral("corvane-watcher"), kWatcher}, std::pair{QStringLiteral("corvane-agent"), kAgent}}) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProgram(installedProgram(program));
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        if (!process.startDetached())
            return false;
        const Clock::time_point start = Clock::now();
        while (!running(identifier)) {
            if (secondsSince(start) > double(kDeadline.count())) {
                say("bench: " + program + " did not start");
                return false;
            }
            QThread::msleep(20);
        }
    }
    return true;
}

void endSession()
{
    for (const QString& identifier : {kWatcher, kAgent}) {
        if (const std::optional<RunningProgram> program = running(identifier)) {
            RunningPrograms::requestTermination(*program);
            RunningPrograms::waitForEnd(*program, 10s);
        }
    }
}

struct EditorStart {
    Clock::time_point at;
    qint64 pid = 0;
};

// The first start of the editor noted after `seen` lines, with `path`.
std::optional<EditorStart> waitForEditor(qsizetype seen, const QString& path, Clock::time_point since)
{
    QFile log(editorFolder() + "/starts.log");
    while (secondsSince(since) < double(kDeadline.count())) {
        if (log.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = log.readAll().split('\n');
            log.close();
            for (qsizetype i = seen; i < lines.size(); ++i) {
                const QList<QByteArray> fields = lines[i].split(' ');
                if (fields.size() >= 3 && lines[i].endsWith(QFile::encodeName(path)))
                    return EditorStart{Clock::now(), fields[0].toLongLong()};
            }
        }
        QThread::usleep(500);
    }
    return std::nullopt;
}

qsizetype editorStarts()
{
    QFile log(editorFolder() + "/starts.log");
    return log.open(QIODevice::ReadOnly) ? log.readAll().count('\n') : 0;
}

// What the programs wrote last, for a run that did not reach the editor.
void sayLastLogLines()
{
    const QDir logs(home().home() + "/Library/Logs/Corvane");
    for (const QString& name : logs.entryList({"*.log"}, QDir::Files)) {
        QFile log(logs.filePath(name));
        if (!log.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = log.readAll().split('\n');
        say("== " + name);
        for (qsizetype i = std::max<qsizetype>(0, lines.size() - 12); i < lines.size(); ++i)
            say(QString::fromUtf8(lines[i]));
    }
}

bool xdgOpen(const QString& target, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram("xdg-open");
    process.setArguments({target});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

struct Run {
    double seconds = 0;
    Clock::time_point start;
    Clock::time_point editorStart;
    MarksFile marks;
};

// Seconds from xdg-open of the link to the editor's start with the checked-out copy.
std::optional<Run> linkRun(const CorvaneTest::TestServerFixture& server, int document,
                           const QProcessEnvironment& environment, std::vector<qint64>& editors)
{
    QFile::remove(marksFile());
    const QString link = QStringLiteral("cvl://dms=%1&&lib=LIB&&num=%2&&ver=1&&verb=%3")
                             .arg(server.serverName())
                             .arg(kFirstDocument + document)
                             .arg(kVerb);
    const qsizetype seen = editorStarts();
    const Clock::time_point start = Clock::now();
    if (!xdgOpen(link, environment))
        return std::nullopt;
    const std::optional<EditorStart> editor =
        waitForEditor(seen, QStringLiteral("(%1.v1).txt").arg(kFirstDocument + document), start);
    if (!editor) {
        say(QStringLiteral("bench: the editor did not start with document %1; the programs' last lines:")
                .arg(kFirstDocument + document));
        sayLastLogLines();
        return std::nullopt;
    }
    editors.push_back(editor->pid);
    return Run{std::chrono::duration<double>(editor->at - start).count(), start, editor->at,
               MarksFile::read(marksFile())};
}

// Seconds from xdg-open of a local text file to the editor's start with it.
std::optional<double> fileRun(int index, const QProcessEnvironment& environment, std::vector<qint64>& editors)
{
    const QString folder = home().home() + "/local";
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/note %1.txt").arg(index);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("text\n") != 5)
        return std::nullopt;
    file.close();
    const qsizetype seen = editorStarts();
    const Clock::time_point start = Clock::now();
    if (!xdgOpen(path, environment))
        return std::nullopt;
    const std::optional<EditorStart> editor = waitForEditor(seen, path, start);
    if (!editor) {
        say("bench: the editor did not start with a local file");
        return std::nullopt;
    }
    editors.push_back(editor->pid);
    return std::chrono::duration<double>(editor->at - start).count();
}

std::optional<double> between(const std::optional<Clock::time_point>& from, const std::optional<Clock::time_point>& to)
{
    return from && to ? std::optional(std::chrono::duration<double>(*to - *from).count()) : std::nullopt;
}

// The road in phases, each from one marked moment to the next.
void addPhases(PhaseTable& phases, const Run& run)
{
    const MarksFile& marks = run.marks;
    phases.add(QStringLiteral("the desktop hands the link on: xdg-open to the integration application's main()"),
               between(run.start, marks.first("main")));
    phases.add(QStringLiteral("the integration application's start: main() to the discovery request"),
               marks.between("main", "discovery.begin"));
    phases.add(QStringLiteral("the look-up: the discovery request to the check-out"),
               marks.between("discovery.begin", "checkout.begin"));
    phases.add(QStringLiteral("the check-out, the document's download with it"), marks.span("checkout"));
    phases.add(QStringLiteral("the copy recorded: the check-out to the hand-over"),
               marks.between("checkout.end", "handover.begin"));
    phases.add(QStringLiteral("the hand-over to the watcher"), marks.between("handover.begin", "received"));
    phases.add(QStringLiteral("the watcher to the launch"), marks.between("received", "launch.begin"));
    phases.add(QStringLiteral("the desktop's launch: the launch's start to the editor's start"),
               between(marks.first("launch.begin"), run.editorStart));
}

void endEditors(const std::vector<qint64>& editors)
{
    for (const qint64 pid : editors)
        ::kill(pid_t(pid), SIGKILL);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const bool small = application.arguments().contains(QStringLiteral("--small"));
    const int runs = small ? 3 : 20;
    // The home, the system root and UnitTest of a test, so nothing real is touched.
    home();
    CorvaneTest::TestServerFixture server({writeDataSet(runs + 1), {}, false});
    if (!server.isRunning()) {
        say("bench: the test server did not start: " + server.problems());
        return 2;
    }
    const QProcessEnvironment environment = sessionEnvironment(server);
    if (!install(server, environment) || !registerEditor(environment) || !signIn(server) ||
        !startSession(environment)) {
        endSession();
        return 2;
    }

    std::vector<qint64> editors;
    std::vector<double> links;
    std::vector<double> files;
    PhaseTable phases;
    // One of each first, so that neither pays alone for the cold caches.
    bool ok = linkRun(server, runs, environment, editors) && fileRun(runs, environment, editors);
    for (int run = 0; ok && run < runs; ++run) {
        const std::optional<double> peer = fileRun(run, environment, editors);
        const std::optional<Run> link = linkRun(server, run, environment, editors);
        ok = peer && link;
        if (!ok)
            break;
        files.push_back(*peer);
        links.push_back(link->seconds);
        addPhases(phases, *link);
    }
    endSession();
    endEditors(editors);
    if (!ok)
        return 2;

    const double linkMedian = median(links);
    const double fileMedian = median(files);
    say(QStringLiteral("a cvl: link opened with xdg-open to the editor's start, the installed suite signed in: %1 ms; "
                       "a local text file opened with xdg-open to the same editor's start: %2 ms (medians of %3 runs); "
                       "ratio %4; aim at most %5 ms")
            .arg(linkMedian * 1e3, 0, 'f', 1)
            .arg(fileMedian * 1e3, 0, 'f', 1)
            .arg(runs)
            .arg(linkMedian / fileMedian, 0, 'f', 2)
            .arg(kAimSeconds * 1e3, 0, 'f', 0));
    phases.print(QStringLiteral("where the link's time goes:"));
    if (small)
        return 0;
    const bool met = linkMedian <= kAimSeconds;
    say(met ? QStringLiteral("aim met") : QStringLiteral("aim NOT met"));
    return met ? 0 : 1;
}
