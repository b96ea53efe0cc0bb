// From a cvl: link to the editor and from the editor's end to the check-in, as
// a user has them: the suite installed into a root of its own and registered
// for a home of its own, signed in, its watcher and agent started as the
// session starts them, a stand-in editor the desktop's application for plain
// text. Each run opens a link to a document of its own with xdg-open, as a
// browser does, and its road ends when the editor starts with the checked-out
// copy; the editor then saves, closes the document as LibreOffice does and
// ends, and the check-in's road ends when the server holds the new version
// with the document released. Its peer, in turn with each link: xdg-open of a
// local text file to the same editor's start, the desktop's own share of the
// road.
//
// With "--against <build folder>" the suite of another build, in a root and
// home of its own, opens each link in turn with this build's, on the same
// server, desktop and editor; each suite's session runs only for its own runs,
// since both would answer to the same names on the session bus.
//
// Prints, each line "<figure>: <value> <unit>, <peer> <value> <unit>, ratio <r>":
// the link against the local file; the connections (each one TLS handshake at
// the server) against the requests of a link and of a check-in, counted in
// the server's request log; the check-in against the watcher's poll; and the
// phases of the link's road between the moments the programs mark
// (Platform/TimingMarks.h), each a median, against the other build's.
//   corvane-bench-link [--against <build>]          20 runs; fails above the aims
//   corvane-bench-link --small [--against <build>]  3 runs, without the aims (CI keeps it working)

#include "BenchSupport.h"
#include "LinkProcesses.h"
#include "RequestWindow.h"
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
#include <memory>
#include <optional>
#include <vector>

using namespace BenchSupport;
using namespace LinkProcesses;
using namespace std::chrono_literals;

namespace {

// The link to the editor's start at most this many times a local file's open.
constexpr double kAimRatioToLocalFile = 1.6;
// With the watcher's poll as it ships.
constexpr double kAimCheckInSeconds = 0.6;
// A phase of the road at most this many times the other build's: the phases that no change touched keep
// within a tenth of each other from run to run.
constexpr double kAimRatioToOtherBuild = 1.1;
constexpr double kShippedPollSeconds = 0.5;
constexpr auto kDeadline = 60s;
const QString kVerb = QStringLiteral("Corvane.cvCommands.WShellFileOpenCmd");
const QString kWatcher = QStringLiteral("com.corvane.useractionwatcher");
const QString kAgent = QStringLiteral("com.corvane.vellagent");
constexpr int kFirstDocument = 5001;

QString documentID(int document)
{
    return QStringLiteral("LIB!%1").arg(kFirstDocument + document);
}

// The demo's data set with `documents` text documents, each of its own number.
QString writeDataSet(const QString& folder, int documents)
{
    QFile demo(QFileInfo(CorvaneTest::TestServerFixture::defaultDataSet()).absolutePath() + "/demo.json");
    if (!demo.open(QIODevice::ReadOnly))
        return {};
    QJsonObject data = QJsonDocument::fromJson(demo.readAll()).object();
    const QJsonObject model = data.value("documents").toArray().first().toObject();
    QJsonArray copies;
    for (int i = 0; i < documents; ++i) {
        QJsonObject document = model;
        document.insert("id", documentID(i));
        copies.append(document);
    }
    data.insert("documents", copies);
    const QString path = folder + "/documents.json";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(data).toJson()) <= 0)
        return {};
    return path;
}

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

std::optional<double> between(const std::optional<Clock::time_point>& from, const std::optional<Clock::time_point>& to)
{
    return from && to ? std::optional(secondsBetween(*from, *to)) : std::nullopt;
}

// The copy with a line more, in `edited`; the copy is closed again at once, since the watcher would take this
// program for one that holds the document.
bool writeEdited(const QString& copy, const QString& edited)
{
    QByteArray content;
    {
        QFile original(copy);
        if (!original.open(QIODevice::ReadOnly))
            return false;
        content = original.readAll() + "Edited in the benchmark.\n";
    }
    QFile edit(edited);
    return edit.open(QIODevice::WriteOnly | QIODevice::Truncate) && edit.write(content) == content.size();
}

struct EditorStart {
    Clock::time_point at;
    qint64 pid = 0;
    QString path;
};

struct LinkRun {
    double seconds = 0;
    RequestWindow::Counts road;
    Clock::time_point start;
    Clock::time_point editorStart;
    MarksFile marks;
    qint64 editor = 0;
    QString copy;
};

