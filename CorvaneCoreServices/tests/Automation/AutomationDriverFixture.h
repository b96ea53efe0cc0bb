#pragma once

#include "AutomationFiles.h"

#include "AutomationSwitches/Automation.h"
#include "Engine/EngineSaveFixture.h"
#include "Session/ConfigurationFixtures.h"
#include "Session/CorvaneConfiguration.h"
#include "Support/LogCapture.h"
#include "Support/RecordingMailScript.h"

#include <QDir>
#include <QFile>

namespace AutomationDriverFixture {

using namespace EngineSaveFixture;

// An automation object whose command line is the one a test gives, as the
// integration application would have been started with it.
class LaunchedAutomation : public Automation {
public:
    explicit LaunchedAutomation(QStringList commandLine = {}) : m_commandLine(std::move(commandLine)) {}
    QStringList processArguments() override { return m_commandLine; }

private:
    QStringList m_commandLine;
};

// The drivers as the integration application runs them against the test
// server, signed in as JDOE with LIB!1234.2 checked out: the automation switch
// on, the result plist empty, and recording stand-ins in the script folder.
class AutomationDriverTest : public EngineSaveTest {
protected:
    void SetUp() override
    {
        EngineSaveTest::SetUp();
        writeUserSettings({});
        ASSERT_TRUE(QDir().mkpath(Folders::scriptFolder()));
        QFile::remove(AutomationFiles::resultPath());
        writeInput({});
    }

    void TearDown() override
    {
        QFile::remove(AutomationFiles::inputPath());
        QFile::remove(AutomationFiles::resultPath());
        EngineSaveTest::TearDown();
    }

    // The user's configuration with every log line let through, and the session
    // signed in again after its load.
    void writeUserSettings(const QVariantMap& values)
    {
        QVariantMap settings = values;
        settings.insert("Enable Logging", true);
        settings.insert("Log Level", "3");
        ConfigurationFixtures::writeUser(settings);
        Global::Config().loadConfig();
        Global::setServerURL(server.serverName());
        token = signIn();
        CorvaneTest::logEverythingTo(logFolder());
    }

    // The input plist: the switch on, with the given values.
    static void writeInput(const QVariantMap& values)
    {
        QVariantMap input = values;
        input.insert("isAutomation", "YES");
        AutomationFiles::writeXml(AutomationFiles::inputPath(), input);
    }

    static QVariantMap result() { return QFileInfo::exists(AutomationFiles::resultPath()) ? AutomationFiles::resultDictionary() : QVariantMap(); }

    void redirect(const QStringList& arguments, Mode mode, const QString& uploadfileName = {},
                  const QStringList& commandLine = {})
    {
        const QString serverName = server.serverName();
        call([&] {
            LaunchedAutomation(commandLine).redirectHooks(arguments, token, mode, uploadfileName, serverName);
            return true;
        });
    }

    // Everything a run could have written where the harness or the user reads it.
    static QByteArray writtenOutput()
    {
        return AutomationFiles::readBytes(AutomationFiles::resultPath()) + CorvaneTest::loggedContent(logFolder());
    }
    static QString logFolder() { return home() + "/logs"; }

    // A stand-in for an installed script that records its arguments.
    static CorvaneTest::MailScript recordingScript(const QString& name)
    {
        QFile::remove(CorvaneTest::currentHome().root() + "/" + name + ".args");
        return CorvaneTest::MailScript(name);
    }
};

}  // namespace AutomationDriverFixture
