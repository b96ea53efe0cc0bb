#include "IntegrationProgram.h"

#include <QFile>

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
    // Without the filing windows the save mode has nothing to show, and ends.
    EXPECT_EQ(program.run({"Save", document, "Word", document}), 0);
    ASSERT_FALSE(program.notices.isEmpty());
    const QUrlQuery notice{QUrl(program.notices.last())};
    EXPECT_EQ(notice.queryItemValue("processid"), QString::number(program.pid));
    EXPECT_EQ(notice.queryItemValue("executionAction"), "WordAction");
    EXPECT_EQ(notice.queryItemValue("currentAction"), "currentWordAction");
    EXPECT_EQ(notice.queryItemValue("filename"), "Report.docx");
    program.expectNothingLeft();
}

}  // namespace
