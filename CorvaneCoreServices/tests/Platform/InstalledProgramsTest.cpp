#include "Platform/InstalledPrograms.h"

#include "Support/TestHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(InstalledPrograms, ResolvesTheSuitesBundleIdentifiersIgnoringCase)
{
    const QString folder = CorvaneTest::currentHome().systemRoot() + "/opt/corvane/bin";
    EXPECT_EQ(InstalledPrograms::executablePath("com.corvane.vellagent"), folder + "/corvane-agent");
    EXPECT_EQ(InstalledPrograms::executablePath("com.corvane.Corvane-Vell-2"), folder + "/corvane-vell");
    EXPECT_EQ(InstalledPrograms::executableName("COM.CORVANE.USERACTIONWATCHER"), "corvane-watcher");
    EXPECT_EQ(InstalledPrograms::executablePath("com.apple.TextEdit"), "");
}

TEST(InstalledPrograms, AStandInFolderReplacesTheProgramFolder)
{
    const QString standIns = CorvaneTest::currentHome().root() + "/stand-ins";
    QDir().mkpath(standIns);
    qputenv("CORVANE_APP_DIR", standIns.toUtf8());
    EXPECT_FALSE(InstalledPrograms::isInstalled("com.corvane.appintegration"));

    QFile program(standIns + "/corvane-integration");
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\n");
    program.close();
    EXPECT_FALSE(InstalledPrograms::isInstalled("com.corvane.appintegration"));

    program.setPermissions(program.permissions() | QFile::ExeOwner);
    EXPECT_TRUE(InstalledPrograms::isInstalled("com.corvane.appintegration"));
}
