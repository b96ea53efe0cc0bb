/*
 * Checks the two lookups that lead from a URL to a program: UrlSchemes maps a scheme to a bundle
 * identifier, and InstalledPrograms maps that identifier to an executable in the program folder.
 * Both ignore letter case and answer with an empty string for what they do not know. The folder
 * lies under the system root unless CORVANE_APP_DIR names another.
 */
#include "Platform/InstalledPrograms.h"
#include "Platform/UrlSchemes.h"

#include "Support/TestHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(InstalledPrograms, ResolvesEachProgramOfTheSuiteIgnoringCase)
{
    const QString folder = CorvaneTest::currentHome().systemRoot() + "/opt/corvane/bin";
    const struct {
        const char* bundleIdentifier;
        const char* executable;
    } programs[] = {
        {"com.corvane.vellagent", "corvane-agent"},
        {"COM.CORVANE.USERACTIONWATCHER", "corvane-watcher"},
        {"com.corvane.vellmac2", "corvane-integration"},
        {"com.corvane.Corvane-Vell-2", "corvane-vell"},
        {"com.corvane.Uninstaller", "corvane-uninstall"},
        {"com.corvane.uninstallerhelper", "corvane-uninstall-helper"},
    };
    for (const auto& program : programs) {
        SCOPED_TRACE(program.bundleIdentifier);
        EXPECT_EQ(InstalledPrograms::executablePath(program.bundleIdentifier), folder + '/' + program.executable);
    }
}

TEST(InstalledPrograms, NamesNoProgramForOtherIdentifiers)
{
    // The integration application's flags suite is named like the application once was.
    for (const char* identifier : {"com.corvane.appintegration", "com.apple.TextEdit", ""}) {
        SCOPED_TRACE(identifier);
        EXPECT_EQ(InstalledPrograms::executablePath(identifier), "");
    }
}

TEST(InstalledPrograms, AStandInFolderReplacesTheProgramFolder)
{
    const QString standIns = CorvaneTest::currentHome().root() + "/stand-ins";
    QDir().mkpath(standIns);
    qputenv("CORVANE_APP_DIR", standIns.toUtf8());
    EXPECT_FALSE(InstalledPrograms::isInstalled("com.corvane.vellmac2"));

    // The name has to be the one the identifier maps to, or isInstalled would not find the file.
    QFile program(standIns + "/corvane-integration");
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\n");
    program.close();
    // The file exists now, but a newly created file has no execute permission, so it does not
    // count as installed until the owner's execute bit is added below.
    EXPECT_FALSE(InstalledPrograms::isInstalled("com.corvane.vellmac2"));

    program.setPermissions(program.permissions() | QFile::ExeOwner);
    EXPECT_TRUE(InstalledPrograms::isInstalled("com.corvane.vellmac2"));
}

TEST(UrlSchemes, EachSchemeReachesTheProgramThatHandlesItIgnoringCase)
{
    const struct {
        const char* scheme;
        const char* bundleIdentifier;
    } schemes[] = {
        {"corvapp", "com.corvane.vellagent"},   {"VFMAPP", "com.corvane.vellagent"},
        {"cvlmenu", "com.corvane.vellagent"},   {"corvOpen", "com.corvane.useractionwatcher"},
        {"CORVNOTIFY", "com.corvane.useractionwatcher"}, {"cvl", "com.corvane.vellmac2"},
        {"https", ""},                          {"", ""},
    };
    for (const auto& entry : schemes) {
        SCOPED_TRACE(entry.scheme);
        EXPECT_EQ(UrlSchemes::bundleIdentifierForScheme(entry.scheme), entry.bundleIdentifier);
        // This ties the two lookups together: an identifier given for a scheme must also name an
        // executable. Unhandled schemes have no identifier to look up.
        if (*entry.bundleIdentifier) {
            EXPECT_FALSE(InstalledPrograms::executableName(entry.bundleIdentifier).isEmpty());
        }
    }
}
