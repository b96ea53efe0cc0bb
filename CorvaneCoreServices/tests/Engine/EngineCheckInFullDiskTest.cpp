// A check-in on a home whose disk is full: what cannot be recorded before the
// upload is not sent (a kill after an unrecorded upload would send it again),
// the failure names the disk, and once there is room again the next look sends
// the version once, without a conflict.
#include "EngineServerFixture.h"

#include "Support/ChildMode.h"
#include "Support/TestProcess.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

// Writes until the file system refuses a byte more.
void fill(const QString& path)
{
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(64 * 1024, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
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
    const QString small = qEnvironmentVariable("CORVANE_SMALL_HOME");
    if (::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=4m,mode=0700") != 0) {
        std::fprintf(stderr, "cannot mount a tmpfs on %s: %s\n", qPrintable(small), std::strerror(errno));
        return kCannotMount;
    }
    makeHome(small + "/home");
    qunsetenv("UnitTest");
    ConfigurationFixtures::writeUser({{"Maximum Retry Attempts", 5}, {"Permanently Delete", false}});
    Global::Config();
    const QString serverName = qEnvironmentVariable("CORVANE_TEST_SERVER_NAME");
    ServerSession session(serverName, qEnvironmentVariable("CORVANE_TEST_TOKEN"));
    Global::GetUserCredentials();
    RestApiVersion2::install();
    LoginManager::shared();
    const RecordingUserNotifications::Installation notifications = RecordingUserNotifications::installed();
    Global::setCheckInOptionsType(CheckInOptions::NewVersion);
    Global::handOverSession();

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
    for (const UserNotification& notification : notifications->delivered())
        told.append(notification.informativeText);
    const QJsonObject report{{"first", first}, {"second", second}, {"notifications", told}};
    std::printf("%s%s\n", kReportLead.constData(), QJsonDocument(report).toJson(QJsonDocument::Compact).constData());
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

    static QJsonObject reportIn(const QByteArray& output)
    {
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith(kReportLead))
                return QJsonDocument::fromJson(line.mid(kReportLead.size())).object();
        }
        return {};
    }
};

}  // namespace

TEST_F(EngineCheckInFullDisk, NothingUnrecordedIsSentAndTheNextLookSendsTheVersionOnce)
{
    if (!mayUnshare())
        GTEST_SKIP() << "needs `unshare -m` (a mount namespace of its own, usually as root) for a small tmpfs home";
    const QString small = CorvaneTest::currentHome().root() + QStringLiteral("/small");
    ASSERT_TRUE(QDir().mkpath(small));
    QProcessEnvironment environment = CorvaneTest::childEnvironment("EngineCheckInOnAFullDisk");
    environment.insert("CORVANE_SMALL_HOME", small);
    environment.insert("CORVANE_TEST_SERVER_NAME", server.serverName());
    environment.insert("CORVANE_TEST_TOKEN", Global::SAMLToken());

    CorvaneTest::TestProcess child(unshare(), {"-m", "--propagation", "private", QCoreApplication::applicationFilePath()},
                                   environment);
    ASSERT_TRUE(child.waitForExit(90s));
    if (child.exitCode() == kCannotMount)
        GTEST_SKIP() << "cannot mount a tmpfs in a mount namespace here: " << child.standardError().toStdString();
    ASSERT_EQ(child.exitCode(), 0) << child.standardError().right(4000).toStdString();
    const QJsonObject report = reportIn(child.standardOutput());
    ASSERT_FALSE(report.isEmpty()) << child.standardOutput().right(2000).toStdString();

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
