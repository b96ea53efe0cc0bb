#include "CorvaneAgentApplication.h"

#include "Support/TestHome.h"

#include <gmock/gmock.h>

// The agent's windows under the offscreen platform, in the agent's own application object.
int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    CorvaneTest::installFreshHomePerTest();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    CorvaneAgentApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