struct CheckInRun {
    double seconds = 0;
    RequestWindow::Counts road;
};

// One installed suite in a root and home of its own: this build's in the
// benchmark's own home, or another build's in one made for it.
class Suite {
public:
    Suite(QString name, QString source, QString build, std::unique_ptr<CorvaneTest::TestHome> ownHome,
          int firstDocument)
        : m_name(std::move(name))
        , m_source(std::move(source))
        , m_build(std::move(build))
        , m_ownHome(std::move(ownHome))
        , m_home(m_ownHome ? *m_ownHome : CorvaneTest::currentHome())
        , m_firstDocument(firstDocument)
    {
    }

    const QString& name() const { return m_name; }
    // Only this build's check-ins are measured: an older watcher may wait on for a document whose editor ended.
    bool checksIn() const { return !m_ownHome; }

    // Installed and signed in, its editor registered; false (said) when a step failed.
    bool prepare(CorvaneTest::TestServerFixture& server)
    {
        use();
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.remove("UnitTest");
        m_environment.insert("SSL_CERT_FILE", server.caFile());
        m_environment.insert("CORVANE_TIMING_MARKS", marksFile());
        if (!m_environment.contains("DISPLAY"))
            m_environment.insert("QT_QPA_PLATFORM", "offscreen");
        return install(server) && registerEditor() && signIn(server);
    }

    // The watcher and the agent as the session starts them: their installed programs, in the background.
    bool startSession()
    {
        use();
        for (const auto& [program, identifier] : {std::pair{QStringLiteral("corvane-watcher"), kWatcher},
                                                  std::pair{QStringLiteral("corvane-agent"), kAgent}}) {
            QProcess process;
            process.setProcessEnvironment(m_environment);
            process.setProgram(m_home.systemRoot() + "/opt/corvane/bin/" + program);
            process.setStandardOutputFile(QProcess::nullDevice());
            process.setStandardErrorFile(QProcess::nullDevice());
            if (!process.startDetached())
                return false;
            const Clock::time_point start = Clock::now();
            while (!running(identifier)) {
                if (secondsSince(start) > double(kDeadline.count())) {
                    say("bench: " + program + " of " + m_name + " did not start");
                    return false;
                }
                QThread::msleep(20);
            }
        }
        return true;
    }

    void endSession()
    {
        use();
        for (const QString& identifier : {kWatcher, kAgent}) {
            if (const std::optional<RunningProgram> program = running(identifier)) {
                RunningPrograms::requestTermination(*program);
                RunningPrograms::waitForEnd(*program, 10s);
            }
        }
    }

    // From xdg-open of the link to the editor's start with the checked-out copy.
    std::optional<LinkRun> link(const CorvaneTest::TestServerFixture& server, int run)
    {
        QFile::remove(marksFile());
        const int document = m_firstDocument + run;
        const QString link = QStringLiteral("cvl://dms=%1&&lib=LIB&&num=%2&&ver=1&&verb=%3")
                                 .arg(server.serverName())
                                 .arg(kFirstDocument + document)
                                 .arg(kVerb);
        const qsizetype seen = editorStarts();
        const RequestWindow requests(server.requestLogFile());
        const Clock::time_point start = Clock::now();
        if (!xdgOpen(link, m_environment))
            return std::nullopt;
        const std::optional<EditorStart> editor =
            waitForEditor(seen, QStringLiteral("(%1.v1).txt").arg(kFirstDocument + document), start);
        if (!editor) {
            say(QStringLiteral("bench: the editor did not start with document %1 of %2; the programs' last lines:")
                    .arg(kFirstDocument + document)
                    .arg(m_name));
            sayLastLogLines();
            return std::nullopt;
        }
        m_editors.push_back(editor->pid);
        return LinkRun{secondsBetween(start, editor->at), requests.counts(), start, editor->at,
                       MarksFile::read(marksFile()), editor->pid, editor->path};
    }

