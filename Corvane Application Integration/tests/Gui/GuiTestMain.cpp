/*
 * Prepares the process and runs the tests. The platform and web engine settings come before the
 * application object, which reads them when constructed; a requested child mode returns its own
 * exit code instead.
 */
#include "Application/CorvaneApplicationIntegration.h"
#include "Support/ChildMode.h"
#include "Support/TestHome.h"
#include "UI/WebEngineEnvironment.h"

#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    CorvaneTest::installFreshHomePerTest();
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    WebEngineEnvironment::prepare();
    CorvaneApplicationIntegration application(argc, argv);
    if (const auto childExit = CorvaneTest::runRequestedChildMode())
        return *childExit;
    return RUN_ALL_TESTS();
}
