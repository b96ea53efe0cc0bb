#include "UninstallerRun.h"

#include "Support/TestFiles.h"
#include "Support/TestHome.h"
#include "UninstallerConstants.h"
#include "UserProcesses.h"

#include <QFileInfo>

using namespace HelperTest;

namespace {

const QString kReverting = QStringLiteral("Reverting back the uninstallation");
const QString kRolledBack = QStringLiteral("Corvane Vell Desktop for Mac has been successfully rolled back.");
const QString kHelperEnded = QStringLiteral("The uninstaller's privileged helper ended before");

QString description(qint64 task) { return UninstallerConstants::task(task)->value("description").section('\n', 0, 0); }
QJsonObject answer(const char* button) { return {{"alert", button}}; }
QJsonObject onLine(const QString& text, const char* action) { return {{"line", text}, {"do", action}}; }

}  // namespace

class UninstallerSecondQuit : public UninstallerRun, public testing::WithParamInterface<qint64> {};

// However often the user quits during the rollback, it runs to its end first:
// a rollback left half way would leave the suite half removed.
TEST_P(UninstallerSecondQuit, WaitsForTheRollback)
{
    const Tree before = treesOfTheInstall();

    // The Quit command goes on at once; closing the window asks again, and "Yes" waits as well.
    const WindowRun run = this->run({}, {answer("Yes"), onLine(description(GetParam()), "quit"), answer("Yes"),
                                         onLine(kReverting, "quit"), onLine(kReverting, "close"), answer("Yes"),
                                         answer("OK")});

    ASSERT_TRUE(run.ended) << run.standardError.toStdString();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.alertTexts().last(), kRolledBack);
    EXPECT_EQ(run.lastOutput().split('\n').last(), "revert " + description(0));
    EXPECT_EQ(differences(before, treesOfTheInstall()).join('\n').toStdString(), "");
}

// Quit while the programs are quit, and once the files are moved.
INSTANTIATE_TEST_SUITE_P(AtTasks, UninstallerSecondQuit, testing::Values(2, 5, 9));

// The user is asked before anything is removed, and "No" removes nothing.
TEST_F(UninstallerRun, TheUserMayStopAtTheDocumentsWithUnsentEdits)
{
    const Tree before = treesOfTheInstall();

    const WindowRun run = this->run({}, {answer("No")});

    ASSERT_TRUE(run.ended) << run.standardError.toStdString();
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.alerts.size(), 1);
    EXPECT_TRUE(run.alertTexts().first().endsWith(document())) << run.alertTexts().first().toStdString();
    EXPECT_EQ(differences(before, treesOfTheInstall()).join('\n').toStdString(), "");
    EXPECT_TRUE(runFolders().isEmpty());
}

// A helper that dies in the middle of the removal, or of its rollback, leaves a
// window that says what was put back and may be closed; the next start of the
// uninstaller puts back the rest, exactly.
TEST_F(UninstallerRun, AfterTheHelperDiedTheNextRunPutsEverythingBack)
{
    const Tree before = treesOfTheInstall();
    struct Death {
        const char* fault;
        QJsonArray steps;
        QString told;
    };
    const Death deaths[] = {
        {"die 9 1", {answer("Yes"), answer("OK"), onLine(kHelperEnded, "click")}, "ended before the removal was done"},
        {"die-rollback 5", {answer("Yes"), onLine(description(7), "click"), answer("OK"), onLine(kHelperEnded, "click")},
         "Not put back:\n- " + description(5)},
    };
    for (const Death& death : deaths) {
        SCOPED_TRACE(death.fault);
        installFaultyHelper(death.fault);
        const WindowRun cut = this->run({}, death.steps);
        ASSERT_TRUE(cut.ended) << cut.standardError.toStdString();
        EXPECT_EQ(cut.exitCode, 0);
        ASSERT_FALSE(cut.alerts.isEmpty());
        EXPECT_TRUE(cut.alertTexts().last().contains(death.told)) << cut.alertTexts().last().toStdString();
        EXPECT_EQ(runFolders().size(), 1);

        installProgram(CorvaneTest::builtProgram("corvane-uninstall-helper"), installedHelper());
        QFile::remove(installedHelper() + ".fault");
        const WindowRun next = this->run({}, {answer("Yes"), answer("Put back"), answer("OK")});
        ASSERT_TRUE(next.ended) << next.standardError.toStdString();
        EXPECT_TRUE(next.alertTexts().value(1).startsWith("An earlier removal")) << next.alertTexts().join('\n').toStdString();
        EXPECT_EQ(next.alertTexts().last(), kRolledBack);
        Tree after = treesOfTheInstall();
        Tree expected = before;
        for (Tree* tree : {&after, &expected})
            tree->removeIf([](const auto& entry) { return entry.key().startsWith("system/opt/corvane/bin/corvane-uninstall-helper"); });
        EXPECT_EQ(differences(expected, after).join('\n').toStdString(), "");
        EXPECT_TRUE(runFolders().isEmpty());
    }
}

