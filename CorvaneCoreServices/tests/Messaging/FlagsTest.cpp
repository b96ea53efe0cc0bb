/*
 * Covers the small flags that programs leave for one another in several settings suites: action
 * flags, single on/off texts, the sign-in window's state with its owner, and entries kept per
 * document. Most tests write through the controller and look at the raw suite, or the other way
 * round, so that the stored type and key are fixed as well as the answer. Where several programs
 * matter, this test program is started again or forked. The tests rely on suites that are empty
 * when they begin, as the exact counts and the first failing removals show.
 */
#include "Messaging/NotificationController.h"

#include "Platform/ProcessProbe.h"
#include "Platform/UserDefaults.h"
#include "Support/ChildMode.h"
#include "Support/TestProcess.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Shared by the writing process and the check: two writers with 250 flags make 500 keys.
constexpr int kFlagsPerProcess = 250;

// In this suite the document's name is the key, and its value is a dictionary describing the
// action on it.
UserDefaults automatorActions() { return UserDefaults("com.corvane.automatorActions"); }

// An entry as a whole, without an Automator_ID, so reading that id from it gives an empty text.
const QVariantMap kAgentEntry{{"cvAI_ID", "0"},
                              {"ApplicationName", "Word"},
                              {"serviceMenuAction", "Save"},
                              {"SaveAndSync_AS_Initiated", false},
                              {"ExplicitServiceMenuAction", true},
                              {"SaveAndSync_cvAI_Initiated", false}};

}  // namespace

CORVANE_TEST_CHILD_MODE(setManyActionFlags)
{
    // The prefix keeps the keys of the two writers apart, so a missing key means a lost write and
    // not one overwritten by its namesake.
    const QString prefix = qEnvironmentVariable("FLAG_PREFIX");
    for (int i = 0; i < kFlagsPerProcess; ++i) {
        const QString flag = prefix + QString::number(i) + "Action";
        // Odd numbers store a Boolean, even ones a text under a key starting with current: with
        // the prefix Word, 3 gives Word3Action and 4 gives currentWord4Action.
        const bool stored = i % 2 ? NotificationController::setExecutionActionFlag(flag, true)
                                  : NotificationController::setCurrentActionFlag("current" + flag, "Open Document");
        if (!stored)
            return 1;
    }
    return 0;
}

TEST(ActionFlags, TwoProcessesSettingDifferentFlagsOfOneSuiteLoseNone)
{
    // Both processes are started before either is waited for, so their writes overlap. If one
    // wrote back the suite as it had read it earlier, flags of the other would vanish.
    std::vector<std::unique_ptr<CorvaneTest::TestProcess>> writers;
    for (const QString prefix : {"Word", "Excel"}) {
        QProcessEnvironment environment = CorvaneTest::childEnvironment("setManyActionFlags");
        environment.insert("FLAG_PREFIX", prefix);
        writers.push_back(std::make_unique<CorvaneTest::TestProcess>(QCoreApplication::applicationFilePath(),
                                                                     QStringList(), environment));
    }
    for (auto& writer : writers) {
        ASSERT_TRUE(writer->waitForExit(90s));
        EXPECT_EQ(writer->exitCode(), 0);
    }
    // Read after both have ended, so no write is still to come.
    const QVariantMap flags = UserDefaults("com.corvane.appintegration").dictionaryRepresentation();
    // The exact number also rules out stray keys, which the lookups below would not notice.
    EXPECT_EQ(flags.size(), 2 * kFlagsPerProcess);
    for (const QString prefix : {"Word", "Excel"}) {
        for (int i = 0; i < kFlagsPerProcess; ++i) {
            const QString flag = prefix + QString::number(i) + "Action";
            if (i % 2)
                EXPECT_EQ(flags.value(flag), QVariant(true)) << flag.toStdString();
            else
                EXPECT_EQ(flags.value("current" + flag), QVariant("Open Document")) << flag.toStdString();
        }
    }
}

