#include "Support/ChildMode.h"
#include "Support/TestHome.h"
#include "Support/WebViewTrust.h"
#include "UI/WebEngineEnvironment.h"

#include <QApplication>

#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    CorvaneTest::installFreshHomePerTest();
    CorvaneTest::shareWebViewTrustAcrossCases();
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    WebEngineEnvironment::prepare();
    QApplication app(argc, argv);
    if (const auto childExit = CorvaneTest::runRequestedChildMode())
        return *childExit;
    return RUN_ALL_TESTS();
}
