/*
 * Checks how Global arrives at the download directory and what asking for it sets off: folders
 * created, modes restricted, logging and delete switches taken from the configuration, and an
 * explicit folder announced to a publisher. Typically a test writes a user configuration, calls
 * getDownloadDirectory and then looks at the folders and switches. Those settings and the
 * installed ports outlive a single test, so the fixture resets them afterwards. Permission
 * prompts, folder names and the start of the watcher helper are covered as well.
 */
#include "ConfigurationFixtures.h"

#include "Session/SharedCredentialsPublisher.h"
#include "Support/RecordingAlertPresenter.h"
#include "Support/TestFiles.h"
#include "Platform/Folders.h"
#include "Support/TestHome.h"
#include "Support/Unprivileged.h"
#include "Support/Wait.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>

#include <functional>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ConfigurationFixtures;

namespace {

class RecordingDirectoryPublisher : public DownloadDirectoryPublisher {
public:
    void NotifyDownDirectory(const QString& filePath) const override { published.append(filePath); }
    // Mutable because the overridden method that appends to it is const.
    mutable QStringList published;
};

class DownloadDirectory : public testing::Test {
protected:
    // Without this reset an explicit folder, a publisher or a switch from one test would still be
    // in force in the next. The empty directory clears the explicit one, so that the folder is
    // worked out from the configuration again.
    void TearDown() override
    {
        Global::setDownloadDirectory(QString());
        DownloadDirectoryPublisher::install(nullptr);
        AlertPresenter::install(nullptr);
        Global::setLoggingEnabled(false);
        Global::setLogLevel(LogLevel::Info);
        Global::setPermanentlyDelete(false);
    }
};

TEST_F(DownloadDirectory, CreatesTheCheckoutBackupAndLogFoldersAndAppliesTheSwitches)
{
    // Level 3 stands for Error. Enable Logging is left out on purpose: with a configuration
    // present, logging still comes out switched on.
    writeUser({{"Log Level", "3"}, {"Permanently Delete", false}});
    const QString folder = Global::getDownloadDirectory();
    EXPECT_EQ(folder, Folders::documents() + "/Corvane/");
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QFileInfo(folder + "backup").isDir());
    EXPECT_TRUE(QFileInfo(Folders::userLogs() + "/Corvane").isDir());
    EXPECT_TRUE(Global::LoggingEnabled());
    EXPECT_EQ(Global::logLevel(), LogLevel::Error);
    EXPECT_FALSE(Global::PermanentlyDelete());

    // Level 7 falls back to Info, and Permanently Delete, no longer given, comes out as true.
    writeUser({{"Enable Logging", false}, {"Log Level", "7"}, {"Checkout Documents In Home Directory", true}});
    EXPECT_EQ(Global::getDownloadDirectory(), Folders::home() + "/Corvane/");
    EXPECT_TRUE(QFileInfo(Folders::home() + "/Corvane/backup").isDir());
    EXPECT_FALSE(Global::LoggingEnabled());
    EXPECT_EQ(Global::logLevel(), LogLevel::Info);
    EXPECT_TRUE(Global::PermanentlyDelete());
}