    // From the end of the editor of `link`, after it saved and closed the document as LibreOffice does (its lock
    // file removed), to the server's new version with the document released.
    std::optional<CheckInRun> checkIn(const CorvaneTest::TestServerFixture& server, int run, const LinkRun& link)
    {
        const QString document = documentID(m_firstDocument + run);
        const int versionsBefore = versionsOf(server, document);
        // A line more: the check-in tells a change by the copy's size and time, the time in whole seconds.
        const QString edited = editorFolder() + "/edited.txt";
        if (!writeEdited(link.copy, edited) || !tellEditor(link.editor, "save " + QFile::encodeName(edited), "saved") ||
            !tellEditor(link.editor, "close", "closed"))
            return std::nullopt;
        // Before the end: the watcher may learn of it before this process does.
        RequestWindow requests(server.requestLogFile());
        ::kill(pid_t(link.editor), SIGTERM);
        while (!ended(link.editor))
            QThread::usleep(200);
        const Clock::time_point editorEnd = Clock::now();
        while (secondsSince(editorEnd) < double(kDeadline.count())) {
            if (requests.changedSinceAsked() && checkedIn(server, document, versionsBefore))
                return CheckInRun{secondsSince(editorEnd), requests.counts()};
            QThread::usleep(500);
        }
        say(QStringLiteral("bench: document %1 of %2 was not checked in; the programs' last lines:").arg(document, m_name));
        sayLastLogLines();
        return std::nullopt;
    }

    // Seconds from xdg-open of a local text file to the editor's start with it.
    std::optional<double> localFile(int index)
    {
        const QString folder = m_home.home() + "/local";
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/note %1.txt").arg(index);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("text\n") != 5)
            return std::nullopt;
        file.close();
        const qsizetype seen = editorStarts();
        const Clock::time_point start = Clock::now();
        if (!xdgOpen(path, m_environment))
            return std::nullopt;
        const std::optional<EditorStart> editor = waitForEditor(seen, path, start);
        if (!editor) {
            say("bench: the editor did not start with a local file");
            return std::nullopt;
        }
        // Ended before the link, whose editor must be the only one of its program: the watcher takes another
        // running process of the program for the instance that a quick editor's launcher handed the document to.
        ::kill(pid_t(editor->pid), SIGKILL);
        while (!ended(editor->pid))
            QThread::usleep(200);
        return secondsBetween(start, editor->at);
    }