TEST(ActionFlags, RemovalOfAnExecutionFlagTakesAnyTypeAndOfACurrentFlagOnlyText)
{
    UserDefaults suite("com.corvane.appintegration");
    EXPECT_FALSE(NotificationController::removeExecutionActionFlag("WordAction"));
    ASSERT_TRUE(NotificationController::setExecutionActionFlag("WordAction", false));
    // A stored false is a value of its own and not the same as a missing key, so there is
    // something to remove.
    EXPECT_EQ(suite.boolean("WordAction"), false);
    EXPECT_TRUE(NotificationController::removeExecutionActionFlag("WordAction"));
    EXPECT_FALSE(suite.value("WordAction").has_value()) << "the reset leaves no key behind";
    // Text where a Boolean belongs is still removed, so a flag of the wrong type cannot stay set
    // for good.
    ASSERT_TRUE(suite.setValue("ExcelAction", QString("yes")));
    EXPECT_TRUE(NotificationController::removeExecutionActionFlag("ExcelAction"));

    // A current flag holds the action's name; a number under that key is not taken for one, so the
    // removal reports false and leaves it.
    ASSERT_TRUE(suite.setValue("currentWordAction", 7));
    EXPECT_FALSE(NotificationController::removeCurrentActionFlag("currentWordAction"));
    EXPECT_EQ(suite.integer("currentWordAction"), 7);
    ASSERT_TRUE(NotificationController::setCurrentActionFlag("currentWordAction", "Insert Link"));
    EXPECT_TRUE(NotificationController::removeCurrentActionFlag("currentWordAction"));
    EXPECT_FALSE(NotificationController::removeCurrentActionFlag("currentWordAction"));
}

TEST(SingleFlags, OnlyTheText1IsOn)
{
    struct Case {
        const char* what;
        QVariant stored;
        bool on;
    };
    // The type counts as well as the value: the integer 1 and the Boolean true are off, although
    // both would convert to the text 1 or to true. An absent key is off too.
    const Case cases[] = {{"text 1", QString("1"), true}, {"text 0", QString("0"), false},
                          {"text true", QString("true"), false}, {"integer 1", 1, false},
                          {"Boolean true", true, false}, {"absent", QVariant(), false}};
    // The sign-in window's state counts only with its owner, this process here.
    ASSERT_TRUE(NotificationController::setloginWindowState("1"));
    for (const Case& c : cases) {
        // Written past the setters, which take the state as text. This replaces the state but not
        // the owner stored before the loop, so the sign-in window is judged by its text like the
        // others.
        UserDefaults("com.corvane.loginwindow").setValue("LoginScreen", c.stored);
        UserDefaults("com.corvane.saveandsync").setValue("ExplicitSaveSync", c.stored);
        UserDefaults("com.corvane.servicemenuaction").setValue("ExplicitServiceMenuAction", c.stored);
        UserDefaults("com.corvane.cvellsuiteservicemenuaction").setValue("ServiceMenuAction", c.stored);
        EXPECT_EQ(NotificationController::getloginWindowState(), c.on) << c.what;
        EXPECT_EQ(NotificationController::getExplicitSaveSync(), c.on) << c.what;
        EXPECT_EQ(NotificationController::getExplicitServiceMenuAction(), c.on) << c.what;
        EXPECT_EQ(NotificationController::getServiceMenuAction(), c.on) << c.what;
    }
}

