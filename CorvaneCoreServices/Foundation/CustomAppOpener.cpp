/*
 * Keeps the installed opener in the port slot of its type; both static methods just forward to
 * that slot.
 */
#include "Foundation/CustomAppOpener.h"

#include "Platform/PortSlot.h"

void CustomAppOpener::install(std::shared_ptr<CustomAppOpener> opener)
{
    portSlot<CustomAppOpener>().install(std::move(opener));
}

std::shared_ptr<CustomAppOpener> CustomAppOpener::installed()
{
    return portSlot<CustomAppOpener>().installed();
}
