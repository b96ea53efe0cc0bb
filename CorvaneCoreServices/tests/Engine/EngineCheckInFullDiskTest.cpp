// A check-in on a home whose disk is full: what cannot be recorded before the
// upload is not sent (a kill after an unrecorded upload would send it again),
// the failure names the disk, and once there is room again the next look sends
// the version once, without a conflict. A check-out whose content finds no
// room ends on the server, as no copy is left to check in.
#include "EngineServerFixture.h"

#include "Support/ChildMode.h"
#include "Support/TestProcess.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/mount.h>

using namespace EngineServerFixture;

namespace {

// The exit code of a child that could not mount its home.
constexpr int kCannotMount = 77;
const QByteArray kReportLead = "full-disk report: ";

void makeHome(const QString& home)
{
    for (const char* folder : {"", "/.config", "/.local/share", "/.cache", "/run"})
        QDir().mkpath(home + QLatin1String(folder));
    QFile::setPermissions(home + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
    qputenv("XDG_CACHE_HOME", (home + "/.cache").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (home + "/run").toUtf8());
}

// Writes until the file system refuses a byte more, then gives `room` back.
void fill(const QString& path, qint64 room = 0)
{
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(64 * 1024, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    filler.resize(std::max<qint64>(0, filler.size() - room));
}

// Mounts a tmpfs of `size` on the folder the test named and makes the program's home there; false, having said
// why, when it cannot.
bool mountASmallHome(const char* size)
{
    const QString small = qEnvironmentVariable("CORVANE_SMALL_HOME");
    const QByteArray options = QByteArray("size=") + size + ",mode=0700";
    if (::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, options.constData()) != 0) {
        std::fprintf(stderr, "cannot mount a tmpfs on %s: %s\n", qPrintable(small), std::strerror(errno));
        return false;
    }
    makeHome(small + "/home");
    qunsetenv("UnitTest");
    ConfigurationFixtures::writeUser({{"Maximum Retry Attempts", 5}, {"Permanently Delete", false}});
    Global::Config();
    return true;
}

bool installTheProgram()
{
    Global::GetUserCredentials();
    RestApiVersion2::install();
    LoginManager::shared();
    return true;
}

// The program's ports as it starts on the small home: signed in to the test server, its notices recorded.
struct ProgramOnASmallHome {
    ServerSession session{qEnvironmentVariable("CORVANE_TEST_SERVER_NAME"), qEnvironmentVariable("CORVANE_TEST_TOKEN")};
    // Installed once the session is there, before the notices are recorded.
    bool installed = installTheProgram();
    const RecordingUserNotifications::Installation notifications = RecordingUserNotifications::installed();
};

// The program on a small tmpfs home of `size`, checking in as new versions; none where no tmpfs can be mounted.
std::unique_ptr<ProgramOnASmallHome> startOnASmallHome(const char* size)
{
    if (!mountASmallHome(size))
        return nullptr;
    auto program = std::make_unique<ProgramOnASmallHome>();
    Global::setCheckInOptionsType(CheckInOptions::NewVersion);
    Global::handOverSession();
    return program;
}

void printReport(const QJsonObject& report)
{
    std::printf("%s%s\n", kReportLead.constData(), QJsonDocument(report).toJson(QJsonDocument::Compact).constData());
}

QJsonObject outcome(const EngineStatus& result, const QString& localCopy, const QString& documentID)
{
    return {{"status", result.status},
            {"message", result.message},
            {"fileKept", QFileInfo::exists(localCopy)},
            {"rowKept", PersistentController::isDocumentIDExistsInCache(documentID)}};
}

}  // namespace

// In a mount namespace of its own: the home on a small tmpfs, the check-out
// recorded, the edit saved, the disk filled; a check-in, room made again, and
// the next look. It prints what each left behind.
CORVANE_TEST_CHILD_MODE(EngineCheckInOnAFullDisk)
{
    const std::unique_ptr<ProgramOnASmallHome> program = startOnASmallHome("4m");
    if (!program)
        return kCannotMount;

    const QString localCopy = Folders::documents() + QStringLiteral("/Corvane/") + StoredName;
    QDir().mkpath(QFileInfo(localCopy).path());
    CorvaneTest::writeBytes(localCopy, Original);
    EngineFixture::setModificationTime(localCopy, EngineFixture::CheckedOutAt, 0);
    CheckInAndCheckOutManager engine;
    if (!engine.AddRecord(DocumentID, localCopy, "JDOE", "JDOE", QStringLiteral("CHECKOUT"), true,
                          Access_Level::fullAccess))
        return 1;
    CorvaneTest::writeBytes(localCopy, Edited);
    EngineFixture::setModificationTime(localCopy, EngineFixture::CheckedOutAt + 60, 0);
    const QString filler = Folders::home() + QStringLiteral("/filler");
    fill(filler);

    const EngineStatus onFullDisk = engine.checkInDocument(DocumentID, localCopy);
    const QJsonObject first = outcome(onFullDisk, localCopy, DocumentID);
    QFile::remove(filler);
    CheckInAndCheckOutManager nextLook;
    const QJsonObject second = outcome(nextLook.checkInDocument(DocumentID, localCopy), localCopy, DocumentID);

    QJsonArray told;
    for (const UserNotification& notification : program->notifications->delivered())
        told.append(notification.informativeText);
    printReport({{"first", first}, {"second", second}, {"notifications", told}});
    return 0;
}

// On a small tmpfs home with 1 MB left: the check-out of a larger document, as a link asks for it, or save as
// new version's check-out of the version it made. It prints the answer and what the checkout folder holds.
CORVANE_TEST_CHILD_MODE(EngineCheckOutOnAFullDisk)
{
    const std::unique_ptr<ProgramOnASmallHome> program = startOnASmallHome("16m");
    if (!program)
        return kCannotMount;

    const QString folder = Global::getDownloadDirectory();
    const QString localCopy = QDir(folder).filePath(StoredName);
    CheckInAndCheckOutManager engine;
    const bool newVersion = qEnvironmentVariable("CORVANE_TEST_ROAD") == QLatin1String("new version");
    if (newVersion) {
        QDir().mkpath(folder);
        CorvaneTest::writeBytes(localCopy, QByteArray(3 << 20, 'e'));
        if (!engine.AddRecord(DocumentID, localCopy, "JDOE", "JDOE", QStringLiteral("CHECKOUT"), true,
                              Access_Level::fullAccess))
            return 1;
    }
    fill(Folders::home() + QStringLiteral("/filler"), 1 << 20);
    const auto [status, path, message] = [&] {
        if (!newVersion) {
            const OpenDocumentResult checkedOut = engine.checkOutDocument(qEnvironmentVariable("CORVANE_TEST_DOCUMENT"));
            return std::tuple(checkedOut.status, checkedOut.filePath, checkedOut.message);
        }
        const CheckedOutNewVersion saved = engine.saveNewversionDocument(DocumentID, localCopy);
        return std::tuple(saved.status, saved.filePath, saved.errorDescription + saved.message);
    }();
    QJsonArray left;
    // The document's copies and the suite's temporaries; the folder's side files and store are not asked about.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        if (name.contains(QStringLiteral("1234")) || name.startsWith(Global::FILENAME_PREFIX))
            left.append(name);
    }
    printReport({{"status", status}, {"path", path}, {"message", message}, {"left", left}});
    return 0;
}

