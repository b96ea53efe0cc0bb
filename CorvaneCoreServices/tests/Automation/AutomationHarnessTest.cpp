/*
 * Runs the automation script under python3 with a small probe program as its payload, and checks
 * the JSON report that the script prints. The report carries the probe's exit code, its standard
 * output and the result property list it left behind. The tests steer the probe through --set
 * options, which stand before the "--" that separates them from the program to run.
 */
#include "AutomationSwitches/Automation.h"

#include "AutomationFiles.h"
#include "Support/TestProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Runs the probe program through the harness script; gives the script's report.
QJsonObject runProbe(const QStringList& harnessArguments)
{
    const QString python = QStandardPaths::findExecutable("python3");
    EXPECT_FALSE(python.isEmpty()) << "python3 is missing; run scripts/setup";
    CorvaneTest::TestProcess harness(
        python, QStringList{CORVANE_AUTOMATION_RUN_SCRIPT} + harnessArguments +
                    QStringList{"--", CorvaneTest::builtProgram("corvane-test-automation-probe")});
    EXPECT_TRUE(harness.waitForExit(std::chrono::seconds(60)));
    // This is the script's own exit code, which has to be 0 even when the probe fails; the probe's
    // code is in the report, as in the test that expects 3 there.
    EXPECT_EQ(harness.exitCode(), 0) << harness.standardError().toStdString();
    QJsonParseError error;
    const QJsonDocument report = QJsonDocument::fromJson(harness.standardOutput(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return report.object();
}

}  // namespace

TEST(AutomationHarness, WritesTheInputRunsTheProgramAndReadsItsResults)
{
    // The form with --keep-results comes last because the mode check after the loop needs the
    // result file on disk.
    for (const char* form : {"--binary", "--keep-results"}) {
        SCOPED_TRACE(form);
        const QJsonObject report = runProbe({form, "--set", "isAutomation=YES", "--set", "DocumentID=Active!32716.1"});
        // The default of -1 keeps a report without an exit code from passing as 0.
        EXPECT_EQ(report.value("exitCode").toInt(-1), 0);
        EXPECT_EQ(report.value("stdout").toString(), "true\ntrue\n");
        EXPECT_EQ(report.value("results").toObject().toVariantMap(),
                  (QVariantMap{{"Status", "YES"},
                               {"NewDocumentID", "Active!32716.1"},
                               {"status", true},
                               {"AccessToken", "probe-access"},
                               {"RefreshToken", "probe-refresh"}}));
    }
    EXPECT_EQ(AutomationFiles::modeOf(AutomationFiles::resultPath()), 0600u);
}

TEST(AutomationHarness, WithoutTheSwitchTheProgramLeavesNoResult)
{
    // An old result is put in place first, so the null results below also show that a stale file
    // is not reported as the probe's.
    AutomationFiles::writeXml(AutomationFiles::resultPath(), QVariantMap{{"Status", "YES"}});
    // The switch is compared with its case: "yes" does not turn automation on.
    const QJsonObject report = runProbe({"--set", "isAutomation=yes"});
    EXPECT_EQ(report.value("exitCode").toInt(-1), 3);
    EXPECT_TRUE(report.value("results").isNull());
    EXPECT_EQ(report.value("stdout").toString(), "");
}

TEST(AutomationHarness, AComponentTestGivesTheArrayForm)
{
    const QJsonObject report = runProbe({"--set", "isComponentTesting=YES"});
    EXPECT_EQ(report.value("exitCode").toInt(-1), 0);
    const QJsonArray entries = report.value("results").toArray();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.at(0).toObject().value("Message"), "FILE CLOSED");
}