TEST(SingleFlags, SettersWriteTheirOwnSuiteAndRemoversTakeOnlyText)
{
    ASSERT_TRUE(NotificationController::setloginWindowState("1"));
    ASSERT_TRUE(NotificationController::setExplicitSaveSync("1"));
    ASSERT_TRUE(NotificationController::setExplicitServiceMenuAction("1"));
    EXPECT_EQ(UserDefaults("com.corvane.loginwindow").string("LoginScreen"), "1");
    EXPECT_EQ(UserDefaults("com.corvane.saveandsync").string("ExplicitSaveSync"), "1");
    EXPECT_EQ(UserDefaults("com.corvane.servicemenuaction").string("ExplicitServiceMenuAction"), "1");

    // The result tells whether there was something to remove, so the second call returns false.
    EXPECT_TRUE(NotificationController::removeloginWindowState());
    EXPECT_FALSE(NotificationController::removeloginWindowState());
    EXPECT_TRUE(NotificationController::removeExplicitSaveSync());
    NotificationController::removeExplicitServiceMenuAction();
    EXPECT_FALSE(NotificationController::getExplicitServiceMenuAction());

    // The number is neither on nor removed: the remover leaves alone what it does not recognise as
    // its own text.
    UserDefaults("com.corvane.cvellsuiteservicemenuaction").setValue("ServiceMenuAction", 1);
    EXPECT_FALSE(NotificationController::removeServiceMenuAction());
    EXPECT_TRUE(UserDefaults("com.corvane.cvellsuiteservicemenuaction").value("ServiceMenuAction").has_value());
}

