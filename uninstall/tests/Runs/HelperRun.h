#pragma once

#include "Support/TestProcess.h"
#include "TreeSnapshot.h"
#include "UserProcesses.h"

#include <QJsonObject>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/types.h>

#include <memory>

namespace HelperTest {

// Test users, known to the helper through nss_wrapper only: the test user
// owns the test's home, the other user is anyone else on the machine.
inline constexpr uid_t kUser = 4242;
inline constexpr uid_t kOtherUser = 4243;

// The uninstaller's part, run as a user: each request line gets one answer.
class Client {
public:
    Client(const QString& program, uid_t uid, const QStringList& arguments, const QProcessEnvironment& environment);

    // The answer to one request line ("runTaskNumber 3 false"); the line
    // printed also carries "error" and "refusal".
    QJsonObject request(const QString& line);
    QJsonValue answer(const QString& line) { return request(line).value("answer"); }
    // Ends the conversation and waits for the client's end.
    bool waitForExit();

private:
    std::unique_ptr<CorvaneTest::TestProcess> m_process;
    int m_sent = 0;
};

// A test of the installed helper: the suite installed by scripts/install in
// the test's system root and registered in its home, the home handed to the
// test user, and a root-owned set-user-id stand-in for pkexec beside them.
// The client is put in the installed uninstaller's place and run as the test
// user, so the helper's parent is that installed program, as in real use.
class HelperRun : public testing::Test {
protected:
    void SetUp() override;

    QString systemPath(const QString& relative) const;
    QString homePath(const QString& relative) const;
    QString installedHelper() const { return systemPath("opt/corvane/bin/corvane-uninstall-helper"); }
    QString installedUninstaller() const { return systemPath("opt/corvane/bin/corvane-uninstall"); }
    QString pkexec() const;

    // The client started through the stand-in pkexec as `uid`, from `program`
    // (by default the installed uninstaller's place).
    std::unique_ptr<Client> startClient(uid_t uid = kUser, const QString& program = {},
                                        const QProcessEnvironment& additions = {});
    // setUserLibraryPath with the test user's library, as the uninstaller starts.
    std::unique_ptr<Client> startClientForUser();

    // The helper's log, and the run folders under its backup folder.
    QString logText() const;
    QStringList runFolders() const;
    // Whether a run folder holds the backup of `relative` (below the system
    // root or the home, as `owner` says: "system" or "user").
    bool isBackedUp(const QString& owner, const QString& relative) const;

    // A program that only waits, put in the installed watcher's place and run as `uid`.
    std::unique_ptr<CorvaneTest::TestProcess> startWatcherStandIn(uid_t uid);

    // Runs tasks first to last, forwards or backwards, expecting each to
    // answer with its status true and the table's text.
    void runTasks(Client& client, qint64 first, qint64 last, bool rollBack);

    // Makes a file of the test user in the home.
    void writeUserFile(const QString& relative, const QByteArray& bytes, mode_t mode);

    // Both trees the helper works on, less its own log and backups.
    Tree installedTrees() const;

private:
    void writeUserDatabase() const;
};

}  // namespace HelperTest
