#include "IntegrationProgram.h"
#include "../Commands/LinkCommandsFixture.h"

#include "Engine/EngineOpenFixture.h"
#include "Foundation/Constants.h"
#include "Engine/PersistentController.h"
#include "Platform/FileLock.h"
#include "Platform/Folders.h"
#include "Platform/PrivateFolder.h"
#include "Platform/PropertyList.h"
#include "Session/ConfigurationFixtures.h"
#include "Support/DescriptorRecorder.h"
#include "Support/FakeNotificationService.h"
#include "Support/TestProcess.h"
#include "Support/WindowKeys.h"
#include "Support/WebViewTrust.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>

#include <optional>

#include <fcntl.h>
#include <unistd.h>

using namespace LinkCommandsFixture;
using IntegrationProgram::ProgramRun;
using namespace std::chrono_literals;

namespace {

using EngineOpenFixture::kDocument;
using EngineOpenFixture::kStoredName;
// The program sets no display name, so its alerts (and its splash) carry the executable's.
const QString kAlertTitle = QStringLiteral("^corvane-integration$");

// The built program, signed in as JDOE against the test server, with its whole
// log kept, a stand-in editor as the default application, the desktop's
// notification service played by this process, and a picture of its splash.
class IntegrationAppLinkRun : public LinkCommandsTest {
protected:
    void SetUp() override
    {
        LinkCommandsTest::SetUp();
        configure({});
        ASSERT_TRUE(EngineOpenFixture::installRecordingEditor());
        PersistentController::deleteRecord(kDocument);
        program = std::make_unique<ProgramRun>();
        ASSERT_TRUE(program->watcherListens);
        QFile::remove(picture());
        program->environment.insert("CORVANE_SPLASH_PICTURE", picture());
        serveNotifications();
        server.control("DELETE", "/_test/requests");
    }

    void TearDown() override
    {
        QDBusConnection::sessionBus().unregisterService("org.freedesktop.Notifications");
        QDBusConnection::sessionBus().unregisterObject("/org/freedesktop/Notifications");
        LinkCommandsTest::TearDown();
    }

    // The user's settings: every log line kept, and `more`.
    static void configure(QVariantMap more)
    {
        more.insert("Enable Logging", true);
        more.insert("Log Level", "3");
        ConfigurationFixtures::writeUser(more);
    }

    void serveNotifications()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        ASSERT_TRUE(bus.registerObject("/org/freedesktop/Notifications", &notificationServer,
                                       QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus.registerService("org.freedesktop.Notifications"));
    }

    QString link() const
    {
        return "cvl:dms=" + server.serverName() +
               "&&lib=LIB&&num=1234&&ver=2&&verb=Corvane.cvCommands.WFileCheckoutCmd";
    }

    QString linkFile(const QString& library = "LIB") const
    {
        const QString moniker = "!kztdms:0:!session:" + server.serverName() + ":!database:" + library +
                                ":!document:1234,2:";
        const QString path = home() + "/Report.dlk";
        ConfigurationFixtures::writeBytes(path, (server.serverName() + "\r\n" + moniker + "\r\n").toUtf8());
        return path;
    }

    // A kept picture of the splash, in the folder of the test executable.
    static QString picture()
    {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        QString name = QString::fromLatin1(test->test_suite_name()) + "-" + QString::fromLatin1(test->name());
        name.replace(QRegularExpression("[^A-Za-z0-9-]"), "-");
        return QCoreApplication::applicationDirPath() + "/" + name + ".png";
    }

