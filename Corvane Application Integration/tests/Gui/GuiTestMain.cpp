#include "Application/CorvaneApplicationIntegration.h"
#include "Support/TestHome.h"

#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    CorvaneTest::installFreshHomePerTest();
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    CorvaneApplicationIntegration application(argc, argv);
    return RUN_ALL_TESTS();
}