// A program that shows a sign-in window, until it is ended.
CORVANE_TEST_CHILD_MODE(signInWindowUp)
{
    NotificationController::setloginWindowState("1");
    // Printed after the state is stored, so the parent that sees the line can rely on it. The
    // flush is needed because output to a pipe is buffered and the line would otherwise stay here
    // while exec() runs.
    std::puts("up");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// A program killed while its sign-in window was up never resets the state:
// the window it stands for is gone with it, and must block no later sign-in.
TEST(SignInWindowState, CountsOnlyWhileTheProgramThatShowedTheWindowRuns)
{
    CorvaneTest::TestProcess other(QCoreApplication::applicationFilePath(), {},
                                   CorvaneTest::childEnvironment("signInWindowUp"));
    // Without this line the checks below could run before the other process has stored anything.
    ASSERT_FALSE(other.waitForLine("up", 10s).isEmpty()) << other.standardError().toStdString();
    EXPECT_TRUE(NotificationController::getloginWindowState()) << "another program's window is up";
    EXPECT_FALSE(NotificationController::isloginWindowOfThisProcess());

    ::kill(pid_t(other.processId()), SIGKILL);
    ASSERT_TRUE(other.waitForExit(10s));
    // SIGKILL leaves a program no chance to clean up, so the text still says 1; the answer below
    // has to come from the owner instead.
    EXPECT_EQ(UserDefaults("com.corvane.loginwindow").string("LoginScreen"), "1") << "left behind";
    EXPECT_FALSE(NotificationController::getloginWindowState());

    // A new window simply takes over the state left behind, and with it the ownership.
    ASSERT_TRUE(NotificationController::setloginWindowState("1"));
    EXPECT_TRUE(NotificationController::getloginWindowState());
    EXPECT_TRUE(NotificationController::isloginWindowOfThisProcess());
    // This process's id with another start: a process that had the id before.
    UserDefaults suite("com.corvane.loginwindow");
    const QString owner = suite.string("LoginScreenOwner").value_or(QString());
    // The owner is the process id and its start time with a space between, so 4711 98765 would
    // become 4711 1. The id alone does not prove that the owner runs, because the system gives ids
    // out again.
    ASSERT_TRUE(suite.setValue("LoginScreenOwner", owner.section(' ', 0, 0) + " 1"));
    EXPECT_FALSE(NotificationController::getloginWindowState());
    ASSERT_TRUE(suite.removeObject("LoginScreenOwner"));
    EXPECT_FALSE(NotificationController::getloginWindowState()) << "a state without its owner";

    // Closing the window removes the owner as well, so no old owner can later vouch for a state it
    // did not set.
    ASSERT_TRUE(NotificationController::setloginWindowState("0"));
    EXPECT_FALSE(NotificationController::getloginWindowState());
    EXPECT_FALSE(suite.value("LoginScreenOwner").has_value());
}

// A program killed while its window was up, that its parent has not collected
// yet, still has its id and its start, but it runs no more than one collected.
TEST(SignInWindowState, AProgramKilledAndNotYetCollectedIsNoLongerRunning)
{
    // A direct fork keeps the collecting in this test's hands, which it needs to hold the child in
    // between ended and collected.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child waits for its signal and does nothing else. Should it wake otherwise, _exit() ends
    // it without running the tests or exit handlers of the parent's copy.
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::optional<quint64> started = ProcessProbe::startTime(child);
    ASSERT_TRUE(started.has_value());
    UserDefaults suite("com.corvane.loginwindow");
    ASSERT_TRUE(suite.setValue("LoginScreen", "1"));
    // Written by hand in the same form as the controller's, id then start, because the forked
    // child stores nothing itself.
    ASSERT_TRUE(suite.setValue("LoginScreenOwner", QString::number(child) + ' ' + QString::number(*started)));
    EXPECT_TRUE(NotificationController::getloginWindowState()) << "its window is up while it runs";

    ::kill(child, SIGKILL);
    siginfo_t ended {};
    // Waits for its end and leaves it uncollected.
    ASSERT_EQ(::waitid(P_PID, id_t(child), &ended, WEXITED | WNOWAIT), 0);
    // An ended child keeps its id until it is collected, so asking whether the process exists
    // would still count its window as up. The start time is what goes missing, and the state
    // follows that.
    EXPECT_TRUE(ProcessProbe::exists(child)) << "not collected yet";
    EXPECT_FALSE(ProcessProbe::startTime(child).has_value());
    EXPECT_FALSE(NotificationController::getloginWindowState());
    ::waitpid(child, nullptr, 0);
}

TEST(DocumentEntries, TheProcessIdGoesOnlyIntoAnExistingEntry)
{
    // True does not mean that something was stored: with no entry for the document the call
    // succeeds and leaves the suite as it was.
    EXPECT_TRUE(NotificationController::set_cvAI_ProcessID("Budget.xlsx", "4242"));
    EXPECT_FALSE(automatorActions().value("Budget.xlsx").has_value());
    EXPECT_EQ(NotificationController::read_cvAI_ProcessID("Budget.xlsx"), QString());

    ASSERT_TRUE(automatorActions().setValue("Budget.xlsx", kAgentEntry));
    EXPECT_EQ(NotificationController::read_cvAI_ProcessID("Budget.xlsx"), "0");
    EXPECT_TRUE(NotificationController::set_cvAI_ProcessID("Budget.xlsx", "4242"));
    // Just the id may change; the other five fields must survive the rewriting of the entry.
    QVariantMap expected = kAgentEntry;
    expected.insert("cvAI_ID", "4242");
    EXPECT_EQ(automatorActions().dictionary("Budget.xlsx"), expected);
    EXPECT_EQ(NotificationController::read_ApplicationName("Budget.xlsx"), "Word");
    EXPECT_EQ(NotificationController::read_Automator_ProcessID("Budget.xlsx"), QString());
}

TEST(DocumentEntries, RemovalEndsAnEntryOnce)
{
    EXPECT_FALSE(NotificationController::remove_cvAI_ProcessID("Report.docx"));
    // An entry without a cvAI_ID can be removed too, since the call removes the whole entry and
    // not one field.
    ASSERT_TRUE(automatorActions().setValue("Report.docx", QVariantMap{{"Automator_ID", "77"}}));
    ASSERT_TRUE(automatorActions().setValue("Other.docx", kAgentEntry));
    EXPECT_EQ(NotificationController::read_Automator_ProcessID("Report.docx"), "77");
    EXPECT_TRUE(NotificationController::remove_cvAI_ProcessID("Report.docx"));
    EXPECT_FALSE(NotificationController::remove_cvAI_ProcessID("Report.docx"));
    // Another document's entry in the same suite stays.
    EXPECT_TRUE(automatorActions().value("Other.docx").has_value());

    // A text under a document's name is no entry: removing it is refused, and reading an id from
    // it gives an empty text.
    ASSERT_TRUE(automatorActions().setValue("Text.docx", QString("not an entry")));
    EXPECT_FALSE(NotificationController::remove_cvAI_ProcessID("Text.docx"));
    EXPECT_EQ(NotificationController::read_cvAI_ProcessID("Text.docx"), QString());
}