    void endEditors() const
    {
        for (const qint64 pid : m_editors)
            ::kill(pid_t(pid), SIGKILL);
    }

private:
    // The benchmark's own calls (the sign-in, the registry of running programs) go to this suite's home.
    void use() const
    {
        qputenv("HOME", m_home.home().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home.home() + "/.config").toUtf8());
        qputenv("XDG_DATA_HOME", (m_home.home() + "/.local/share").toUtf8());
        qputenv("XDG_CACHE_HOME", (m_home.home() + "/.cache").toUtf8());
        qputenv("XDG_RUNTIME_DIR", m_home.runtimeDir().toUtf8());
        qputenv("CORVANE_SYSTEM_ROOT", m_home.systemRoot().toUtf8());
    }

    QString marksFile() const { return m_home.root() + "/timing-marks.txt"; }
    QString editorFolder() const { return m_home.root() + "/editor"; }

    // The suite in the home's root, registered for the home, with the server in
    // the administrator's configuration as the README says to put it there.
    bool install(const CorvaneTest::TestServerFixture& server)
    {
        if (!runToEnd(m_source + "/scripts/install", {"--root", m_home.systemRoot(), "--build", m_build}, m_environment))
            return false;
        QFile configuration(m_home.systemRoot() +
                            "/Library/Application Support/Corvane/Configuration/com.corvane.configuration.plist");
        if (!configuration.open(QIODevice::ReadOnly))
            return false;
        QByteArray text = configuration.readAll();
        configuration.close();
        text.replace("your.corvane.server", server.serverName().toUtf8());
        return configuration.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               configuration.write(text) == text.size();
    }

    // The stand-in editor as the user's application for plain text; it notes
    // each start in its control folder and takes commands there.
    bool registerEditor()
    {
        QDir().mkpath(editorFolder());
        const QString applications = m_home.home() + "/.local/share/applications";
        QDir().mkpath(applications);
        QFile entry(applications + "/corvane-bench-editor.desktop");
        if (!entry.open(QIODevice::WriteOnly))
            return false;
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Bench Editor\nMimeType=text/plain;\n"
                                   "Exec=env CORVANE_TEST_EDITOR_CONTROL=%1 %2 lockfile %f\n")
                        .arg(editorFolder(), CorvaneTest::builtProgram("corvane-test-editor"))
                        .toUtf8());
        entry.close();
        return runToEnd("update-desktop-database", {"-q", applications}, m_environment) &&
               runToEnd("xdg-mime", {"default", "corvane-bench-editor.desktop", "text/plain"}, m_environment);
    }

    // The session signed in as JDOE with a token the server issued, as a sign-in leaves it for the programs.
    static bool signIn(CorvaneTest::TestServerFixture& server)
    {
        NotificationController::installPorts();
        const QString token = server.issueToken(QStringLiteral("JDOE"));
        Global::setServerURL(server.serverName());
        Global::setUserID(QStringLiteral("JDOE"));
        Global::setSAMLToken(token);
        Global::handOverSession();
        return !token.isEmpty();
    }

    static std::optional<RunningProgram> running(const QString& bundleIdentifier)
    {
        for (const RunningProgram& program : RunningPrograms::list()) {
            if (program.bundleIdentifier == bundleIdentifier)
                return program;
        }
        return std::nullopt;
    }

    static QJsonObject stateOf(const CorvaneTest::TestServerFixture& server, const QString& document)
    {
        return server.control("GET", "/_test/documents/" + document).value("data").toObject();
    }

    static int versionsOf(const CorvaneTest::TestServerFixture& server, const QString& document)
    {
        return int(stateOf(server, document).value("versions").toArray().size());
    }

    static bool checkedIn(const CorvaneTest::TestServerFixture& server, const QString& document, int versionsBefore)
    {
        const QJsonObject state = stateOf(server, document);
        return state.value("versions").toArray().size() > versionsBefore &&
               state.value("checked_out_by").toString().isEmpty() && state.value("locked_by").toString().isEmpty();
    }

    // Sends the running editor a command and waits for its answer.
    bool tellEditor(qint64 pid, const QByteArray& command, const QByteArray& answer) const
    {
        const QString channel = editorFolder() + QStringLiteral("/%1").arg(pid);
        // A pipe: what is written goes after what was.
        QFile in(channel + ".in");
        if (!in.open(QIODevice::WriteOnly) || in.write(command + '\n') != command.size() + 1)
            return false;
        in.close();
        const Clock::time_point since = Clock::now();
        QFile out(channel + ".out");
        while (secondsSince(since) < double(kDeadline.count())) {
            if (out.open(QIODevice::ReadOnly)) {
                const bool answered = out.readAll().split('\n').contains(answer);
                out.close();
                if (answered)
                    return true;
            }
            QThread::msleep(1);
        }
        say(QStringLiteral("bench: the editor %1 did not answer \"%2\"").arg(pid).arg(QString::fromLatin1(command)));
        return false;
    }

    // The first start of the editor noted after `seen` lines, with `path`.
    std::optional<EditorStart> waitForEditor(qsizetype seen, const QString& path, Clock::time_point since) const
    {
        QFile log(editorFolder() + "/starts.log");
        while (secondsSince(since) < double(kDeadline.count())) {
            if (log.open(QIODevice::ReadOnly)) {
                const QList<QByteArray> lines = log.readAll().split('\n');
                log.close();
                for (qsizetype i = seen; i < lines.size(); ++i) {
                    const QList<QByteArray> fields = lines[i].split(' ');
                    if (fields.size() >= 3 && lines[i].endsWith(QFile::encodeName(path)))
                        return EditorStart{Clock::now(), fields[0].toLongLong(),
                                           QFile::decodeName(lines[i].mid(fields[0].size() + fields[1].size() + 2))};
                }
            }
            QThread::usleep(500);
        }
        return std::nullopt;
    }

    qsizetype editorStarts() const
    {
        QFile log(editorFolder() + "/starts.log");
        return log.open(QIODevice::ReadOnly) ? log.readAll().count('\n') : 0;
    }

    // What the programs wrote last, for a run that did not reach its end.
    void sayLastLogLines() const
    {
        const QDir logs(m_home.home() + "/Library/Logs/Corvane");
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

    QString m_name;
    QString m_source;
    QString m_build;
    std::unique_ptr<CorvaneTest::TestHome> m_ownHome;
    CorvaneTest::TestHome& m_home;
    int m_firstDocument;
    QProcessEnvironment m_environment;
    std::vector<qint64> m_editors;
};

// The road in phases, each from one marked moment to the next.
void addPhases(PhaseTable& phases, const LinkRun& run)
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

// What one suite's runs gave.
struct Figures {
    std::vector<double> links;
    std::vector<double> checkIns;
    std::vector<double> linkRequests;
    std::vector<double> linkConnections;
    std::vector<double> checkInRequests;
    std::vector<double> checkInConnections;
    PhaseTable phases;