    // What the program logged.
    static QString log()
    {
        QFile file(Folders::userLogs() + "/Corvane/Corvane Application Integration-0.log");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The two texts the splash showed, from its own log line (which escapes the quotes).
    static std::optional<std::pair<QString, QString>> splashTexts()
    {
        const QRegularExpressionMatch match =
            QRegularExpression(R"(Splash shows \\?"(.*?)\\?" and \\?"(.*?)\\?")").match(log());
        if (!match.hasMatch())
            return std::nullopt;
        return std::pair(match.captured(1), match.captured(2));
    }

    QStringList fetches() const { return documentRequests().filter(QRegularExpression("/(download|checkout)$")); }

    QList<QJsonObject> notificationsShown() const { return CorvaneTest::recordedNotifications(notificationRecord); }

    // The notices that a sign-in failed.
    QList<QJsonObject> refusalsShown() const
    {
        QList<QJsonObject> refusals;
        for (const QJsonObject& shown : notificationsShown())
            if ((shown.value("summary").toString() + shown.value("body").toString()).contains(Constants::LoginFailed()))
                refusals << shown;
        return refusals;
    }

    // The notices as recorded, one line each with its sender, for a reader of a failure.
    static std::string noticesText(const QList<QJsonObject>& notices)
    {
        std::string text;
        for (const QJsonObject& notice : notices)
            text += QJsonDocument(notice).toJson(QJsonDocument::Compact).toStdString() + "\n";
        return text;
    }

    std::unique_ptr<ProgramRun> program;
    const QString notificationRecord = CorvaneTest::currentHome().root() + "/notifications.jsonl";
    CorvaneTest::FakeNotificationServer notificationServer{notificationRecord};
};

struct LaunchCase {
    const char* name;
    // The launch argument, from the link and the link file.
    std::function<QString(const QString& link, const QString& linkFile)> argument;
    std::pair<QString, QString> splash;
    // Whether the action has the watcher open the document, after checking it out.
    bool opens;
};

void PrintTo(const LaunchCase& row, std::ostream* out)
{
    *out << row.name;
}

class IntegrationAppLinkLaunch : public IntegrationAppLinkRun, public testing::WithParamInterface<LaunchCase> {};

TEST_P(IntegrationAppLinkLaunch, ChecksTheDocumentOutAndLeavesNothingBehind)
{
    const LaunchCase& c = GetParam();

    EXPECT_EQ(program->run({c.argument(link(), linkFile())}), 0);

    EXPECT_EQ(serverState("LIB!1234").value("checked_out_by").toString(), "JDOE");
    EXPECT_EQ(contentOf(checkoutFolder() + kStoredName), std::optional(serverContent("LIB!1234", 2)));
    EXPECT_TRUE(QFileInfo::exists(checkoutFolder() + ".Report (1234.v2).prf"));
    EXPECT_TRUE(PersistentController::isDocumentIDExistsInCache(kDocument));
    EXPECT_EQ(program->noticesOfProcess().size(), 1) << program->notices.join("\n").toStdString();
    EXPECT_EQ(splashTexts(), std::optional(c.splash)) << log().toStdString();
    EXPECT_TRUE(QFileInfo::exists(picture()));
    // Opening is the watcher's: it gets the file, and no editor is started here.
    EXPECT_EQ(program->openNotices(), c.opens ? QStringList{checkoutFolder() + kStoredName} : QStringList())
        << program->notices.join("\n").toStdString();
    EXPECT_FALSE(contentOf(EngineOpenFixture::recordingEditorLog()).has_value());
    program->expectNothingLeft();
}

const std::pair<QString, QString> kCheckingOut{"Checking out a document...", "Report.docx"};
// A link file's document is known only once the file is read, after the splash is up.
const std::pair<QString, QString> kOpening{"Opening document...", ""};

INSTANTIATE_TEST_SUITE_P(
    IntegrationAppLinkRun, IntegrationAppLinkLaunch,
    testing::Values(LaunchCase{"Link", [](const QString& link, const QString&) { return link; }, kCheckingOut, false},
                    LaunchCase{"LinkFilePath", [](const QString&, const QString& file) { return file; }, kOpening,
                               true},
                    LaunchCase{"LinkFileUrl",
                               [](const QString&, const QString& file) { return "file://" + file; }, kOpening, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A run ended during its check-out's download left that download's temporary and the check-out held at the
// server, with no copy and no row. The next run ends that check-out, so the click checks the document out as
// the first one would have; hidden files of a live download and of an upload stay.
TEST_F(IntegrationAppLinkRun, ACheckOutLeftByARunEndedDuringItsDownloadGivesWayToTheNextClick)
{
    const QString prefix = checkoutFolder() + ".corvCopy_";
    const QString ended = prefix + "part-" + QString::number(CorvaneTest::idOfNoProcess()) + "-checkout=" + kDocument + "-Ab12Cd";
    const QString live = prefix + "part-" + QString::number(QCoreApplication::applicationPid()) + "-download-Ef34Gh";
    const QString upload = prefix + kStoredName;
    QDir().mkpath(checkoutFolder());
    for (const QString& path : {ended, live, upload})
        ConfigurationFixtures::writeBytes(path, "part of a document");
    server.control("POST", "/_test/documents/LIB!1234", {{"checked_out_by", "JDOE"}});

    EXPECT_EQ(program->run({link()}), 0);

    EXPECT_FALSE(QFileInfo::exists(ended));
    EXPECT_TRUE(QFileInfo::exists(live));
    EXPECT_TRUE(QFileInfo::exists(upload));
    EXPECT_EQ(serverState("LIB!1234").value("checked_out_by").toString(), "JDOE");
    EXPECT_EQ(contentOf(checkoutFolder() + kStoredName), std::optional(serverContent("LIB!1234", 2)));
    EXPECT_TRUE(PersistentController::isDocumentIDExistsInCache(kDocument));
    EXPECT_EQ(documentRequests().filter(QRegularExpression("/lock$")).size(), 1)
        << documentRequests().join("\n").toStdString();
}

// A session whose token the server refuses, with the sign-in window that
// starts the browser: the program has to sign in again.
class IntegrationAppLinkSignIn : public IntegrationAppLinkRun {
protected:
    void SetUp() override
    {
        IntegrationAppLinkRun::SetUp();
        configure({{"Enable Chrome Browser Authentication", true}});
        Global::setSAMLToken("refused-token");
        Global::handOverSession();
        server.control("DELETE", "/_test/requests");
    }

    // Whether the program shows its sign-in window within 30 s.
    bool signInShown() const { return !program->windows(kSignInTitle, 1).isEmpty(); }

    static inline const QString kSignInTitle = QStringLiteral("^Sign In");
};

TEST_F(IntegrationAppLinkSignIn, AClosedSignInWindowEndsTheProgramBeforeAnyDocumentRequest)
{
    auto process = program->start({link()});
    // Escape closes the window, which answers -1000.
    EXPECT_TRUE(program->pressOn(kSignInTitle, "Escape")) << log().toStdString();

    EXPECT_EQ(program->finish(*process), 0);
    EXPECT_TRUE(log().contains("***Login failed or User cancelled it.Terminating cvAI")) << log().toStdString();
    EXPECT_TRUE(documentRequests().isEmpty()) << documentRequests().join(", ").toStdString();
    EXPECT_FALSE(splashTexts().has_value());
    EXPECT_TRUE(serverState("LIB!1234").value("checked_out_by").toString().isEmpty());
    program->expectNothingLeft();
}

TEST_F(IntegrationAppLinkSignIn, TerminatedWhileWaitingInTheSignInItLeavesNothingBehind)
{
    auto process = program->start({link()});
    ASSERT_TRUE(signInShown());
    ASSERT_TRUE(process->running());

    process->terminate();

    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process->exitCode(), 0);
    EXPECT_TRUE(documentRequests().isEmpty()) << documentRequests().join(", ").toStdString();
    program->expectNothingLeft();
}

// A first start, as the install leaves the user: the administrator's
// configuration names the server, the user has no configuration file yet and
// the defaults hold no server and no session. The embedded sign-in window
// trusts the server and is approved at once by its authorization page.
class IntegrationAppSignedOut : public IntegrationAppLinkRun {
protected:
    void SetUp() override
    {
        IntegrationAppLinkRun::SetUp();
        ASSERT_EQ(CorvaneTest::trustInWebViews(server.caFile()), QString());
        QFile::remove(ConfigurationFixtures::userFile());
        ConfigurationFixtures::writeAdministrators(
            {{"ServerURL", server.serverName()}, {"Enable Logging", true}, {"Log Level", "3"}});
        UserDefaults(NotificationController::credentialsSuiteName).removeObject(NotificationController::credentialsKey);
        ASSERT_TRUE(NotificationController::removeUserCredentialsFromKeyChain());
        // The agent counts as running, so the sign-in window does not wait for one to start.
        ASSERT_TRUE(RunningPrograms::registerCurrentProcess("com.corvane.vellagent", "Corvane Agent"));
        server.control("DELETE", "/_test/requests");
    }

    void TearDown() override
    {
        RunningPrograms::unregisterCurrentProcess();
        IntegrationAppLinkRun::TearDown();
    }
};

class IntegrationAppFirstStart : public IntegrationAppSignedOut, public testing::WithParamInterface<LaunchCase> {};

TEST_P(IntegrationAppFirstStart, SignsInAtTheConfiguredServerAndChecksTheDocumentOut)
{
    const LaunchCase& c = GetParam();

    EXPECT_EQ(program->run({c.argument(link(), linkFile())}), 0);

    const QString address = "https://" + server.serverName() + "/";
    EXPECT_TRUE(log().contains("Server - " + server.serverName() + " LOGIN_URL - " + address)) << log().toStdString();
    EXPECT_FALSE(requestTargets("GET").filter(QRegularExpression("^/auth/oauth2/authorize")).isEmpty())
        << requestTargets().join(", ").toStdString();
    EXPECT_EQ(serverState("LIB!1234").value("checked_out_by").toString(), "JDOE") << log().toStdString();
    EXPECT_EQ(contentOf(checkoutFolder() + kStoredName), std::optional(serverContent("LIB!1234", 2)));
    program->expectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    IntegrationAppLinkRun, IntegrationAppFirstStart,
    testing::Values(LaunchCase{"Link", [](const QString& link, const QString&) { return link; }, kCheckingOut, false},
                    LaunchCase{"LinkFilePath", [](const QString&, const QString& file) { return file; }, kOpening,
                               true}),
    [](const auto& info) { return std::string(info.param.name); });

// The server refuses the sign-in at once, as it does for a user who presses
// Deny: the program ends within seconds instead of waiting out the login
// time-out for a token that cannot come, with the refusal told once and no
// second window, however the server writes its refusal.
struct RefusedSignIn {
    const char* name;
    QJsonObject switches;
    QString told;
};

void PrintTo(const RefusedSignIn& row, std::ostream* out)
{
    *out << row.name;
}

class IntegrationAppRefusedSignIn : public IntegrationAppSignedOut, public testing::WithParamInterface<RefusedSignIn> {};

TEST_P(IntegrationAppRefusedSignIn, EndsAtOnceWithTheRefusalTold)
{
    QJsonObject switches = GetParam().switches;
    switches.insert("authorize_mode", "deny");
    ASSERT_TRUE(server.setSwitches(switches));

    EXPECT_EQ(program->run({link()}), 0) << log().toStdString();

    const QList<QJsonObject> refusals = refusalsShown();
    ASSERT_EQ(refusals.size(), 1) << noticesText(notificationsShown());
    EXPECT_TRUE(refusals[0].value("body").toString().contains(GetParam().told)) << noticesText(refusals);
    EXPECT_EQ(log().count("\"Begin viewDidLoad\""), 1) << log().toStdString();
    EXPECT_FALSE(log().contains("Login successful"));
    EXPECT_TRUE(requestTargets("POST").filter(QRegularExpression("^/auth/oauth2/token")).isEmpty());
    EXPECT_TRUE(fetches().isEmpty());
    EXPECT_TRUE(serverState("LIB!1234").value("checked_out_by").toString().isEmpty());
    program->expectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    IntegrationAppLinkRun, IntegrationAppRefusedSignIn,
    testing::Values(RefusedSignIn{"DescriptionAsFormData", {{"redirect_encoding", "form"}}, "The user denied access"},
                    RefusedSignIn{"WithoutDescription", {{"error_descriptions", "omitted"}}, "access_denied"}),
    [](const auto& info) { return std::string(info.param.name); });

// Browser sign-in on, its callback a loopback address of a free port that the
// program serves while it waits, and the stand-in browser as the user's.
class IntegrationAppBrowserSignIn : public IntegrationAppSignedOut {
protected:
    void SetUp() override
    {
        IntegrationAppSignedOut::SetUp();
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        const QString callback = QStringLiteral("http://127.0.0.1:%1/callback").arg(probe.serverPort());
        probe.close();
        // As an administrator configures it; the first start takes it into the user's copy.
        ConfigurationFixtures::writeAdministrators({{"ServerURL", server.serverName()},
                                                    {"Enable Logging", true},
                                                    {"Log Level", "3"},
                                                    {"Enable Chrome Browser Authentication", true},
                                                    {"Chrome Browser Authentication Callback", callback}});
        program->environment.insert("CORVANE_BROWSER", CorvaneTest::builtProgram("corvane-test-browser"));
    }
};

// What the server answers the browser's sign-in with, and what the user is told of it.
struct BrowserRefusal {
    const char* name;
    QJsonObject switches;
    std::optional<QJsonObject> tokenFault;
    QString told;
};

void PrintTo(const BrowserRefusal& row, std::ostream* out)
{
    *out << row.name;
}

class IntegrationAppBrowserRefusal : public IntegrationAppBrowserSignIn,
                                     public testing::WithParamInterface<BrowserRefusal> {};

// The browser's sign-in is refused (the user pressed Deny, or the server
// would not exchange the code): the program learns it at once and ends, the
// refusal told once and no alert that it cannot connect, which would not be
// true and would keep the program waiting for the user.
TEST_P(IntegrationAppBrowserRefusal, EndsAtOnceWithTheRefusalToldAndNoConnectionAlert)
{
    ASSERT_TRUE(server.setSwitches(GetParam().switches));
    if (GetParam().tokenFault) {
        ASSERT_TRUE(server.addFault(*GetParam().tokenFault));
    }
    auto process = program->start({link()});
    ASSERT_TRUE(program->pressOn("^Sign In", "Return")) << log().toStdString();
    QElapsedTimer refusal;
    refusal.start();

    EXPECT_EQ(program->finish(*process), 0) << "an alert keeps the program: " << log().toStdString();
    EXPECT_LT(refusal.elapsed(), 20000) << "the wait ends when the refusal comes back";
    const QList<QJsonObject> refusals = refusalsShown();
    ASSERT_EQ(refusals.size(), 1) << noticesText(notificationsShown());
    EXPECT_TRUE(refusals[0].value("body").toString().contains(GetParam().told)) << noticesText(refusals);
    EXPECT_TRUE(log().contains("Listening for the return of the browser at ")) << log().toStdString();
    EXPECT_EQ(log().count("\"Begin viewDidLoad\""), 1) << "one sign-in window";
    EXPECT_TRUE(fetches().isEmpty());
    EXPECT_TRUE(serverState("LIB!1234").value("checked_out_by").toString().isEmpty());
    program->expectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    IntegrationAppLinkRun, IntegrationAppBrowserRefusal,
    testing::Values(BrowserRefusal{"Denied", {{"authorize_mode", "deny"}}, std::nullopt, "The user denied access"},
                    BrowserRefusal{"CodeNotExchanged",
                                   {},
                                   QJsonObject{{"method", "POST"}, {"path", "^/auth/oauth2/token$"}, {"status", 400},
                                               {"body", R"({"error":"invalid_grant"})"}, {"times", 1}},
                                   "invalid_grant"}),
    [](const auto& info) { return std::string(info.param.name); });

// Beside its log a program writes nothing on standard output, which is its
// answer to whoever started it (a browser, a script, the journal of a unit),
// and on standard error no line of the web engine's own unless the
// configuration asks for debug lines. A first start through the sign-in
// window, with the administrator's file as it ships, and with every line kept.
struct OutputCase {
    const char* name;
    // In place of the shipped file's "Log Level"; none: as shipped.
    std::optional<QString> logLevel;
    bool engineQuiet;
};

void PrintTo(const OutputCase& row, std::ostream* out)
{
    *out << row.name;
}

class IntegrationAppOutput : public IntegrationAppSignedOut, public testing::WithParamInterface<OutputCase> {
protected:
    static QVariantMap shippedConfiguration()
    {
        const PropertyList::ReadResult shipped = PropertyList::readFile(QStringLiteral(CORVANE_SHIPPED_CONFIGURATION));
        EXPECT_TRUE(shipped.value) << shipped.error.toStdString();
        return shipped.value ? shipped.value->toMap() : QVariantMap();
    }

    // The lines of the web engine and its pages: Qt's categories, the engine's
    // note on its sandbox (run as root), Chromium's own
    // "[pid:tid:date:LEVEL:file(line)]" lines and the pages' console.
    static std::string engineLines(const QByteArray& standardError)
    {
        static const QRegularExpression engine(
            R"(qt\.webengine|WebEngine|Sandboxing|^js:|^\[\d+:\d+:\d+/\d+\.\d+:)");
        QStringList found;
        for (const QString& line : QString::fromUtf8(standardError).split('\n'))
            if (engine.match(line).hasMatch())
                found << line;
        return found.join('\n').toStdString();
    }
};

TEST_P(IntegrationAppOutput, AnOpenWritesNothingOnStandardOutputAndNoLineOfTheWebEngine)
{
    const OutputCase& c = GetParam();
    QVariantMap administrators = shippedConfiguration();
    administrators.insert("ServerURL", server.serverName());
    if (c.logLevel)
        administrators.insert("Log Level", *c.logLevel);
    QFile::remove(ConfigurationFixtures::userFile());
    ConfigurationFixtures::writeAdministrators(administrators);

    auto process = program->start({link()});
    EXPECT_EQ(program->finish(*process), 0);

    EXPECT_EQ(serverState("LIB!1234").value("checked_out_by").toString(), "JDOE") << log().toStdString();
    EXPECT_EQ(process->standardOutput().toStdString(), "");
    if (c.engineQuiet) {
        EXPECT_EQ(engineLines(process->standardError()), "") << process->standardError().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(IntegrationAppLinkRun, IntegrationAppOutput,
                         testing::Values(OutputCase{"AsShipped", std::nullopt, true},
                                         OutputCase{"EveryLineKept", QStringLiteral("3"), false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IntegrationAppLinkRun, ABlockedExtensionIsRefusedWithAnAlertBeforeAnyDownload)
{
    configure({{"Ignore Extensions", QVariantList{"docx"}}});

    auto process = program->start({link()});
    EXPECT_TRUE(program->pressOn(kAlertTitle, "Return")) << log().toStdString();

    EXPECT_EQ(program->finish(*process), 0);
    EXPECT_TRUE(log().contains("**Warning - file extension appears under blacklisted ones. Terminating cvAI"))
        << log().toStdString();
    EXPECT_TRUE(fetches().isEmpty()) << fetches().join(", ").toStdString();
    EXPECT_FALSE(splashTexts().has_value());
    EXPECT_FALSE(QFileInfo::exists(checkoutFolder() + kStoredName));
    program->expectNothingLeft();
}

TEST_F(IntegrationAppLinkRun, ALinkFileOfAnUnknownLibraryIsReportedAndOpensNothing)
{
    auto process = program->start({linkFile("NOPE")});
    // The alert that the document could not be found, over the splash.
    EXPECT_TRUE(program->pressOn(kAlertTitle, "Return", 2)) << log().toStdString();

    EXPECT_EQ(program->finish(*process), 0);
    EXPECT_TRUE(fetches().isEmpty()) << fetches().join(", ").toStdString();
    EXPECT_TRUE(notificationsShown().isEmpty());
    EXPECT_FALSE(contentOf(EngineOpenFixture::recordingEditorLog()).has_value());
    program->expectNothingLeft();
}

// The watcher that the program starts when none runs lives on after it: it
// must hold neither the program's standard streams nor a descriptor that the
// program was given by whoever started it.
TEST_F(IntegrationAppLinkRun, AWatcherItStartsHoldsNoneOfItsDescriptors)
{
    program->watcher.stopListening();
    const CorvaneTest::DescriptorRecorder watcher(program->environment.value("CORVANE_APP_DIR") + "/corvane-watcher");
    const QString marker = CorvaneTest::currentHome().root() + "/given-to-the-program";
    // Without close-on-exec: the program inherits it.
    const int given = ::open(QFile::encodeName(marker).constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(given, 0);

    EXPECT_EQ(program->run({link()}), 0);
    ::close(given);
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return watcher.wasStarted(); }, 10s)) << log().toStdString();
    const std::map<int, std::string> expected{{0, "/dev/null"}, {1, "/dev/null"}, {2, "/dev/null"}};
    EXPECT_EQ(watcher.descriptors(), expected);
}

// A server whose certificate this computer does not trust: the user is told
// once that no API version could be negotiated, and the sign-in window says
// why instead of showing an empty page.
TEST_F(IntegrationAppLinkRun, AnUntrustedServerIsToldOnceAndShownInTheSignInWindow)
{
    program->environment.remove("SSL_CERT_FILE");
    // The agent counts as running, so the window does not wait for one to start.
    ASSERT_TRUE(RunningPrograms::registerCurrentProcess("com.corvane.vellagent", "Corvane Agent"));
    auto process = program->start({link()});
    EXPECT_TRUE(program->pressOn("^Sign In", "Escape")) << log().toStdString();

    EXPECT_EQ(program->finish(*process), 0);
    RunningPrograms::unregisterCurrentProcess();
    QStringList negotiations;
    for (const QJsonObject& shown : notificationsShown())
        if ((shown.value("summary").toString() + shown.value("body").toString()).contains("Failed to negotiate"))
            negotiations << shown.value("body").toString();
    EXPECT_EQ(negotiations.size(), 1) << log().toStdString();
    EXPECT_TRUE(log().contains("The sign-in page cannot be shown: Failed to negotiate an api version.  " +
                               server.serverName() + ": "))
        << log().toStdString();
    EXPECT_TRUE(fetches().isEmpty());
    program->expectNothingLeft();
}

// Two links that both need a sign-in: while a sign-in window of the program
// is up (here the test plays that window's process: it holds the program's
// sign-in lock), the second waits instead of opening a window on top, and once
// that sign-in has brought a session it goes on without a window of its own.
TEST_F(IntegrationAppSignedOut, ALinkWaitsForTheOpenSignInWindowAndGoesOnWithItsSession)
{
    ASSERT_FALSE(PrivateFolder::ensure().isEmpty());
    auto otherWindow = FileLock::tryToTake(PrivateFolder::path() + "/com.corvane.vellmac2.signin.lock");
    ASSERT_TRUE(otherWindow);
    auto process = program->start({link()});
    ASSERT_TRUE(CorvaneTest::waitUntil(
        [] { return log().contains("Another sign-in window of this program is open; waiting for it to close"); }, 30s))
        << log().toStdString();

    signIn();
    otherWindow.reset();
    EXPECT_EQ(program->finish(*process), 0);
    EXPECT_TRUE(log().contains("Signed in through the other sign-in window")) << log().toStdString();
    EXPECT_FALSE(log().contains("Begin viewDidLoad"));
    EXPECT_TRUE(requestTargets("GET").filter(QRegularExpression("^/auth/oauth2/authorize")).isEmpty());
    EXPECT_EQ(serverState("LIB!1234").value("checked_out_by").toString(), "JDOE") << log().toStdString();
    program->expectNothingLeft();
}

// The processes started from the program folder's entry (by the program itself).
QList<qint64> runsStartedFrom(const QString& entry)
{
    QList<qint64> found;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile stat("/proc/" + pid + "/stat");
        QFile command("/proc/" + pid + "/cmdline");
        const QByteArray state = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
        const QByteArray argument0 = command.open(QIODevice::ReadOnly) ? command.readAll().split('\0').first() : "";
        if (argument0 == QFile::encodeName(entry) && state.mid(state.lastIndexOf(')') + 2, 1) != "Z")
            found << pid.toLongLong();
    }
    return found;
}

// A link that reaches the program while its sign-in window is up is another
// action: it goes to a new process of the program, which waits for that window
// instead of opening one on top, and goes on with the session it brought.
TEST_F(IntegrationAppSignedOut, ALinkArrivingDuringTheSignInWindowGoesOnAfterItInANewProcess)
{
    // The sign-in page comes late, so the window is up when the second link arrives.
    ASSERT_TRUE(server.addFault({{"method", "GET"}, {"path", "^/auth/oauth2/authorize"}, {"delay_ms", 8000},
                                 {"times", 1}}));
    // The program where the programs are looked for, so that it can start itself.
    const QString entry = program->environment.value("CORVANE_APP_DIR") + "/corvane-integration";
    ASSERT_TRUE(QFile::link(CorvaneTest::builtProgram("corvane-integration"), entry));
    auto first = program->start({link()});
    ASSERT_FALSE(program->windows("^Sign In", 1).isEmpty()) << log().toStdString();

    ASSERT_TRUE(UrlChannel::sendToRunningInstance(
        "com.corvane.vellmac2",
        "cvl:dms=" + server.serverName() + "&&lib=LIB&&num=4711&&ver=1&&verb=Corvane.cvCommands.WFileCheckoutCmd"));
    ASSERT_TRUE(CorvaneTest::waitUntil(
        [] { return log().contains("Another sign-in window of this program is open; waiting for it to close"); }, 30s))
        << log().toStdString();
    EXPECT_EQ(runsStartedFrom(entry).size(), 1);

    EXPECT_EQ(program->finish(*first), 0) << log().toStdString();
    EXPECT_TRUE(CorvaneTest::waitUntil([&] { return runsStartedFrom(entry).isEmpty(); }, 30s));
    EXPECT_EQ(log().count("\"Begin viewDidLoad\""), 1) << log().toStdString();
    EXPECT_TRUE(log().contains("Signed in through the other sign-in window"));
    EXPECT_EQ(requestTargets("POST").filter(QRegularExpression("^/auth/oauth2/token")).size(), 1);
    for (const char* document : {"LIB!1234", "LIB!4711"})
        EXPECT_EQ(serverState(document).value("checked_out_by").toString(), "JDOE") << document;
}

// A text that is no link of ours ends the program with one notice, before
// any sign-in or request about a document.
TEST_F(IntegrationAppLinkRun, ALinkThatDoesNotParseGivesOneNoticeAndNoRequest)
{
    QByteArray binary;
    for (int byte = 0; byte < 256; ++byte)
        binary.append(char(byte));
    const QString damaged = home() + "/binary.dlk";
    ConfigurationFixtures::writeBytes(damaged, binary);
    const struct {
        const char* name;
        QString argument;
    } cases[] = {
        {"garbage", "cvl://garbage"},
        {"a number with a letter",
         "cvl:dms=" + server.serverName() + "&&lib=LIB&&num=12a4&&ver=2&&verb=Corvane.cvCommands.WFileCheckoutCmd"},
        {"a damaged link file", damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(notificationRecord);
        server.control("DELETE", "/_test/requests");

        EXPECT_EQ(program->run({c.argument}), 0);

        const QList<QJsonObject> shown = notificationsShown();
        ASSERT_EQ(shown.size(), 1) << noticesText(shown) << log().toStdString();
        EXPECT_EQ(shown[0].value("body").toString(), "Open document\nThe link is not a Corvane link.");
        EXPECT_TRUE(documentRequests().isEmpty()) << documentRequests().join(", ").toStdString();
        EXPECT_FALSE(log().contains("could not be found"));
        program->expectNothingLeft();
    }
}

}  // namespace