// Logs hold server replies with user names, the checkout folder the user's
// documents: what the suite makes there is the user's alone.
TEST_F(DownloadDirectory, TheSuitesOwnFoldersAndFilesAreTheUsersAlone)
{
    writeUser({{"Enable Logging", true}, {"Log Level", "3"}});
    const QString folder = Global::getDownloadDirectory();
    const QString exportFolder = Global::createsubDirectory("export");
    const QString cache = Global::getCacheDirectory();
    const QString document = folder + "Report (1234.v2).docx";
    CorvaneTest::writeBytes(document, "report");
    ASSERT_TRUE(Global::WritePRF(Global::profileSideFilePath(folder, document), "LIB!1234.2"));
    Global::writeMetaData(folder + ".Report.json", {{"docid", "LIB!1234.2"}});
    Global::saveOpenFilesListToJsonFile({document});
    ASSERT_TRUE(Global::CreateDLKFile(exportFolder + "Report.dlk", "dms", "!kztdms:0:", true));
    ASSERT_TRUE(Global::SetFileAsNormal(document));
    // Makes sure a log file exists for the check at the end. The configured level Error lets an
    // Info line through.
    CORVANE_LOG(QStringLiteral("a line"), LogLevel::Info, "TEST");

    // Folders need the execute bit to be entered, so theirs is 0700 where files have 0600.
    const struct {
        QString path;
        mode_t mode;
    } entries[] = {
        {folder, 0700},
        {folder + "backup", 0700},
        {exportFolder, 0700},
        {cache, 0700},
        {Folders::userLogs() + "/Corvane", 0700},
        {document, 0600},
        {Global::profileSideFilePath(folder, document), 0600},
        {folder + ".Report.json", 0600},
        {Global::openFilesListPath(), 0600},
        {exportFolder + "Report.dlk", 0600},
    };
    for (const auto& entry : entries)
        EXPECT_EQ(CorvaneTest::modeOf(entry.path), entry.mode) << entry.path.toStdString();
    const QStringList logs = QDir(Folders::userLogs() + "/Corvane").entryList({"*.log"}, QDir::Files);
    // An empty list would let the loop below pass without checking a single file.
    ASSERT_FALSE(logs.isEmpty());
    for (const QString& log : logs)
        EXPECT_EQ(CorvaneTest::modeOf(Folders::userLogs() + "/Corvane/" + log), 0600u) << log.toStdString();
}

// How many times the file was opened while `action` ran, as the kernel saw it
// (the closes are watched too, since the kernel merges an event into an
// identical one not yet read).
int opensOf(const QString& file, const std::function<void()>& action)
{
    // Non-blocking, so that the read loop ends once the queue is empty instead of waiting for
    // another event.
    const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The file must already exist, and the watch must be in place before the action runs. On
    // failure the answer is -1, which matches no expected count.
    if (events < 0 || ::inotify_add_watch(events, QFile::encodeName(file).constData(), IN_OPEN | IN_CLOSE) < 0) {
        ADD_FAILURE() << "cannot watch " << file.toStdString();
        return -1;
    }
    action();
    int opens = 0;
    // The kernel fills this with event records, and the alignment is what allows the cast to
    // inotify_event below.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t length; (length = ::read(events, buffer, sizeof buffer)) > 0;) {
        // One read can return several records. Each is a header followed by len bytes of name; for
        // a watched file len is 0, so the step is the 16 bytes of the header.
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            opens += (event->mask & IN_OPEN) ? 1 : 0;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    ::close(events);
    return opens;
}

// Each part of the session asks for the folder as a program starts.
TEST_F(DownloadDirectory, ReadsTheConfigurationOnceForAllItsSwitches)
{
    writeUser({{"Log Level", "1"}, {"Checkout Documents In Home Directory", true}});
    EXPECT_EQ(opensOf(Global::getConfigurationFilePath(), [] { Global::getDownloadDirectory(); }), 1);
    EXPECT_EQ(Global::logLevel(), LogLevel::Warning);
    // An explicit folder does not spare the read: the configuration is still opened, and still
    // just once.
    Global::setDownloadDirectory("/srv/checkout");
    EXPECT_EQ(opensOf(Global::getConfigurationFilePath(), [] { Global::getDownloadDirectory(); }), 1);
}

TEST_F(DownloadDirectory, WithoutAnyConfigurationLoggingStaysOff)
{
    // Switched on beforehand, so that the check proves the call turned logging off and did not
    // merely find it off.
    Global::setLoggingEnabled(true);
    Global::getDownloadDirectory();
    EXPECT_FALSE(Global::LoggingEnabled());
    EXPECT_FALSE(Global::PermanentlyDelete());
}

