#include "Session/Global.h"

#include "Platform/Folders.h"
#include "Session/CorvaneConfiguration.h"
#include "Session/RecordingProgram.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using CorvaneTest::RecordingProgram;

namespace {

// Quotes, a backtick command, a variable, a backslash and a dash: a command line put together for
// a shell would split or expand this text, so it arrives unchanged only if it is passed as one
// plain argument.
const QString kHostile = QStringLiteral("Rep'ort [v2] \"$x\";`id` \\ -a.docx");

class ScriptCommandTest : public testing::Test {
protected:
    // RecordingProgram does not create directories, so the folder must be there before a test
    // calls script().
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(Folders::scriptFolder())); }

    static RecordingProgram script(const QString& fileName, int exitStatus = 0)
    {
        return RecordingProgram(Folders::scriptFolder() + '/' + fileName, exitStatus);
    }

    // Settings the gated scripts read, in the user configuration file.
    static void writeUserConfiguration(bool refreshFooter, bool markEmailsAsFiled)
    {
        const QString folder = Folders::userApplicationSupport() + "/Corvane/Configuration";
        QDir().mkpath(folder);
        QFile file(folder + "/com.corvane.configuration.plist");
        // Opening for writing truncates the file, so a second call replaces both settings.
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>") +
                   "<key>Refresh Footer</key><" + (refreshFooter ? "true" : "false") + "/>" +
                   "<key>Mark Emails as Filed</key><" + (markEmailsAsFiled ? "true" : "false") + "/>" +
                   "</dict></plist>\n");
    }
};

}  // namespace

TEST_F(ScriptCommandTest, EachScriptReceivesExactlyItsArguments)
{
    struct Case {
        QString fileName;
        std::function<bool()> call;
        QStringList expected;
    };
    const Case cases[] = {
        {".savedocument.scpt", [] { return Global::SaveAndCloseDocument(kHostile); }, {kHostile, "true"}},
        {".closedocument.scpt", [] { return Global::closeDocument("Microsoft Word", kHostile); },
         {"Microsoft Word", kHostile}},
        {"insert.scpt", [] { return Global::insertHyperLink("link", "1234", "2", "cvl://$a b", kHostile, ""); },
         {"link", "1234", "2", "cvl://$a b", kHostile, ""}},
        {"CorvaneAppleEmailFiling.scpt", [] { return Global::markAppleEmailAsFiled(kHostile); }, {kHostile}},
    };
    for (const Case& c : cases) {
        const RecordingProgram recorder = script(c.fileName);
        EXPECT_TRUE(c.call()) << c.fileName.toStdString();
        EXPECT_EQ(recorder.arguments(), c.expected) << c.fileName.toStdString();
    }
}

TEST_F(ScriptCommandTest, AFailingOrMissingScriptIsAFailure)
{
    const RecordingProgram failing = script("insert.scpt", 1);
    EXPECT_FALSE(Global::insertHyperLink("link", "1234", "2", "cvl://a", "Plan", "Plan"));
    // Shows that the false above came from the script's exit status 1 and not from a failure to
    // find or start it.
    EXPECT_TRUE(failing.wasStarted());

    EXPECT_FALSE(Global::SaveAndCloseDocument("Word"));  // not installed

    // Present but not executable: it cannot be started.
    QFile plain(Folders::scriptFolder() + "/.closedocument.scpt");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_FALSE(Global::closeDocument("Word", "close"));
}

TEST_F(ScriptCommandTest, GatesThatDoNotHoldRunNothing)
{
    const RecordingProgram insert = script("insert.scpt");
    const RecordingProgram filing = script("CorvaneEmailFiling.scpt");

    // With both settings off the calls still return true: a closed gate counts as success, and the
    // missing records alone show that nothing ran.
    writeUserConfiguration(false, false);
    Global::Config().reInitialize();
    EXPECT_TRUE(Global::insertActionHandler("footer"));
    EXPECT_TRUE(Global::markEmailAsFiled("Inbox"));
    EXPECT_FALSE(insert.wasStarted());
    EXPECT_FALSE(filing.wasStarted());

    writeUserConfiguration(true, true);
    Global::Config().reInitialize();
    EXPECT_TRUE(Global::insertActionHandler("footer"));
    // The "$1" must reach the script literally, without any expansion.
    EXPECT_TRUE(Global::markEmailAsFiled("Inbox/Filed $1"));
    EXPECT_EQ(insert.arguments(), QStringList{"footer"});
    EXPECT_EQ(filing.arguments(), QStringList{"Inbox/Filed $1"});

    // The gate is still open here, yet a missing filing script is reported as success, unlike the
    // missing save script in the test above.
    QFile::remove(filing.path());
    QFile::remove(Folders::scriptFolder() + "/CorvaneAppleEmailFiling.scpt");
    EXPECT_TRUE(Global::markEmailAsFiled("Inbox"));
    EXPECT_TRUE(Global::markAppleEmailAsFiled("Inbox"));
}
