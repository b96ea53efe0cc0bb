/*
 * Checks how settings files are found, copied, read and replaced, and when a broken one raises an
 * alert. Most tests write an administrator's, server's or user's file, read through Global, and
 * compare values or bytes. ReadAlerts records alerts, which appear only once the event loop runs,
 * so its tests call processEvents() before counting them. Several tests start this same executable
 * again in a child mode to check what separate programs share. The rest cover replacing a file
 * with its backup and refreshing the managed manifest.
 */
#include "ConfigurationFixtures.h"

#include "Support/ChildMode.h"
#include "Support/LogCapture.h"
#include "Support/RecordingAlertPresenter.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"

#include <QCoreApplication>
#include <QThread>

#include <gmock/gmock.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace ConfigurationFixtures;
using namespace std::chrono_literals;

namespace {

// Both encodings of a property list are run, since a copy that re-wrote the data could change one
// into the other.
class FirstUse : public testing::TestWithParam<Format> {};

TEST_P(FirstUse, FirstReadCopiesTheAdministratorsFileByteForByte)
{
    writeAdministrators({{"Developer Mode", true}, {"Open Gmail In Browser", 2}}, GetParam());
    ASSERT_FALSE(QFileInfo::exists(userFile()));

    // This getter is the first read, and it is what brings the user's file into being.
    EXPECT_TRUE(Global::getDeveloperModeFlag());
    EXPECT_EQ(bytesOf(userFile()), bytesOf(administratorsFile()));
    EXPECT_EQ(Global::getBrowserType(), 2);
}

TEST_P(FirstUse, AnExistingUserFileIsNeverReplaced)
{
    writeUser({{"Developer Mode", false}});
    const QByteArray before = bytesOf(userFile());
    writeAdministrators({{"Developer Mode", true}}, GetParam());

    // False means that nothing was copied, here because the user already has a file.
    EXPECT_FALSE(Global::copyDefaultSettings());
    EXPECT_FALSE(Global::getDeveloperModeFlag());
    EXPECT_EQ(bytesOf(userFile()), before);
}

INSTANTIATE_TEST_SUITE_P(Formats, FirstUse, testing::Values(Format::Xml, Format::Binary),
                         [](const auto& info) { return info.param == Format::Xml ? "Xml" : "Binary"; });

TEST(ConfigurationFiles, WithoutAdministratorsFileNothingIsCreated)
{
    EXPECT_FALSE(Global::copyDefaultSettings());
    // Without any file the getters answer with their defaults, and reading must not leave a user
    // file behind.
    EXPECT_FALSE(Global::getUseOriginalFilename());
    EXPECT_TRUE(Global::getIgnoreExtensions().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(userFile()));
}

// The alert is raised only outside unit-test runs; these tests switch that off.
class ReadAlerts : public testing::Test {
protected:
    void SetUp() override
    {
        // Unset before the presenter is installed and set again in TearDown(), as the rest of the
        // suite relies on alerts staying off.
        qunsetenv("UnitTest");
        presenter = CorvaneTest::RecordingAlertPresenter::install();
    }
    void TearDown() override
    {
        AlertPresenter::install(nullptr);
        qputenv("UnitTest", "1");
    }
    std::shared_ptr<CorvaneTest::RecordingAlertPresenter> presenter;
};

// The alert waits for the event loop: a reader on the main thread, a menu
// that opens, goes on before the user answers.
TEST_F(ReadAlerts, ABrokenFileAlertsOncePerStateOfTheFileAfterTheRead)
{
    writeBytes(userFile(), "not a property list");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Global::getDataFromConfigurationFile().isEmpty());
    // The settings' own reads go through the same reader.
    EXPECT_TRUE(Global::getEnableLoggingFlag());
    // Four reads have met the broken file by now, yet the alert is only queued.
    EXPECT_TRUE(presenter->shown().isEmpty()) << "an alert came up during a read";
    QCoreApplication::processEvents();
    ASSERT_EQ(presenter->shown().size(), 1);
    const AlertDescription alert = presenter->shown().first();
    EXPECT_EQ(alert.buttons, QStringList{"OK"});
    EXPECT_EQ(alert.style, AlertStyle::Warning);
    EXPECT_EQ(alert.messageText, "Corvane Vell");
    EXPECT_EQ(alert.informativeText, "Unable to access the Configuration file at " + userFile() +
                                         ". Document is not publicly accessible or you do not have permission to "
                                         "perform this action.");

