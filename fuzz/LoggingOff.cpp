#include "Session/Global.h"

// A target that links this runs with logging off: every message is dropped
// before it is built, so a run measures the parser and not the formatting of
// log lines.
bool Global::passesFilter(LogLevel, bool)
{
    return false;
}

void Global::writeLogText(LogLevel, QAnyStringView, const char*, const char*, std::int64_t, const QString&)
{
}
