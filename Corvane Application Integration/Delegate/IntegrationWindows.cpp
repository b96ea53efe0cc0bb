/*
 * Supplies default windows that show nothing and answer false, and keeps the installed set in
 * InstalledPort, where a subclass can take their place for the whole process.
 */
#include "Delegate/IntegrationWindows.h"

#include "Delegate/InstalledPort.h"

bool IntegrationWindows::showMainWindow(Common& /*common*/)
{
    return false;
}

bool IntegrationWindows::showSelectAndSaveWindow(Common& /*common*/)
{
    return false;
}

std::shared_ptr<IntegrationWindows> IntegrationWindows::installed()
{
    return InstalledPort<IntegrationWindows>::get();
}

void IntegrationWindows::install(std::shared_ptr<IntegrationWindows> windows)
{
    InstalledPort<IntegrationWindows>::set(std::move(windows));
}
