/*
 * Runs the test suite, unless a child mode was requested: then the process ends with that mode's
 * exit code and no test runs.
 */
#include "Support/ChildMode.h"
#include "Support/TestHome.h"

#include <QCoreApplication>

#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    CorvaneTest::installFreshHomePerTest();
    QCoreApplication app(argc, argv);
    if (const auto childExit = CorvaneTest::runRequestedChildMode())
        return *childExit;
    return RUN_ALL_TESTS();
}
