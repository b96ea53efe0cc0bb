// How long the integration application, started with a cvl: link and signed
// in, takes from its start to the first request the test server receives,
// against a bare Qt Widgets program of the same build from its start to its
// first turn of the event loop: the median of each over runs that alternate
// between them, in one run. Prints both medians and their ratio, and where the
// integration application's time goes: the phases between the moments it
// marks on its road (Platform/TimingMarks.h), each a median over the runs.
//   corvane-bench-start            20 runs each; fails above the aim
//   corvane-bench-start --small    3 runs each, without the aim (CI keeps it working)

#include "BenchSupport.h"
#include "TestServerFixture.h"

#include "Messaging/NotificationController.h"
#include "RestV2/RestApiVersion2.h"
#include "Session/ConfigurationFixtures.h"
#include "Session/Global.h"
#include "Support/TestProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <optional>
#include <vector>

using namespace BenchSupport;
using namespace std::chrono_literals;

namespace {

constexpr double kAim = 1.5;
constexpr auto kDeadline = 60s;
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

void startProgram(QProcess& process, const QString& program, const QStringList& arguments)
{
    process.setProcessEnvironment(userEnvironment());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
}

void end(QProcess& process)
{
    process.kill();
    process.waitForFinished(10000);
}

// Seconds from the bare program's start to its word from the first turn of its event loop.
std::optional<double> bareStart()
{
    QProcess process;
    const Clock::time_point start = Clock::now();
    startProgram(process, CorvaneTest::builtProgram("corvane-bare-widgets-start"), {});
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

struct IntegrationRun {
    double seconds = 0;
    MarksFile marks;
    Clock::time_point start;
};

// Seconds from the integration application's start to the first request in the server's log.
std::optional<IntegrationRun> integrationStart(const CorvaneTest::TestServerFixture& server, QString* firstRequest)
{
    server.control("DELETE", "/_test/requests");
    QFile::remove(marksFile());
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    const Clock::time_point start = Clock::now();
    startProgram(process, CorvaneTest::builtProgram("corvane-integration"), {kLink.arg(server.serverName())});
    QJsonArray requests;
    while ((requests = server.requestLog()).isEmpty() && secondsSince(start) < double(kDeadline.count()) &&
           process.state() != QProcess::NotRunning)
        QThread::usleep(200);
    const double seconds = secondsSince(start);
    end(process);
    if (requests.isEmpty()) {
        say("bench: the integration application sent no request: " + server.problems());
        return std::nullopt;
    }
    const QJsonObject first = requests.first().toObject();
    *firstRequest = first.value("method").toString() + ' ' + first.value("path").toString();
    return IntegrationRun{seconds, MarksFile::read(marksFile()), start};
}

std::optional<double> since(Clock::time_point start, const std::optional<Clock::time_point>& moment)
{
    return moment ? std::optional(std::chrono::duration<double>(*moment - start).count()) : std::nullopt;
}

// The road from the start to the request in phases, each from one marked
// moment to the next, and what the reads of the configuration, the keychain
// and the store took of them.
void addPhases(PhaseTable& phases, const IntegrationRun& run)
{
    const MarksFile& marks = run.marks;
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

    // One start of each first, so that neither pays alone for the cold caches.
    QString firstRequest;
    if (!bareStart() || !integrationStart(server, &firstRequest))
        return 2;
    std::vector<double> bare;
    std::vector<double> integration;
    PhaseTable phases;
    for (int run = 0; run < runs; ++run) {
        const std::optional<double> peer = bareStart();
        const std::optional<IntegrationRun> program = integrationStart(server, &firstRequest);
        if (!peer || !program)
            return 2;
        bare.push_back(*peer);
        integration.push_back(program->seconds);
        addPhases(phases, *program);
    }
    const double bareMedian = median(bare);
    const double integrationMedian = median(integration);
    const double ratio = integrationMedian / bareMedian;
    say(QStringLiteral("start of the integration application with a link, signed in, to its first request (%1): "
                       "%2 ms; bare Qt Widgets program to its first event-loop turn: %3 ms (medians of %4 runs); "
                       "ratio %5 (aim at most %6)")
            .arg(firstRequest)
            .arg(integrationMedian * 1e3, 0, 'f', 1)
            .arg(bareMedian * 1e3, 0, 'f', 1)
            .arg(runs)
            .arg(ratio, 0, 'f', 2)
            .arg(kAim, 0, 'f', 1));
    phases.print(QStringLiteral("where the integration application's time goes:"));
    if (small)
        return 0;
    const bool met = ratio <= kAim;
    say(met ? QStringLiteral("aim met") : QStringLiteral("aim NOT met"));
    return met ? 0 : 1;
}
