/*
 * Both functions must name the same slot type, const included, so that installed() reads what
 * install() stored.
 */
#include "Foundation/SessionStateSource.h"

#include "Platform/PortSlot.h"

void SessionStateSource::install(std::shared_ptr<const SessionStateSource> source)
{
    portSlot<const SessionStateSource>().install(std::move(source));
}

std::shared_ptr<const SessionStateSource> SessionStateSource::installed()
{
    return portSlot<const SessionStateSource>().installed();
}
