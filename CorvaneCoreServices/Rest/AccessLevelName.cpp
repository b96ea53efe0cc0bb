/*
 * Maps each access level to a fixed text.
 */
#include "Rest/AccessLevelName.h"

QString accessLevelName(Access_Level level)
{
    switch (level) {
    case Access_Level::no_Access:
        return QStringLiteral("no_Access");
    case Access_Level::readOnly:
        return QStringLiteral("readOnly");
    case Access_Level::readWrite:
        return QStringLiteral("readWrite");
    case Access_Level::fullAccess:
        return QStringLiteral("fullAccess");
    case Access_Level::changeSecurity:
        return QStringLiteral("changeSecurity");
    case Access_Level::unknown:
        // Shares the return below with values that match no case, such as one cast from an
        // unexpected raw number.
        break;
    }
    return QStringLiteral("unknown");
}
