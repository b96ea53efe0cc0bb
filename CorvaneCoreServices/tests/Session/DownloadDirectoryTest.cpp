#include "ConfigurationFixtures.h"

#include "Session/SharedCredentialsPublisher.h"
#include "Support/RecordingAlertPresenter.h"
#include "Support/Unprivileged.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

using namespace ConfigurationFixtures;

namespace {

class RecordingDirectoryPublisher : public DownloadDirectoryPublisher {
public:
    void NotifyDownDirectory(const QString& filePath) const override { published.append(filePath); }
    mutable QStringList published;
};

class DownloadDirectory : public testing::Test {
protected:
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
    writeUser({{"Log Level", "3"}, {"Permanently Delete", false}});
    const QString folder = Global::getDownloadDirectory();
    EXPECT_EQ(folder, Folders::documents() + "/Corvane/");
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QFileInfo(folder + "backup").isDir());
    EXPECT_TRUE(QFileInfo(Folders::userLogs() + "/Corvane").isDir());
    EXPECT_TRUE(Global::LoggingEnabled());
    EXPECT_EQ(Global::logLevel(), LogLevel::Error);
    EXPECT_FALSE(Global::PermanentlyDelete());

    writeUser({{"Enable Logging", false}, {"Log Level", "7"}, {"Checkout Documents In Home Directory", true}});
    EXPECT_EQ(Global::getDownloadDirectory(), Folders::home() + "/Corvane/");
    EXPECT_TRUE(QFileInfo(Folders::home() + "/Corvane/backup").isDir());
    EXPECT_FALSE(Global::LoggingEnabled());
    EXPECT_EQ(Global::logLevel(), LogLevel::Info);
    EXPECT_TRUE(Global::PermanentlyDelete());
}

TEST_F(DownloadDirectory, WithoutAnyConfigurationLoggingStaysOff)
{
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
    EXPECT_EQ(publisher->published, (QStringList{"/srv/checkout", "/srv/checkout/"}));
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
    EXPECT_EQ(Global::getFolder(Folders::documents() + "/a"), "Documents");
    EXPECT_EQ(Global::getFolder(Folders::downloads() + "/a"), "Downloads");
    EXPECT_EQ(Global::getFolder("/srv/x"), "/srv/x");
}

}  // namespace
