// How long the integration application, started with a cvl: link and signed
// in, takes from its start to the first request the test server receives,
// against two peers of the same build: a program that does the same work
// plainly (a Qt Widgets application object, the same keychain reads through
// QtKeychain, one HTTPS GET with libcurl of the same request), timed to its
// request in the same way; and, for reference, a bare Qt Widgets program to
// its first turn of the event loop. Each figure is the median over runs that
// take the three in turn, in one run; the ratios are to these medians. Prints
// also where the integration application's time goes: the phases between the
// moments it marks on its road (Platform/TimingMarks.h), each a median.
//   corvane-bench-start            20 runs each; fails above the aim
//   corvane-bench-start --small    3 runs each, without the aim (CI keeps it working)

#include "BenchSupport.h"
#include "TestServerFixture.h"

#include "Foundation/KeychainWrapper.h"
#include "Messaging/NotificationController.h"
#include "RestV2/RestApiVersion2.h"
#include "Session/ConfigurationFixtures.h"
#include "Session/Global.h"
#include "Support/TestProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include <poll.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace BenchSupport;
using namespace std::chrono_literals;

namespace {

// The peer does in one thread what the application may spread over more.
constexpr double kAimOnOneProcessor = 1.4;
constexpr double kAimOnMore = 1.25;
constexpr auto kDeadline = 60s;
// How often a wait for the server looks whether the program it waits for has ended.
constexpr auto kExitCheck = 50ms;
const QString kLink = QStringLiteral("cvl:dms=%1&&lib=LIB&&num=1234&&ver=2&&verb=Corvane.cvCommands.WFileCheckoutCmd");

QString marksFile()
{
    return CorvaneTest::currentHome().root() + "/timing-marks.txt";
}

// The environment of a program as it runs for the user: not under unit
// tests, with no other program of the suite to start, offscreen without a
// display; its road's moments marked.
QProcessEnvironment userEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString programs = CorvaneTest::currentHome().root() + "/no-programs";
    QDir().mkpath(programs);
    environment.insert("CORVANE_APP_DIR", programs);
    environment.remove("UnitTest");
    environment.insert("CORVANE_TIMING_MARKS", marksFile());
    if (!environment.contains("DISPLAY"))
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    return environment;
}

// What a timed start needs, found before any clock runs.
struct Programs {
    QString bare;
    QString sameWork;
    QString integration;
    QProcessEnvironment environment;
};

std::optional<Programs> findPrograms()
{
    Programs programs{CorvaneTest::builtProgram("corvane-bare-widgets-start"),
                      CorvaneTest::builtProgram("corvane-same-work-start"),
                      CorvaneTest::builtProgram("corvane-integration"), userEnvironment()};
    if (programs.bare.isEmpty() || programs.sameWork.isEmpty() || programs.integration.isEmpty()) {
        say("bench: a program of the start benchmark is not built");
        return std::nullopt;
    }
    return programs;
}

void end(QProcess& process)
{
    process.kill();
    process.waitForFinished(10000);
}

bool fileHoldsBytes(const QString& file)
{
    struct stat status {};
    return ::stat(QFile::encodeName(file).constData(), &status) == 0 && status.st_size > 0;
}

// A wait for the server's first entry in its request log, woken by the kernel
// when the server writes it rather than by looking again and again, which
// would take the processor from the program being timed.
class FirstRequestWait {
public:
    explicit FirstRequestWait(const QString& logFile)
        : m_logFile(logFile)
        , m_events(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_events >= 0 && ::inotify_add_watch(m_events, QFile::encodeName(logFile).constData(), IN_MODIFY) < 0) {
            ::close(m_events);
            m_events = -1;
        }
    }
    ~FirstRequestWait()
    {
        if (m_events >= 0)
            ::close(m_events);
    }
    FirstRequestWait(const FirstRequestWait&) = delete;
    FirstRequestWait& operator=(const FirstRequestWait&) = delete;

    bool isWatching() const { return m_events >= 0; }

    // True once the log holds an entry; false when `process` ended or the deadline passed first.
    bool wait(QProcess& process, Clock::time_point start)
    {
        while (!fileHoldsBytes(m_logFile)) {
            if (secondsSince(start) > double(kDeadline.count()) || process.waitForFinished(0))
                return fileHoldsBytes(m_logFile);
            pollfd events{m_events, POLLIN, 0};
            if (::poll(&events, 1, int(std::chrono::milliseconds(kExitCheck).count())) > 0)
                drain();
        }
        return true;
    }

