#include "Support/TestHome.h"

#include <QCoreApplication>

#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    CorvaneTest::installFreshHomePerTest();
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