TEST_F(DownloadDirectory, AnExplicitFolderIsNormalisedAndPublishedAtEachAssignment)
{
    auto publisher = std::make_shared<RecordingDirectoryPublisher>();
    DownloadDirectoryPublisher::install(publisher);
    Global::setDownloadDirectory("file:///srv/checkout");
    EXPECT_EQ(Global::getDownloadDirectory(), "/srv/checkout/");
    // A single outside call gives two notices: first the URL reduced to a plain path, then the
    // same path with the closing slash that the getter returns.
    EXPECT_EQ(publisher->published, (QStringList{"/srv/checkout", "/srv/checkout/"}));
    // With an explicit folder in place the default one is not created.
    EXPECT_FALSE(QFileInfo::exists(Folders::documents() + "/Corvane"));
}

TEST_F(DownloadDirectory, APermissionCheckOnAMissingFolderPassesWithoutPrompt)
{
    auto presenter = CorvaneTest::RecordingAlertPresenter::install();
    EXPECT_TRUE(Global::checkPermission("Corvane Agent", ""));
    EXPECT_TRUE(Global::checkPermission("Corvane Agent", Folders::home() + "/nowhere"));
    EXPECT_TRUE(presenter->shown().isEmpty());
}

TEST_F(DownloadDirectory, AFolderTheUserCannotReadPromptsOnceAndAnswersFalse)
{
    const QString folder = Folders::desktop() + "/Private";
    ASSERT_TRUE(QDir().mkpath(folder));
    // Root may read a folder whatever its mode, so taking the rights away has an effect only for
    // an ordinary user. The callback reports through one bool, in which the size test comes before
    // at(0) so that an empty list is never indexed.
    const bool refused = CorvaneTest::runAsUnprivilegedUser([&] {
        ::chmod(QFile::encodeName(folder).constData(), 0);
        auto presenter = CorvaneTest::RecordingAlertPresenter::install();
        const bool allowed = Global::checkPermission("Corvane Agent", folder);
        const auto shown = presenter->shown();
        return !allowed && shown.size() == 1 && shown.at(0).messageText == "Corvane Agent" &&
               shown.at(0).informativeText.startsWith(
                   "To perform this action, 'Corvane Agent' requires permission to access the Desktop folder.") &&
               shown.at(0).buttons == QStringList{"Open SystemPreferences", "Cancel"};
    });
    EXPECT_TRUE(refused);
}

TEST_F(DownloadDirectory, FolderNamesFollowTheUsersFolders)
{
    // A path inside one of the user's known folders gives that folder's name; the path outside
    // them comes back as it was.
    EXPECT_EQ(Global::getFolder(Folders::documents() + "/a"), "Documents");
    EXPECT_EQ(Global::getFolder(Folders::downloads() + "/a"), "Downloads");
    EXPECT_EQ(Global::getFolder("/srv/x"), "/srv/x");
}

}  // namespace

TEST(WatcherAlert, StartsTheInstalledHelperWithItsOneArgument)
{
    // Nothing is installed at this point, so there is no helper to start and the answer is false.
    EXPECT_FALSE(Global::showWatcherAlert());

    const QString record = CorvaneTest::currentHome().root() + "/helper.args";
    QDir().mkpath(Folders::scriptFolder());
    QFile helper(Folders::scriptFolder() + "/Tobrin.app");
    ASSERT_TRUE(helper.open(QIODevice::WriteOnly));
    // The script writes its arguments to a temporary name and then renames it. The record
    // therefore appears only when complete, and the wait below cannot catch it half written.
    helper.write(QString("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(record).toUtf8());
    // Closing writes out the buffered script, which must be on disk before it is started.
    helper.close();
    helper.setPermissions(helper.permissions() | QFile::ExeOwner);

    EXPECT_TRUE(Global::showWatcherAlert());
    // The helper runs as a process of its own, so its record may appear some time after the call
    // has returned.
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return QFile::exists(record); }, std::chrono::seconds(5)));
    QFile arguments(record);
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    // printf puts each argument on its own line, so this one line also proves that there was no
    // second argument.
    EXPECT_EQ(arguments.readAll(), "alert\n");
}
