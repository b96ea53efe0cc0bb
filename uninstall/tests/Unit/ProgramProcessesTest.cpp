/*
 * Starts copies of /usr/bin/sleep as real processes and checks which of them
 * ProgramProcesses::terminate ends: those that match both the executable's path and the user id,
 * even after the file at that path was replaced.
 */
#include "ProgramProcesses.h"

#include "Support/TestHome.h"
#include "Support/TestProcess.h"
#include "UserProcesses.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace CorvaneTest;
using namespace std::chrono_literals;

namespace {

QString placeProgram(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    EXPECT_TRUE(QFile::copy("/usr/bin/sleep", path));
    ::chmod(QFile::encodeName(path).constData(), 0755);
    return path;
}

std::unique_ptr<TestProcess> runAs(uid_t uid, const QString& program)
{
    std::unique_ptr<TestProcess> process = HelperTest::runAsUser(uid, program, {"600"});
    EXPECT_TRUE(HelperTest::waitUntilRunning(*process, program));
    return process;
}

}  // namespace

TEST(ProgramProcesses, OnlyTheUsersProcessesOfTheExecutableAreEnded)
{
    ::chmod(QFile::encodeName(currentHome().root()).constData(), 0755);
    const QString watcher = placeProgram(currentHome().root() + "/bin/corvane-watcher");
    const QString elsewhere = placeProgram(currentHome().root() + "/elsewhere/corvane-watcher");
    const auto users = runAs(4242, watcher);
    const auto replaced = runAs(4242, watcher);
    const auto others = runAs(4243, watcher);
    const auto sameName = runAs(4242, elsewhere);
    // A reinstall replaced the file that one of them runs.
    QFile::remove(watcher);
    // QFile::copy does not overwrite, so the old file is removed first; on Linux the started
    // processes go on running the unlinked file while the path names a new one.
    placeProgram(watcher);

    const ProgramProcesses::Ending ending = ProgramProcesses::terminate(watcher, 4242, 10s);

    // The two processes of user 4242 count; of the others, one runs the same file as user 4243 and
    // one a file of the same name in another folder.
    EXPECT_EQ(ending.found, 2);
    EXPECT_EQ(ending.remaining, 0);
    EXPECT_TRUE(users->waitForExit(5s));
    EXPECT_TRUE(replaced->waitForExit(5s));
    EXPECT_TRUE(others->running());
    EXPECT_TRUE(sameName->running());
}
