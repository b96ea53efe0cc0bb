#include "ProgramRunSupport.h"

#include "Platform/UrlChannel.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"
#include "Support/Wait.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ProgramRunSupport::expectSuitesClean;

namespace {

// The built program in the test's home, with a stand-in watcher that takes its
// notices and no other program of the suite to start.
class IntegrationAppProgram : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(watcherListens);
        QObject::connect(&watcher, &UrlReceiver::urlReceived, [this](const QString& url) { notices << url; });
    }

    // Runs the program to its end within 30 s, taking the watcher's notices meanwhile.
    int run(const QStringList& arguments)
    {
        CorvaneTest::TestProcess process(CorvaneTest::builtProgram("corvane-integration"), arguments, environment);
        EXPECT_TRUE(process.started());
        pid = process.processId();
        const bool ended = CorvaneTest::waitUntil([&] { return !process.running(); }, 30s);
        EXPECT_TRUE(ended) << process.standardError().toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return ended ? process.exitCode() : -1;
    }

    UrlReceiver watcher;
    bool watcherListens = watcher.listen(QStringLiteral("com.corvane.useractionwatcher"));
    QStringList notices;
    QProcessEnvironment environment = ProgramRunSupport::programEnvironment();
    qint64 pid = 0;
};

TEST_F(IntegrationAppProgram, WithoutArgumentsItEndsAtOnceLeavingNothing)
{
    EXPECT_EQ(run({}), 0);
    EXPECT_TRUE(notices.isEmpty());
    expectSuitesClean();
}

TEST_F(IntegrationAppProgram, ALinkWithABadEscapeStartsNothing)
{
    EXPECT_EQ(run({"cvl:dms=127.0.0.1&&lib=LIB&&num=%zz"}), 0);
    EXPECT_TRUE(notices.isEmpty());
    expectSuitesClean();
}

TEST_F(IntegrationAppProgram, ASaveTellsTheWatcherAndClearsItsFlagsAtTheEnd)
{
    const QString folder = CorvaneTest::currentHome().root() + "/docs";
    QDir().mkpath(folder);
    const QString document = folder + "/Report.docx";
    QFile(document).open(QIODevice::WriteOnly);
    // Without the filing windows the save mode has nothing to show, and ends.
    EXPECT_EQ(run({"Save", document, "Word", document}), 0);
    ASSERT_FALSE(notices.isEmpty());
    const QUrlQuery notice{QUrl(notices.last())};
    EXPECT_EQ(notice.queryItemValue("processid"), QString::number(pid));
    EXPECT_EQ(notice.queryItemValue("executionAction"), "WordAction");
    EXPECT_EQ(notice.queryItemValue("currentAction"), "currentWordAction");
    EXPECT_EQ(notice.queryItemValue("filename"), "Report.docx");
    expectSuitesClean();
}

}  // namespace
