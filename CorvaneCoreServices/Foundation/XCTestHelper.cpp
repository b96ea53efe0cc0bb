#include "Foundation/XCTestHelper.h"

#include "Session/Global.h"

#include <QFileInfo>

bool XCTestHelper::isRunningTests()
{
    return qEnvironmentVariableIsSet("UnitTest");
}

QString XCTestHelper::getLibraryDirectory()
{
    return Global::getLibraryDirectory();
}

bool XCTestHelper::directoryExistsAtPath(const QString& path)
{
    return QFileInfo(path).isDir();
}