namespace {

class EngineCheckInFullDisk : public EngineServerTest {
protected:
    static QString unshare() { return QStandardPaths::findExecutable(QStringLiteral("unshare")); }

    // Whether this process may make a mount namespace of its own (as root, where the system allows it).
    static bool mayUnshare()
    {
        if (unshare().isEmpty())
            return false;
        CorvaneTest::TestProcess probe(unshare(), {"-m", "--propagation", "private", "true"});
        return probe.waitForExit(30s) && probe.exitCode() == 0;
    }

    // The child's report of its run in a mount namespace of its own, empty where it failed; none where the test
    // must skip.
    std::optional<QJsonObject> runOnASmallHome(const char* mode, const QMap<QString, QString>& settings = {})
    {
        const QString small = CorvaneTest::currentHome().root() + QStringLiteral("/small");
        EXPECT_TRUE(QDir().mkpath(small));
        QProcessEnvironment environment = CorvaneTest::childEnvironment(mode);
        environment.insert("CORVANE_SMALL_HOME", small);
        environment.insert("CORVANE_TEST_SERVER_NAME", server.serverName());
        environment.insert("CORVANE_TEST_TOKEN", Global::SAMLToken());
        for (auto setting = settings.begin(); setting != settings.end(); ++setting)
            environment.insert(setting.key(), setting.value());
        CorvaneTest::TestProcess child(unshare(),
                                       {"-m", "--propagation", "private", QCoreApplication::applicationFilePath()},
                                       environment);
        EXPECT_TRUE(child.waitForExit(90s));
        if (child.exitCode() == kCannotMount) {
            skipped = "cannot mount a tmpfs in a mount namespace here: " + child.standardError().toStdString();
            return std::nullopt;
        }
        EXPECT_EQ(child.exitCode(), 0) << child.standardError().right(4000).toStdString();
        const QJsonObject report = reportIn(child.standardOutput());
        EXPECT_FALSE(report.isEmpty()) << child.standardOutput().right(2000).toStdString();
        return report;
    }

