#include "IntegrationProgram.h"

#include <QFile>

#include <csignal>

using namespace std::chrono_literals;

namespace {

using IntegrationProgram::ProgramRun;

class IntegrationAppProgram : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(program.watcherListens); }

    ProgramRun program;
};

TEST_F(IntegrationAppProgram, WithoutArgumentsItEndsAtOnceLeavingNothing)
{
    EXPECT_EQ(program.run({}), 0);
    EXPECT_TRUE(program.notices.isEmpty());
    program.expectNothingLeft();
}

TEST_F(IntegrationAppProgram, ALinkWithABadEscapeStartsNothing)
{
    EXPECT_EQ(program.run({"cvl:dms=127.0.0.1&&lib=LIB&&num=%zz"}), 0);
    EXPECT_TRUE(program.notices.isEmpty());
    program.expectNothingLeft();
}

TEST_F(IntegrationAppProgram, ASaveTellsTheWatcherAndClearsItsFlagsAtTheEnd)
{
    const QString folder = CorvaneTest::currentHome().root() + "/docs";
    QDir().mkpath(folder);
    const QString document = folder + "/Report.docx";
    QFile(document).open(QIODevice::WriteOnly);
    // The agent counts as running, so the sign-in window does not wait for one to start.
    ASSERT_TRUE(RunningPrograms::registerCurrentProcess("com.corvane.vellagent", "Corvane Agent"));
    auto process = program.start({"Save", document, "Word", document});

    // Without a session the save's filing window would ask for a sign-in; the
    // program is ended on its way, as a user logging out would end it. The
    // signal goes without waiting: the program may be handing this test a notice.
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !program.noticesOfProcess().isEmpty(); }, 30s));
    ASSERT_EQ(::kill(pid_t(program.pid), SIGTERM), 0);

    EXPECT_EQ(program.finish(*process), 0);
    const QUrlQuery notice{QUrl(program.notices.last())};
    EXPECT_EQ(notice.queryItemValue("processid"), QString::number(program.pid));
    EXPECT_EQ(notice.queryItemValue("executionAction"), "WordAction");
    EXPECT_EQ(notice.queryItemValue("currentAction"), "currentWordAction");
    EXPECT_EQ(notice.queryItemValue("filename"), "Report.docx");
    RunningPrograms::unregisterCurrentProcess();
    program.expectNothingLeft();
}

}  // namespace
