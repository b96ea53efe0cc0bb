/*
 * Lets a test executable start itself again as a second process. Modes are registered by name
 * before main, and an environment variable then selects the one to run in place of the tests. A
 * second variable names the single case that a child was started for.
 */
#include "Support/ChildMode.h"

#include "Support/TestProcess.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

namespace CorvaneTest {

namespace {

const char* kVariable = "CORVANE_TEST_CHILD";
const char* kOwnProcessVariable = "CORVANE_TEST_OWN_PROCESS";

std::map<std::string, std::function<int()>>& modes()
{
    // Built at first use, because registrations run during static initialisation, whose order
    // across source files is not fixed.
    static std::map<std::string, std::function<int()>> registered;
    return registered;
}

// True when this process was started for the running case alone (as CTest
// starts each case), which is then already a process of its own.
bool runsThisCaseAlone()
{
    return testing::UnitTest::GetInstance()->test_to_run_count() == 1 && GTEST_FLAG_GET(repeat) == 1;
}

}  // namespace

bool registerChildMode(const char* name, std::function<int()> body)
{
    // A name already taken keeps its first body, and the result is false.
    return modes().emplace(name, std::move(body)).second;
}

std::optional<int> runRequestedChildMode()
{
    const QByteArray requested = qgetenv(kVariable);
    if (requested.isEmpty())
        return std::nullopt;
    const auto found = modes().find(requested.toStdString());
    // An unknown name gives 127, so the child fails instead of running the tests.
    return found == modes().end() ? 127 : found->second();
}

QProcessEnvironment childEnvironment(const QString& mode)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kVariable, mode);
    return environment;
}

bool inAProcessOfItsOwn()
{
    const testing::TestInfo* const running = testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QString::fromUtf8(running->test_suite_name()) + QLatin1Char('.') +
                         QString::fromUtf8(running->name());
    // The child finds its own name here and runs the body, which keeps it from starting another
    // child.
    if (qEnvironmentVariable(kOwnProcessVariable) == name || runsThisCaseAlone())
        return true;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kOwnProcessVariable, name);
    TestProcess child(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + name},
                      environment);
    if (!child.waitForExit(std::chrono::seconds(100)))
        ADD_FAILURE() << "the case's own process did not end in time";
    else if (child.exitCode() != 0 || !child.standardOutput().contains("[  PASSED  ] 1 test."))
        ADD_FAILURE() << "in its own process:\n" << child.standardOutput().toStdString();
    return false;
}

}  // namespace CorvaneTest
