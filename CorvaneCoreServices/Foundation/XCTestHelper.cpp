#include "Foundation/XCTestHelper.h"

#include "Platform/Folders.h"
#include "Session/Global.h"

#include <QFileInfo>

bool XCTestHelper::isRunningTests()
{
    return qEnvironmentVariableIsSet("UnitTest");
}

QString XCTestHelper::getDocumentsDirectory()
{
    if (Global::getCheckoutDocumentsInHomeDirectory() && !Folders::home().isEmpty())
        return Folders::home();
    return Folders::documents();
}

QString XCTestHelper::getLibraryDirectory()
{
    return Global::getLibraryDirectory();
}

bool XCTestHelper::directoryExistsAtPath(const QString& path)
{
    return QFileInfo(path).isDir();
}