    // Different contents count as a new state of the file, so the next read may alert once more.
    writeBytes(userFile(), "still not a property list, but another one");
    Global::getDataFromConfigurationFile();
    QCoreApplication::processEvents();
    EXPECT_EQ(presenter->shown().size(), 2);
    QCoreApplication::processEvents();
    // Running the event loop again without a read must not repeat the alert.
    EXPECT_EQ(presenter->shown().size(), 2);
}

TEST_F(ReadAlerts, AReadOnAnotherThreadLeavesTheAlertToTheMainThread)
{
    writeBytes(userFile(), "garbage");
    // Starts with an entry so that an empty map afterwards proves the read assigned its result.
    QVariantMap read{{"x", 1}};
    std::thread reader([&] { read = Global::getDataFromConfigurationFile(); });
    // Joined before anything is looked at: the read has ended, and no event loop has run yet on
    // the main thread.
    reader.join();
    EXPECT_TRUE(read.isEmpty());
    EXPECT_TRUE(presenter->shown().isEmpty());

    QCoreApplication::processEvents();
    ASSERT_EQ(presenter->shown().size(), 1);
    // The alert was asked for on the reader's thread but has to be shown on the application's own.
    EXPECT_EQ(presenter->threads().first(), QCoreApplication::instance()->thread());
}

// A hand edit that broke the user's copy: "<true>" where "<true/>" belongs.
const QByteArray kHandBroken = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<plist version=\"1.0\">\n"
                               "<dict>\n"
                               "  <key>Enable Logging</key>\n"
                               "  <true>\n"
                               "  <key>Log Level</key>\n"
                               "  <string>0</string>\n"
                               "</dict>\n"
                               "</plist>\n";

// Every windowed program reads its logging settings before it can show an
// alert: the alert waits for the first read that can show it, and the log
// tells the file and the line to mend, at the level the shipped settings write.
TEST_F(ReadAlerts, ABrokenFileReadBeforeAnyWindowAlertsOnceAWindowCanShowIt)
{
    const QString logFolder = CorvaneTest::currentHome().root() + "/logs";
    CorvaneTest::logEverythingTo(logFolder);
    writeBytes(userFile(), kHandBroken);
    // Takes away the presenter that SetUp() installed, as in a program that has no window yet.
    AlertPresenter::install(nullptr);

    EXPECT_EQ(Global::getLogLevel(), 0);
    EXPECT_TRUE(Global::getEnableLoggingFlag());

    // From here on an alert can be shown. The earlier reads must not have used up the one alert
    // for this state of the file.
    presenter = CorvaneTest::RecordingAlertPresenter::install();
    Global::getDataFromConfigurationFile();
    Global::getDataFromConfigurationFile();
    QCoreApplication::processEvents();
    EXPECT_EQ(presenter->shown().size(), 1);
    const QString logged = QString::fromUtf8(CorvaneTest::loggedContent(logFolder));
    const QStringList told = logged.split('\n').filter("The configuration file " + userFile() + " cannot be used");
    // However many reads met the broken file, the log names it once.
    ASSERT_EQ(told.size(), 1) << logged.toStdString();
    EXPECT_TRUE(told.first().contains("<INFO>")) << told.first().toStdString();
    // The fifth line of the text above is the "<true>" that was left open.
    EXPECT_TRUE(told.first().contains("line 5: <true> is not closed")) << told.first().toStdString();
}

