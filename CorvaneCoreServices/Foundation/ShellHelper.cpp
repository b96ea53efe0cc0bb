/*
 * Hands files to the installed CustomAppOpener, directly or, through launchApplication(), only for
 * two application names. Whether this is a test run is decided once, at construction.
 */
#include "Foundation/ShellHelper.h"

#include "Foundation/CustomAppOpener.h"
#include "Foundation/DesktopSessionValues.h"
#include "Foundation/XCTestHelper.h"

ShellHelper::ShellHelper() : unitTesting(XCTestHelper::isRunningTests()) {}

bool ShellHelper::openCustomApp(const QString& fileName, qint32 processID)
{
    if (!unitTesting) {
        if (const auto opener = CustomAppOpener::installed())
            opener->openCustomApp(fileName, processID);
    }
    return true;
}

bool ShellHelper::launchApplication(const QString& application, const QString&, const QString&, std::uint64_t)
{
    if (unitTesting)
        return true;
    const auto session = DesktopSessionValues::installed();
    // Without a session the name is empty and matches neither application, so the call returns
    // false.
    const QString name = session ? session->applicationName() : QString();
    if (name == QLatin1String("Corvane Agent (Mac)") || name == QLatin1String("Corvane Application Integration"))
        return openCustomApp(application, 0);
    return false;
}
