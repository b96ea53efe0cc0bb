#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <optional>

// A test executable can play a second process of its own test: a child mode is
// a named function that runs instead of the tests when the executable is
// started with CORVANE_TEST_CHILD=<name>. Its result is the exit code.
namespace CorvaneTest {

bool registerChildMode(const char* name, std::function<int()> body);

// Run by the test mains once the application object exists.
std::optional<int> runRequestedChildMode();

// The environment that starts this executable in the named mode.
QProcessEnvironment childEnvironment(const QString& mode);

// For a case about what a process does at its first use of something: true
// in a process started for the running case alone, where the case's body then
// runs; elsewhere it runs the case in such a process, reports that run's
// failures as its own, and gives false, so the caller returns.
bool inAProcessOfItsOwn();

}  // namespace CorvaneTest

#define CORVANE_TEST_CHILD_MODE(name)                                                         \
    static int name##ChildMain();                                                             \
    [[maybe_unused]] static const bool name##ChildRegistered =                                \
        CorvaneTest::registerChildMode(#name, name##ChildMain);                               \
    static int name##ChildMain()