    void add(const LinkRun& link, const std::optional<CheckInRun>& checkIn)
    {
        links.push_back(link.seconds);
        linkRequests.push_back(link.road.requests);
        linkConnections.push_back(link.road.connections);
        addPhases(phases, link);
        if (!checkIn)
            return;
        checkIns.push_back(checkIn->seconds);
        checkInRequests.push_back(checkIn->road.requests);
        checkInConnections.push_back(checkIn->road.connections);
    }
};

QString figureLine(const QString& figure, double value, const QString& unit, const QString& peer, double peerValue,
                   const QString& peerUnit, int decimals)
{
    return QStringLiteral("%1: %2 %3, %4 %5 %6, ratio %7")
        .arg(figure)
        .arg(value, 0, 'f', decimals)
        .arg(unit, peer)
        .arg(peerValue, 0, 'f', decimals)
        .arg(peerUnit)
        .arg(value / std::max(peerValue, 1e-9), 0, 'f', 2);
}

// Held to an aim on a full run: the line with what it was held to.
QString held(const QString& line, bool enforced, bool met, const QString& aim, bool& allMet)
{
    if (!enforced)
        return line;
    allMet = allMet && met;
    return line + QStringLiteral("; %1 %2").arg(aim, met ? QStringLiteral("met") : QStringLiteral("NOT met"));
}

// One suite's figures; the other build's, when there is one, beside them.
bool printFigures(const Suite& suite, const Figures& figures, const std::vector<double>& files, bool enforced,
                  const Suite* other, const Figures* otherFigures)
{
    bool met = true;
    const QString runs = QStringLiteral("medians of %1 runs").arg(figures.links.size());
    const double link = median(figures.links);
    say(held(figureLine(QStringLiteral("a cvl: link opened with xdg-open to the editor's start, %1 (%2)")
                            .arg(suite.name(), runs),
                        link * 1e3, "ms", "a local text file opened with xdg-open to the same editor's start",
                        median(files) * 1e3, "ms", 1),
             enforced, link <= kAimRatioToLocalFile * median(files),
             QStringLiteral("at most %1x").arg(kAimRatioToLocalFile, 0, 'f', 1), met));
    say(figureLine(QStringLiteral("connections a link opens (each one TLS handshake), %1").arg(suite.name()),
                   median(figures.linkConnections), "connections", "requests it sends", median(figures.linkRequests),
                   "requests", 0));
    if (figures.checkIns.empty()) {
        say(QStringLiteral("the check-ins of %1 are not measured").arg(suite.name()));
        figures.phases.print(QStringLiteral("where the link's time goes, %1:").arg(suite.name()));
        return met;
    }
    const double checkIn = median(figures.checkIns);
    say(held(figureLine(QStringLiteral("a check-in from the editor's end to the new version with the document "
                                       "released, %1 (%2)")
                            .arg(suite.name(), runs),
                        checkIn * 1e3, "ms", "the watcher's poll as it ships", kShippedPollSeconds * 1e3, "ms", 1),
             enforced, checkIn <= kAimCheckInSeconds, QStringLiteral("at most %1 ms").arg(kAimCheckInSeconds * 1e3),
             met));
    say(figureLine(QStringLiteral("connections a check-in opens (each one TLS handshake), %1").arg(suite.name()),
                   median(figures.checkInConnections), "connections", "requests it sends",
                   median(figures.checkInRequests), "requests", 0));
    if (!other) {
        figures.phases.print(QStringLiteral("where the link's time goes, %1:").arg(suite.name()));
        return met;
    }
    say(figureLine(QStringLiteral("the link, %1").arg(suite.name()), link * 1e3, "ms", other->name(),
                   median(otherFigures->links) * 1e3, "ms", 1));
    say(QStringLiteral("where the link's time goes, %1 against %2:").arg(suite.name(), other->name()));
    for (const QString& phase : figures.phases.names()) {
        const std::optional<double> ours = figures.phases.median(phase);
        const std::optional<double> theirs = otherFigures->phases.median(phase);
        if (!ours || !theirs) {
            say(QStringLiteral("  %1: not seen in both").arg(phase));
            continue;
        }
        say(held(QStringLiteral("  ") + figureLine(phase, *ours * 1e3, "ms", other->name(), *theirs * 1e3, "ms", 1),
                 enforced, *ours <= kAimRatioToOtherBuild * *theirs,
                 QStringLiteral("at most %1x").arg(kAimRatioToOtherBuild, 0, 'f', 1), met));
    }
    return met;
}

