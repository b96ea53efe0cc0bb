#include "Support/TestHome.h"
#include "UI/WebEngineEnvironment.h"

#include <QApplication>

#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    CorvaneTest::installFreshHomePerTest();
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    WebEngineEnvironment::prepare();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
