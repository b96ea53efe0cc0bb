#include "Platform/Folders.h"
#include "Session/RecordingProgram.h"
#include "Support/ChildMode.h"
#include "Support/TestProcess.h"
#include "UI/NotificationMessageHandler.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <cstdio>

using namespace std::chrono_literals;

// Shows a feedback message and says when the call has returned.
CORVANE_TEST_CHILD_MODE(sendFeedback)
{
    NotificationMessageHandler::sendFeedback("Saved", "The document was saved.", "Plan.docx");
    std::fputs("returned\n", stdout);
    std::fflush(stdout);
    return 0;
}

namespace {

TEST(Feedback, TheCommonScriptGetsTheThreeTextsAsTheyAre)
{
    ASSERT_TRUE(QDir().mkpath(Folders::scriptFolder()));
    const CorvaneTest::RecordingProgram script(Folders::scriptFolder() + "/.Corvane.Common.scpt");
    const QString title = "Saved \"Plan\"";
    const QString message = "back\\slash \\\" end; $(id) `id`\nsecond line";
    const QString fileName = "/home/a b/R&D [v2] 'x'.docx";

    NotificationMessageHandler::sendFeedback(title, message, fileName);
    EXPECT_EQ(script.arguments(), (QStringList{"displayFeedback", title, message, fileName}));
}

TEST(Feedback, AScriptThatCannotRunIsReportedOnStandardOutput)
{
    const struct {
        const char* what;
        int exitStatus;  // -1: no script installed
    } cases[] = {{"missing", -1}, {"failing", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(Folders::scriptFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Folders::scriptFolder()));
        std::optional<CorvaneTest::RecordingProgram> script;
        if (c.exitStatus >= 0)
            script.emplace(Folders::scriptFolder() + "/.Corvane.Common.scpt", c.exitStatus);

        CorvaneTest::TestProcess child(QCoreApplication::applicationFilePath(), {},
                                       CorvaneTest::childEnvironment("sendFeedback"));
        ASSERT_TRUE(child.waitForExit(20s));
        EXPECT_EQ(child.exitCode(), 0);
        const QString output = QString::fromUtf8(child.standardOutput());
        EXPECT_TRUE(output.contains("The script " + Folders::scriptFolder() + "/.Corvane.Common.scpt")) << output.toStdString();
        EXPECT_TRUE(output.endsWith("returned\n")) << output.toStdString();
    }
}

}  // namespace
