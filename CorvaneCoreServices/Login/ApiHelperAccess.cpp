/*
 * Keeps the installed access in the port slot of its type, which install() fills and installed()
 * reads.
 */
#include "Login/ApiHelperAccess.h"

#include "Platform/PortSlot.h"

void ApiHelperAccess::install(std::shared_ptr<const ApiHelperAccess> access)
{
    portSlot<const ApiHelperAccess>().install(std::move(access));
}

std::shared_ptr<const ApiHelperAccess> ApiHelperAccess::installed()
{
    return portSlot<const ApiHelperAccess>().installed();
}
