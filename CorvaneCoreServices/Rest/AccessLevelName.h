#pragma once

#include "Foundation/Enumerations.h"

#include <QString>

// The case's name, as the clients' log lines show an access level ("readWrite"), not its raw value.
QString accessLevelName(Access_Level level);
