/*
 * Keeps the terminator in the port slot for its type and forwards termination requests to it.
 */
#include "Platform/ApplicationTerminator.h"

#include "Platform/PortSlot.h"

void ApplicationTerminator::install(std::shared_ptr<ApplicationTerminator> terminator)
{
    portSlot<ApplicationTerminator>().install(std::move(terminator));
}

std::shared_ptr<ApplicationTerminator> ApplicationTerminator::installed()
{
    return portSlot<ApplicationTerminator>().installed();
}

bool ApplicationTerminator::requestTermination()
{
    // The local shared pointer keeps the terminator alive during the call, even if another is
    // installed meanwhile.
    const auto terminator = installed();
    if (!terminator) {
        return false;
    }
    terminator->terminate();
    return true;
}
