/*
 * Equates having a default route with being connected to a network.
 */
#include "Foundation/CorvaneReachability.h"

#include "Platform/Reachability.h"

bool CorvaneReachability::isConnectedToNetwork()
{
    return Reachability::hasDefaultRoute();
}