TEST_F(ReadAlerts, ARootThatIsNoDictionaryReadsAsEmptyWithoutAlert)
{
    // A well-formed list is not a broken file: it gives no settings, but there is nothing to alert
    // about. The same goes for a file that is missing.
    writePlist(userFile(), QVariantList{"a", "b"});
    EXPECT_TRUE(Global::getDataFromConfigurationFile().isEmpty());
    EXPECT_TRUE(Global::getDataFromRootConfigFile(Folders::home() + "/missing.plist").isEmpty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(presenter->shown().isEmpty());
}

// ---- Several programs starting at once on a fresh home ----

// Another program of the suite with windows reads the user's file: the
// number of alerts it showed is its exit status.
CORVANE_TEST_CHILD_MODE(readBrokenSettingsWithWindows)
{
    qunsetenv("UnitTest");
    const auto presenter = CorvaneTest::RecordingAlertPresenter::install();
    Global::getDataFromConfigurationFile();
    QCoreApplication::processEvents();
    return int(presenter->shown().size());
}

// Such a program that ends before its event loop runs shows nothing.
CORVANE_TEST_CHILD_MODE(readBrokenSettingsAndEndAtOnce)
{
    qunsetenv("UnitTest");
    const auto presenter = CorvaneTest::RecordingAlertPresenter::install();
    Global::getDataFromConfigurationFile();
    // The event loop never ran, so a queued alert is lost with the process and the status is
    // expected to be 0.
    return int(presenter->shown().size());
}

TEST_F(ReadAlerts, TheSuiteAlertsOncePerChangeOfTheFileWhicheverProgramsRead)
{
    writeBytes(userFile(), kHandBroken);
    // Runs this test executable again in the given child mode and returns its exit status, which
    // is the number of alerts shown there.
    const auto alertsOfAnotherProgram = [](const char* mode = "readBrokenSettingsWithWindows") {
        CorvaneTest::TestProcess program(QCoreApplication::applicationFilePath(), QStringList{},
                                         CorvaneTest::childEnvironment(mode));
        EXPECT_TRUE(program.waitForExit(30s));
        return program.exitCode();
    };
    // This program reads the file first but shows nothing, so it must not mark the state of the
    // file as told.
    EXPECT_EQ(alertsOfAnotherProgram("readBrokenSettingsAndEndAtOnce"), 0);

    // The alert the program that ended could not show is still to be shown.
    Global::getDataFromConfigurationFile();
    QCoreApplication::processEvents();
    ASSERT_EQ(presenter->shown().size(), 1);
    // The alert shown by this process is known to the next one, so the record of it is shared
    // between programs and not held in memory alone.
    EXPECT_EQ(alertsOfAnotherProgram(), 0) << "the same state of the file was told already";

    // The added text changes the file, though it stays broken at the same place. Now the child
    // shows the alert, and this process, reading afterwards, stays at the one it had.
    writeBytes(userFile(), kHandBroken + "<!-- and edited again -->\n");
    EXPECT_EQ(alertsOfAnotherProgram(), 1);
    Global::getDataFromConfigurationFile();
    QCoreApplication::processEvents();
    EXPECT_EQ(presenter->shown().size(), 1);
}

// The exit status tells the parent what went wrong: 3 if the user's file cannot be read after
// first use, 4 if a value differs from the administrator's, 0 if all is well.
CORVANE_TEST_CHILD_MODE(readSettingsOnFirstUse)
{
    const bool developerMode = Global::getDeveloperModeFlag();
    const long long browser = Global::getBrowserType();
    const ConfigurationFile::Contents contents = ConfigurationFile::read(userFile());
    if (contents.state != ConfigurationFile::State::Read)
        return 3;
    return developerMode && browser == 2 ? 0 : 4;
}

TEST(ConfigurationFiles, ProgramsStartingTogetherAllReadTheAdministratorsValues)
{
    // A large file widens the window in which a plain copy would be seen half-written.
    writeAdministrators({{"Developer Mode", true},
                         {"Open Gmail In Browser", 2},
                         {"Padding", QString(512 * 1024, QLatin1Char('x'))}});
    for (int round = 0; round < 3; ++round) {
        // With the user's file gone, each round is a first use again.
        QFile::remove(userFile());
        // All eight programs are started before the first is waited for; waiting inside the
        // starting loop would run them one after another and no race would occur.
        std::vector<std::unique_ptr<CorvaneTest::TestProcess>> programs;
        for (int i = 0; i < 8; ++i)
            programs.push_back(std::make_unique<CorvaneTest::TestProcess>(
                QCoreApplication::applicationFilePath(), QStringList{},
                CorvaneTest::childEnvironment("readSettingsOnFirstUse")));
        for (auto& program : programs) {
            ASSERT_TRUE(program->waitForExit(30s));
            EXPECT_EQ(program->exitCode(), 0) << program->standardError().toStdString();
        }
        // Whichever program made the copy, the file that remains has to be complete.
        EXPECT_EQ(bytesOf(userFile()), bytesOf(administratorsFile()));
    }
}

// ---- Root keys of the administrator's file ----

TEST(RootLevelConfigKeys, TakeTheAdministratorsValuesOfTheRightType)
{
    // Two values have the wrong type: the text "no" where a boolean belongs and 5 where text
    // belongs. Both are passed over for the defaults, true and the local callback address. The
    // attachment format is absent and takes its default too.
    writeAdministrators({{"FirmID", "ACME"},
                         {"Mark Emails as Filed", "no"},
                         {"Filing Status", "Filed"},
                         {"Chrome Browser Authentication Callback", 5},
                         {"File all emails in conversation", false}});
    const RootLevelConfigKeys keys = Global::getRootLevelConfigKeys();
    EXPECT_EQ(keys.firmID, "ACME");
    EXPECT_TRUE(keys.enableMarkFiling);
    EXPECT_EQ(keys.filingStatusTag, "Filed");
    EXPECT_EQ(keys.attachmentFilenameFormat,
              "{cvProfileDescription}({cvProfileDocNum}.{cvProfileVersion}).{cvProfileExtension}");
    EXPECT_EQ(keys.chromeBrowserCallback, "http://127.0.0.1:17871/callback");
    EXPECT_FALSE(keys.fileConversation);
}

void expectDefaults(const RootLevelConfigKeys& keys)
{
    EXPECT_EQ(keys.firmID, "CORV");
    EXPECT_TRUE(keys.enableMarkFiling);
    EXPECT_EQ(keys.filingStatusTag, "Filed to Corvane");
    // The length of the default format spelled out in the test above: 22 + 1 + 17 + 1 + 18 + 2 +
    // 20 = 81.
    EXPECT_EQ(keys.attachmentFilenameFormat.size(), 81);
    EXPECT_EQ(keys.chromeBrowserCallback, "http://127.0.0.1:17871/callback");
    EXPECT_TRUE(keys.fileConversation);
}

TEST(RootLevelConfigKeys, FallBackToDefaultsOnADamagedAdministratorsFile)
{
    // A valid user file is present on purpose: root keys are not taken from it, so the result is
    // "CORV" and not "USER".
    writeUser({{"FirmID", "USER"}});
    writeBytes(administratorsFile(), "<?xml version=\"1.0\"?><plist><dict><key>FirmID</key>");
    expectDefaults(Global::getRootLevelConfigKeys());
    // This file parses but holds a list, which has to end in the same defaults as the truncated
    // one.
    writePlist(administratorsFile(), QVariantList{"FirmID"});
    expectDefaults(Global::getRootLevelConfigKeys());
}

TEST(RootLevelConfigKeys, FallBackToDefaultsWithoutAnyConfiguration)
{
    expectDefaults(Global::getRootLevelConfigKeys());
}

QString serverCopy() { return Global::getServerConfigurationFilePath().rootConfigPath; }

TEST(RootLevelConfigKeys, TakeTheServersCopyBeforeTheAdministratorsFile)
{
    writeAdministrators({{"FirmID", "ADMIN"}});
    writePlist(serverCopy(), QVariantMap{{"FirmID", "SERVER"}});
    EXPECT_EQ(Global::getRootLevelConfigKeys().firmID, "SERVER");
    // The lower-level reader must choose the same file as the getter built on top of it.
    EXPECT_EQ(ConfigurationFile::readRootLevel().values.value("FirmID"), "SERVER");
}

TEST(RootLevelConfigKeys, PassOverAServerCopyThatIsNoDictionary)
{
    writeAdministrators({{"FirmID", "ADMIN"}});
    writeBytes(serverCopy(), "<html>not a plist</html>");
    EXPECT_EQ(Global::getRootLevelConfigKeys().firmID, "ADMIN");
    // The list holds the key and a value as plain items, so it must be rejected for its kind and
    // not searched.
    writePlist(serverCopy(), QVariantList{"FirmID", "SERVER"});
    EXPECT_EQ(Global::getRootLevelConfigKeys().firmID, "ADMIN");
}

// ---- Replacing a copy with its backup ----

class ReplaceKeepingBackup : public testing::Test {
protected:
    void SetUp() override
    {
        writeBytes(path, "previous");
        writeBytes(backup, "older");
    }

    // Returns an error text, and an empty string on success.
    QString replace(const QByteArray& bytes) { return ConfigurationFile::replaceKeepingBackup(path, backup, bytes); }

    // The members are initialised in the order they are declared, so the folder has to stay ahead
    // of the two paths built from it.
    const QString folder = Folders::home() + "/copies";
    const QString path = folder + "/copy.plist";
    const QString backup = folder + "/copy_bkup.plist";
};

TEST_F(ReplaceKeepingBackup, ThePreviousFileBecomesTheBackup)
{
    EXPECT_EQ(replace("new"), QString());
    EXPECT_EQ(bytesOf(path), "new");
    // The "older" backup is overwritten: one earlier state is kept, not a history.
    EXPECT_EQ(bytesOf(backup), "previous");
    // Hidden files are listed as well, so a temporary file left behind would be noticed. The lock
    // file is expected to stay.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"copy.plist", "copy.plist.lock", "copy_bkup.plist"}));
}

TEST_F(ReplaceKeepingBackup, AFailedBackupReplacesNothing)
{
    QFile::remove(backup);
    // A directory at the backup's path makes the backup step fail. The previous file must then
    // survive, as there would be no copy of it.
    ASSERT_TRUE(QDir().mkpath(backup));
    EXPECT_NE(replace("new"), QString());
    EXPECT_EQ(bytesOf(path), "previous");
}

TEST_F(ReplaceKeepingBackup, ACopyThatCannotBeReadIsLeftInPlace)
{
    QFile::remove(path);
    // Here the file to be replaced is itself a directory, so it cannot be read for the backup.
    // Neither it nor the existing backup may be touched.
    ASSERT_TRUE(QDir().mkpath(path));
    EXPECT_NE(replace("new"), QString());
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(bytesOf(backup), "older");
}

// ---- The managed manifest ----

QString administratorsManifest() { return Folders::scriptFolder() + "/VellforMac_EMM.xml"; }
QString userManifest() { return Folders::userApplicationSupport() + "/Corvane/Add-in Configuration/VellforMac_EMM.xml"; }

// ReadWrite keeps the contents, and the time can be set only on an open file. A failed ASSERT here
// ends this helper, not the test that called it.
void setModificationTime(const QString& path, const QDateTime& time)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

struct ManifestCase {
    const char* name;
    bool userCreatedFirst;     // the earlier birth time
    // Zero leaves the time that writing the file gave it.
    int userModifiedShiftDays;  // moves the user copy's modification time
    bool current;
};

class ManifestCurrency : public testing::TestWithParam<ManifestCase> {};

// A user copy older in both birth and modification time is removed by the check, and the copy step
// then brings "new". If either date is later, the copy stays and the copy step succeeds without
// replacing it.
TEST_P(ManifestCurrency, RemovesACopyOnlyWhenBothDatesAreOlder)
{
    const ManifestCase& c = GetParam();
    const auto create = [](const QString& path, const QByteArray& bytes) {
        writeBytes(path, bytes);
        // The pause keeps the two files from getting the same time stamp. Birth times come from
        // the order of creation alone.
        std::this_thread::sleep_for(20ms);
    };
    if (c.userCreatedFirst) {
        create(userManifest(), "old");
        create(administratorsManifest(), "new");
    } else {
        create(administratorsManifest(), "new");
        create(userManifest(), "old");
    }
    // One day is far more than the pause, so the shift decides the comparison of modification
    // times: -1 makes the user's copy older, +1 newer.
    if (c.userModifiedShiftDays != 0)
        setModificationTime(userManifest(), QDateTime::currentDateTimeUtc().addDays(c.userModifiedShiftDays));

    EXPECT_EQ(Global::isUserManifestSettingsAvailable(), c.current);
    EXPECT_EQ(QFileInfo::exists(userManifest()), c.current);
    EXPECT_TRUE(Global::copy_EMM_Manifest());
    EXPECT_EQ(bytesOf(userManifest()), c.current ? QByteArray("old") : QByteArray("new"));
}

// In the second case the user's file is created last but dated a day back; in the third it is
// created first but dated a day ahead. Each is older in one date only and is kept.
INSTANTIATE_TEST_SUITE_P(Dates, ManifestCurrency,
                         testing::Values(ManifestCase{"OlderInBoth", true, 0, false},
                                         ManifestCase{"OlderOnlyInModification", false, -1, true},
                                         ManifestCase{"OlderOnlyInCreation", true, 1, true},
                                         ManifestCase{"Newer", false, 0, true}),
                         [](const auto& info) { return info.param.name; });

TEST(Manifest, AMissingCopyIsCopiedAndAMissingSourceFails)
{
    EXPECT_FALSE(Global::isUserManifestSettingsAvailable());
    // With neither file present there is nothing to copy from, and the call reports failure.
    EXPECT_FALSE(Global::copy_EMM_Manifest());
    writeBytes(administratorsManifest(), "<manifest/>");
    EXPECT_TRUE(Global::copy_EMM_Manifest());
    EXPECT_EQ(bytesOf(userManifest()), "<manifest/>");
}

}  // namespace