// One link of the suite and its check-in, added to `figures` where given.
bool measureRun(Suite& suite, const CorvaneTest::TestServerFixture& server, int run, bool sessionPerRun,
                Figures* figures)
{
    if (sessionPerRun && !suite.startSession())
        return false;
    const std::optional<LinkRun> link = suite.link(server, run);
    std::optional<CheckInRun> checkIn;
    if (link && suite.checksIn())
        checkIn = suite.checkIn(server, run, *link);
    if (sessionPerRun)
        suite.endSession();
    if (!link || (suite.checksIn() && !checkIn))
        return false;
    if (figures)
        figures->add(*link, checkIn);
    return true;
}

// The other build's source folder, as its cache names it, and its commit.
std::optional<std::pair<QString, QString>> otherBuild(const QString& build)
{
    QFile cache(build + "/CMakeCache.txt");
    if (!cache.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : cache.readAll().split('\n')) {
        if (!line.startsWith("CMAKE_HOME_DIRECTORY:INTERNAL="))
            continue;
        const QString source = QString::fromUtf8(line.mid(line.indexOf('=') + 1));
        QProcess git;
        git.start("git", {"-C", source, "rev-parse", "--short", "HEAD"});
        git.waitForFinished(10000);
        const QString commit = QString::fromUtf8(git.readAllStandardOutput()).trimmed();
        return std::pair{source, commit.isEmpty() ? source : commit};
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const bool small = arguments.contains(QStringLiteral("--small"));
    const int runs = small ? 3 : 20;
    const qsizetype against = arguments.indexOf(QStringLiteral("--against"));
    std::optional<std::pair<QString, QString>> other;
    const QString otherBuildFolder = QFileInfo(arguments.value(against + 1)).absoluteFilePath();
    if (against > 0 && !(other = otherBuild(otherBuildFolder))) {
        say("bench: no build to run against in " + otherBuildFolder);
        return 2;
    }
    const int suiteCount = other ? 2 : 1;
    // The home, the system root and UnitTest of a test, so nothing real is touched.
    CorvaneTest::TestServerFixture server(
        {writeDataSet(CorvaneTest::currentHome().root(), suiteCount * (runs + 1)), {}, false});
    if (!server.isRunning()) {
        say("bench: the test server did not start: " + server.problems());
        return 2;
    }
    std::vector<std::unique_ptr<Suite>> suites;
    suites.push_back(std::make_unique<Suite>(QStringLiteral("this build"), QStringLiteral(CORVANE_SOURCE_DIR),
                                             QStringLiteral(CORVANE_BUILD_DIR), nullptr, 0));
    if (other)
        suites.push_back(std::make_unique<Suite>(other->second, other->first, otherBuildFolder,
                                                 std::make_unique<CorvaneTest::TestHome>(), runs + 1));
    for (const auto& suite : suites) {
        if (!suite->prepare(server))
            return 2;
    }
    // Each suite's session runs for its own runs only, where two suites take turns.
    const bool sessionPerRun = suites.size() > 1;
    if (!sessionPerRun && !suites.front()->startSession())
        return 2;

    std::vector<double> files;
    std::vector<Figures> figures(suites.size());
    bool ok = true;
    // The first run of each goes uncounted, so that none pays alone for the cold caches.
    for (int run = 0; ok && run <= runs; ++run) {
        const std::optional<double> file = suites.front()->localFile(run);
        ok = bool(file);
        for (std::size_t i = 0; ok && i < suites.size(); ++i)
            ok = measureRun(*suites[i], server, run, sessionPerRun, run > 0 ? &figures[i] : nullptr);
        if (ok && run > 0)
            files.push_back(*file);
    }
    for (const auto& suite : suites) {
        suite->endSession();
        suite->endEditors();
    }
    if (!ok)
        return 2;

    bool met = true;
    for (std::size_t i = 0; i < suites.size(); ++i) {
        const bool first = i == 0;
        const Suite* other = first && suites.size() > 1 ? suites[1].get() : nullptr;
        met = printFigures(*suites[i], figures[i], files, !small && first, other, other ? &figures[1] : nullptr) && met;
    }
    if (small)
        return 0;
    say(met ? QStringLiteral("aims met") : QStringLiteral("aims NOT met"));
    return met ? 0 : 1;
}