    std::string skipped;

    static QJsonObject reportIn(const QByteArray& output)
    {
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith(kReportLead))
                return QJsonDocument::fromJson(line.mid(kReportLead.size())).object();
        }
        return {};
    }
};

using EngineCheckOutFullDisk = EngineCheckInFullDisk;

}  // namespace

TEST_F(EngineCheckInFullDisk, NothingUnrecordedIsSentAndTheNextLookSendsTheVersionOnce)
{
    if (!mayUnshare())
        GTEST_SKIP() << "needs `unshare -m` (a mount namespace of its own, usually as root) for a small tmpfs home";
    const std::optional<QJsonObject> ran = runOnASmallHome("EngineCheckInOnAFullDisk");
    if (!ran)
        GTEST_SKIP() << skipped;
    const QJsonObject& report = *ran;
    ASSERT_FALSE(report.isEmpty());

    const QJsonObject first = report["first"].toObject();
    EXPECT_FALSE(first["status"].toBool());
    EXPECT_TRUE(first["message"].toString().startsWith("The changes were not sent: the check-in could not be recorded "
                                                       "on the disk of "))
        << first["message"].toString().toStdString();
    EXPECT_TRUE(first["fileKept"].toBool());
    EXPECT_TRUE(first["rowKept"].toBool());
    const QJsonObject second = report["second"].toObject();
    EXPECT_TRUE(second["status"].toBool()) << second["message"].toString().toStdString();
    EXPECT_FALSE(second["fileKept"].toBool());
    EXPECT_FALSE(second["rowKept"].toBool());
    for (const QJsonValue& told : report["notifications"].toArray())
        EXPECT_FALSE(told.toString().contains(QStringLiteral("conflict"))) << told.toString().toStdString();
    ASSERT_EQ(versionsOnServer().size(), 3) << "the edit went to the server once";
    EXPECT_EQ(latestOnServer(), Edited);
    EXPECT_FALSE(checkedOutOnServer());
}

TEST_F(EngineCheckOutFullDisk, ACheckOutWhoseContentFindsNoRoomEndsOnTheServerAndLeavesNothing)
{
    if (!mayUnshare())
        GTEST_SKIP() << "needs `unshare -m` (a mount namespace of its own, usually as root) for a small tmpfs home";
    struct Case {
        const char* road;
    };
    // The seeded document has two versions; the link checks out a third, save as new version makes it.
    const Case cases[] = {{"link"}, {"new version"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        startOver();
        QMap<QString, QString> settings{{"CORVANE_TEST_ROAD", c.road}};
        if (QLatin1String(c.road) == QLatin1String("link")) {
            seed({{"checked_out_by", ""}});
            const QJsonObject added =
                server.control("POST", "/_test/documents/" + ServerDocument + "/versions", {{"size", 3 << 20}});
            settings.insert("CORVANE_TEST_DOCUMENT", added.value("data").toObject().value("id").toString());
        }
        const std::optional<QJsonObject> ran = runOnASmallHome("EngineCheckOutOnAFullDisk", settings);
        if (!ran)
            GTEST_SKIP() << skipped;
        const QJsonObject& report = *ran;
        ASSERT_FALSE(report.isEmpty());
        EXPECT_TRUE(report["path"].toString().isEmpty());
        // Save as new version tells of the version it made; the link tells why nothing came.
        if (QLatin1String(c.road) == QLatin1String("link")) {
            EXPECT_FALSE(report["status"].toBool());
            EXPECT_TRUE(report["message"].toString().contains("No space left on device"))
                << report["message"].toString().toStdString();
        }
        EXPECT_EQ(report["left"].toArray(), QJsonArray()) << "no copy and no temporary stays in the checkout folder";
        EXPECT_EQ(versionsOnServer().size(), 3);
        EXPECT_FALSE(checkedOutOnServer()) << "no copy is left to check in";
    }
}