private:
    void drain()
    {
        alignas(inotify_event) char buffer[4096];
        while (::read(m_events, buffer, sizeof buffer) > 0) {
        }
    }

    QString m_logFile;
    int m_events;
};

QString describe(const QJsonObject& request)
{
    return request.value("method").toString() + ' ' + request.value("path").toString();
}

struct ServedRun {
    double seconds = 0;
    Clock::time_point start;
    QJsonObject firstRequest;
};

// Seconds from the program's start to its first request in the server's log.
std::optional<ServedRun> startToFirstRequest(const CorvaneTest::TestServerFixture& server,
                                             const QProcessEnvironment& environment, const QString& program,
                                             const QStringList& arguments)
{
    server.control("DELETE", "/_test/requests");
    QFile::remove(marksFile());
    FirstRequestWait request(server.requestLogFile());
    if (!request.isWatching()) {
        say("bench: cannot watch the server's request log");
        return std::nullopt;
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const Clock::time_point start = Clock::now();
    process.start(program, arguments);
    const bool requested = request.wait(process, start);
    const double seconds = secondsSince(start);
    end(process);
    const QJsonArray requests = server.requestLog();
    if (!requested || requests.isEmpty()) {
        say("bench: " + QFileInfo(program).fileName() + " sent no request: " + server.problems());
        return std::nullopt;
    }
    return ServedRun{seconds, start, requests.first().toObject()};
}

// Seconds from the bare program's start to its word from the first turn of its event loop.
std::optional<double> bareStart(const Programs& programs)
{
    QProcess process;
    process.setProcessEnvironment(programs.environment);
    process.setStandardErrorFile(QProcess::nullDevice());
    const Clock::time_point start = Clock::now();
    process.start(programs.bare, {});
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(int(std::chrono::milliseconds(kDeadline).count())))
            break;
    }
    const double seconds = secondsSince(start);
    const bool turned = process.readLine().trimmed() == "turn";
    end(process);
    if (!turned)
        say("bench: the bare program did not reach its event loop");
    return turned ? std::optional(seconds) : std::nullopt;
}

std::optional<double> since(Clock::time_point start, const std::optional<Clock::time_point>& moment)
{
    return moment ? std::optional(std::chrono::duration<double>(*moment - start).count()) : std::nullopt;
}

// The road from the start to the request in phases, each from one marked
// moment to the next, and what the reads of the configuration, the keychain
// and the store took of them.
void addPhases(PhaseTable& phases, const ServedRun& run)
{
    const MarksFile marks = MarksFile::read(marksFile());
    phases.add(QStringLiteral("process and libraries, to main()"), since(run.start, marks.first("program")));
    phases.add(QStringLiteral("the program's own set-up (its delegate, the HTTP session)"),
               marks.between("program", "main"));
    phases.add(QStringLiteral("application object"), marks.between("main", "application"));
    phases.add(QStringLiteral("framework start-up and launch"), marks.between("application", "launched"));
    phases.add(QStringLiteral("from the launch to the discovery request"), marks.between("launched", "discovery.begin"));
    phases.add(QStringLiteral("  the configuration's first read"), marks.span("configuration"));
    const std::optional<MarksFile::Spans> keychain = marks.spans("keychain");
    phases.add(QStringLiteral("  the keychain's first read of the credentials"), marks.span("keychain"));
    phases.add(QStringLiteral("  the keychain's reads of the credentials, all %1").arg(keychain ? keychain->count : 0),
               keychain ? std::optional(keychain->seconds) : std::nullopt);
    phases.add(QStringLiteral("  the store's set-up"), marks.span("store"));
}

// The session signed in as JDOE with a token the server issued, as a sign-in
// leaves it for the other programs, and no earlier copy of the document.
bool signIn(CorvaneTest::TestServerFixture& server)
{
    if (!server.isRunning()) {
        say("bench: the test server did not start: " + server.problems());
        return false;
    }
    qputenv("SSL_CERT_FILE", server.caFile().toUtf8());
    ConfigurationFixtures::writeUser({{"ServerURL", server.serverName()}});
    NotificationController::installPorts();
    Global::setServerURL(server.serverName());
    RestApiVersion2::install();
    const QString token = server.issueToken(QStringLiteral("JDOE"));
    Global::setUserID(QStringLiteral("JDOE"));
    Global::setSAMLToken(token);
    Global::handOverSession();
    return !token.isEmpty();
}