// Silent mode completes a removal that was cut short, as it would have completed.
TEST_F(UninstallerRun, SilentModeCompletesARemovalThatWasCutShort)
{
    const QStringList installed = linesOf(systemPath("Library/Application Support/Corvane/installed-files.txt"));
    installFaultyHelper("die 11 1");
    const WindowRun cut = this->run({"silent"}, {});
    ASSERT_TRUE(cut.ended) << cut.standardError.toStdString();
    ASSERT_EQ(runFolders().size(), 1);
    EXPECT_TRUE(isThere(homePath("Library/Application Support/Corvane")));

    installProgram(CorvaneTest::builtProgram("corvane-uninstall-helper"), installedHelper());
    QFile::remove(installedHelper() + ".fault");
    const WindowRun next = this->run({"silent"}, {});

    ASSERT_TRUE(next.ended) << next.standardError.toStdString();
    EXPECT_EQ(next.exitCode, 0);
    EXPECT_TRUE(next.alerts.isEmpty());
    // Silent mode keeps the applications folder with the uninstaller, its helper and the helper's action.
    for (const QString& path : installed) {
        const bool kept = path.startsWith("/opt/corvane/") || path.startsWith("/Applications/Corvane/") ||
            path.endsWith("com.corvane.UninstallerHelper.policy");
        EXPECT_TRUE(kept || !isThere(systemPath(path))) << path.toStdString();
    }
    EXPECT_FALSE(isThere(systemPath("opt/corvane/bin/corvane-watcher")));
    EXPECT_TRUE(isThere(installedHelper()));
    for (const char* gone : {"Library", ".config/systemd/user/com.corvane.UserActionWatcher.Monitor.service"})
        EXPECT_FALSE(isThere(homePath(gone))) << gone;
    EXPECT_TRUE(isThere(document()));
    EXPECT_TRUE(runFolders().isEmpty());
}

// Two removals of one user would work on the same files at once: the second is refused.
TEST_F(UninstallerRun, ASecondUninstallerOfTheUserIsRefusedWithTheFirstNamed)
{
    // An uninstaller that still runs from the place of the one installed since.
    const QString installed = CorvaneTest::currentHome().root() + "/corvane-uninstall";
    ASSERT_TRUE(QFile::copy(installedUninstaller(), installed));
    installProgram("/usr/bin/sleep", installedUninstaller());
    const auto first = runAsUser(kUser, installedUninstaller(), {"600"});
    ASSERT_TRUE(waitUntilRunning(*first, installedUninstaller()));
    installProgram(installed, installedUninstaller());
    const Tree before = treesOfTheInstall();

    const WindowRun run = this->run({}, {answer("OK")});

    ASSERT_TRUE(run.ended) << run.standardError.toStdString();
    EXPECT_EQ(run.alertTexts(), QStringList{"Another uninstaller runs already (process " +
                                            QString::number(first->processId()) + "): let it end first."});
    EXPECT_EQ(pkexecRecord(), QString());
    EXPECT_EQ(differences(before, treesOfTheInstall()).join('\n').toStdString(), "");
}
