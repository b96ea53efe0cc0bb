#pragma once

#include "Support/TestProcess.h"
#include "TreeSnapshot.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/types.h>

#include <memory>

namespace HelperTest {

// Whether anything is at the path, a link counting as itself.
bool isThere(const QString& path);
// The lines of a list file, empty ones left out.
QStringList linesOf(const QString& path);

// Test users, known to the helper through nss_wrapper only: the test user
// owns the test's home, the other user is anyone else on the machine.
inline constexpr uid_t kUser = 4242;
inline constexpr uid_t kOtherUser = 4243;

// The suite installed by scripts/install in the test's system root and
// registered in its home, the home handed to the test user, and a root-owned
// set-user-id stand-in for pkexec beside them, as the removal finds a real
// installation.
class SuiteForUser : public testing::Test {
protected:
    void SetUp() override;

    QString systemPath(const QString& relative) const;
    QString homePath(const QString& relative) const;
    QString installedHelper() const { return systemPath("opt/corvane/bin/corvane-uninstall-helper"); }
    QString installedUninstaller() const { return systemPath("opt/corvane/bin/corvane-uninstall"); }
    QString pkexec() const;

    // The test's environment with the test users known (nss_wrapper).
    QProcessEnvironment usersEnvironment() const;

    // The helper's log, and the run folders under its backup folder.
    QString logText() const;
    QStringList runFolders() const;
    // Whether a run folder holds the backup of `relative` (below the system
    // root or the home, as `owner` says: "system" or "user").
    bool isBackedUp(const QString& owner, const QString& relative) const;

    // Puts a copy of `program` at `installed`, owned by root, as the install would.
    static void installProgram(const QString& program, const QString& installed);
    // The helper with a fault in the installed helper's place; `fault` as
    // FaultyHelper.cpp reads it ("fail 7", "die 11 2", "die-rollback 5").
    void installFaultyHelper(const QString& fault) const;
    // The processes that run the installed helper.
    QList<pid_t> helperProcesses() const;
    // A program that only waits, put in the installed watcher's place and run as `uid`.
    std::unique_ptr<CorvaneTest::TestProcess> startWatcherStandIn(uid_t uid);

    // scripts/install run with `arguments` for the test's root, to its end.
    struct ScriptRun {
        int exitCode = -1;
        QString standardOutput;
        QString standardError;
    };
    static ScriptRun runInstallScript(const QStringList& arguments);

    // Makes a file of the test user in the home.
    void writeUserFile(const QString& relative, const QByteArray& bytes, mode_t mode);

    // Both trees the helper works on, less its own log and backups.
    Tree installedTrees() const;

    // Hands the folder and all in it to the user.
    static void handTreeTo(const QString& folder, uid_t uid);
    static void copyProgram(const QString& from, const QString& to, uid_t owner, gid_t group, mode_t mode);

private:
    void writeUserDatabase() const;
};

}  // namespace HelperTest