int processorsToRunOn()
{
    cpu_set_t processors;
    CPU_ZERO(&processors);
    return ::sched_getaffinity(0, sizeof processors, &processors) == 0 ? CPU_COUNT(&processors) : 1;
}

struct Medians {
    std::vector<double> integration;
    std::vector<double> sameWork;
    std::vector<double> bare;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const bool small = application.arguments().contains(QStringLiteral("--small"));
    const int runs = small ? 3 : 20;
    // The home, the system root and UnitTest of a test, so nothing real is touched.
    CorvaneTest::currentHome();
    CorvaneTest::TestServerFixture server;
    if (!signIn(server))
        return 2;
    // After the sign-in, whose authority the environment names.
    const std::optional<Programs> programs = findPrograms();
    if (!programs)
        return 2;
    const QStringList link{kLink.arg(server.serverName())};
    const auto integrationStart = [&] {
        return startToFirstRequest(server, programs->environment, programs->integration, link);
    };

    // One start of each first, so that none pays alone for the cold caches;
    // the application's first request is the one the peer sends.
    const std::optional<ServedRun> first = integrationStart();
    if (!first || !bareStart(*programs))
        return 2;
    const QString firstRequest = describe(first->firstRequest);
    const QStringList sameWorkArguments{server.baseUrl() + first->firstRequest.value("target").toString(),
                                        KeychainWrapper().serviceName,
                                        NotificationController::keychainItemKeySessionID,
                                        NotificationController::keychainItemKeyPassword,
                                        NotificationController::keychainItemKeySessionID,
                                        NotificationController::keychainItemKeyRefreshToken};
    const auto sameWorkStart = [&] {
        return startToFirstRequest(server, programs->environment, programs->sameWork, sameWorkArguments);
    };
    std::optional<ServedRun> peerRun = sameWorkStart();
    if (!peerRun || describe(peerRun->firstRequest) != firstRequest) {
        say("bench: the same-work peer did not send " + firstRequest);
        return 2;
    }

    Medians times;
    PhaseTable phases;
    std::vector<std::function<bool()>> legs{
        [&] {
            const std::optional<ServedRun> run = integrationStart();
            if (run) {
                times.integration.push_back(run->seconds);
                addPhases(phases, *run);
            }
            return run.has_value();
        },
        [&] {
            const std::optional<ServedRun> run = sameWorkStart();
            if (run)
                times.sameWork.push_back(run->seconds);
            return run.has_value();
        },
        [&] {
            const std::optional<double> seconds = bareStart(*programs);
            if (seconds)
                times.bare.push_back(*seconds);
            return seconds.has_value();
        },
    };
    // Each takes every place in the order in turn, so that none always runs on the caches another warmed.
    for (int run = 0; run < runs; ++run) {
        for (const std::function<bool()>& leg : legs) {
            if (!leg())
                return 2;
        }
        std::rotate(legs.begin(), legs.begin() + 1, legs.end());
    }
    const double integration = median(times.integration);
    const double sameWork = median(times.sameWork);
    const double bare = median(times.bare);
    const double ratio = integration / sameWork;
    const int processors = processorsToRunOn();
    const double aim = processors == 1 ? kAimOnOneProcessor : kAimOnMore;
    say(QStringLiteral("the integration application's start with a link, signed in, to its first request (%1); "
                       "medians of %2 runs on %3 processors")
            .arg(firstRequest)
            .arg(runs)
            .arg(processors));
    say(QStringLiteral("start: %1 ms, same-work peer %2 ms, ratio %3; bare Qt %4 ms, ratio %5")
            .arg(integration * 1e3, 0, 'f', 1)
            .arg(sameWork * 1e3, 0, 'f', 1)
            .arg(ratio, 0, 'f', 2)
            .arg(bare * 1e3, 0, 'f', 1)
            .arg(integration / bare, 0, 'f', 2));
    phases.print(QStringLiteral("where the integration application's time goes:"));
    if (small)
        return 0;
    const bool met = ratio <= aim;
    say(QStringLiteral("aim %1 (at most %2x the same-work peer on %3 processors)")
            .arg(met ? QStringLiteral("met") : QStringLiteral("NOT met"))
            .arg(aim, 0, 'f', 2)
            .arg(processors));
    return met ? 0 : 1;
}
