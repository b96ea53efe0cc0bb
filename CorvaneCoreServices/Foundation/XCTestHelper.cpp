/*
 * Detects unit-test runs from the environment and resolves folders through Folders and the desktop
 * session.
 */
#include "Foundation/XCTestHelper.h"

#include "Foundation/DesktopSessionValues.h"
#include "Platform/Folders.h"

#include <QFileInfo>

bool XCTestHelper::isRunningTests()
{
    return qEnvironmentVariableIsSet("UnitTest");
}

QString XCTestHelper::getDocumentsDirectory()
{
    const auto session = DesktopSessionValues::installed();
    // With no session, or with an empty home path, the Documents folder is used.
    if (session && session->checkoutDocumentsInHomeDirectory() && !Folders::home().isEmpty())
        return Folders::home();
    return Folders::documents();
}

QString XCTestHelper::getLibraryDirectory()
{
    return Folders::userLibrary() + QLatin1Char('/');
}

bool XCTestHelper::directoryExistsAtPath(const QString& path)
{
    // A symbolic link to a folder counts as a folder.
    return QFileInfo(path).isDir();
}
