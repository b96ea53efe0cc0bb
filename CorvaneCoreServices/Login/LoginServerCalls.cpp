/*
 * Keeps one maker in a shared slot and runs it for each make(), giving null when slot or function
 * is empty.
 */
#include "Login/LoginServerCalls.h"

#include "Platform/PortSlot.h"

void LoginServerCalls::install(Maker maker)
{
    portSlot<const Maker>().installFromStart(std::make_shared<const Maker>(std::move(maker)));
}

std::unique_ptr<LoginServerCalls> LoginServerCalls::make()
{
    const std::shared_ptr<const Maker> maker = portSlot<const Maker>().installed();
    return maker && *maker ? (*maker)() : nullptr;
}
