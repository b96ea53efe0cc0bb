/*
 * Checks that Folders works out its paths from the environment at the time of the call: HOME for
 * the user's folders, CORVANE_SYSTEM_ROOT for the shared ones and XDG_DATA_HOME for the Trash.
 * Each test changes a variable halfway, so a path remembered from an earlier call would fail.
 */
#include "Platform/Folders.h"

#include "Support/TestHome.h"

#include <gtest/gtest.h>

using CorvaneTest::currentHome;

TEST(Folders, UserDomainFollowsTheHomeOfTheMoment)
{
    const QString home = currentHome().home();
    EXPECT_EQ(Folders::home(), home);
    EXPECT_EQ(Folders::userApplicationSupport(), home + "/Library/Application Support");
    EXPECT_EQ(Folders::userLogs(), home + "/Library/Logs");
    EXPECT_EQ(Folders::userPreferences(), home + "/Library/Preferences");
    EXPECT_EQ(Folders::documents(), home + "/Documents");

    // The trailing slash must not double in the result.
    qputenv("HOME", "/elsewhere/");
    EXPECT_EQ(Folders::userLibrary(), "/elsewhere/Library");
}

TEST(Folders, LocalDomainLiesUnderTheSystemRoot)
{
    const QString root = currentHome().systemRoot();
    EXPECT_EQ(Folders::productSupport(), root + "/Library/Application Support/Corvane");
    EXPECT_EQ(Folders::scriptFolder(), root + "/Library/Application Support/Corvane/Script");
    EXPECT_EQ(Folders::productApplications(), root + "/Applications/Corvane");

    qunsetenv("CORVANE_SYSTEM_ROOT");
    EXPECT_EQ(Folders::productSupport(), "/Library/Application Support/Corvane");
    EXPECT_EQ(Folders::systemPath("/Library//x/"), "/Library/x");
}

TEST(Folders, TrashFollowsXdgDataHome)
{
    EXPECT_EQ(Folders::trashFiles(), currentHome().home() + "/.local/share/Trash/files");
    // Unset, the variable falls back to .local/share under HOME, the default of the XDG base
    // directory specification.
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(Folders::trashInfo(), currentHome().home() + "/.local/share/Trash/info");
    qputenv("XDG_DATA_HOME", "/data");
    EXPECT_EQ(Folders::trash(), "/data/Trash");
}
