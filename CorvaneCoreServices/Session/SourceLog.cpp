/*
 * Passes text to the session's log under a chosen source position, wrapped in a callable as
 * loggingPrint expects.
 */
#include "Session/SourceLog.h"

#include "Session/Global.h"

void SourceLog::write(const QString& message, LogLevel level, QAnyStringView tag, const std::source_location& caller,
                      std::source_location statement)
{
    // The line number comes from statement, so it may belong to another file than the one named.
    if (!message.isEmpty())
        Global::loggingPrint([&] { return message; }, level, tag, caller.file_name(), caller.function_name(),
                             statement.line());
}

void SourceLog::writeAt(const QString& message, LogLevel level, QAnyStringView tag, const std::source_location& where)
{
    Global::loggingPrint([&] { return message; }, level, tag, where.file_name(), where.function_name(), where.line());
}
