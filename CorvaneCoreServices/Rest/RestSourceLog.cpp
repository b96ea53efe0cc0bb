/*
 * Wraps a finished text in the callable handed to the session log, and drops an empty one before
 * it gets there.
 */
#include "Rest/RestSourceLog.h"

#include "Session/Global.h"

void RestSourceLog::write(const QString& message, LogLevel level, QAnyStringView tag,
                          const std::source_location& caller, std::source_location statement)
{
    if (!message.isEmpty())
        Global::loggingPrint([&] { return message; }, level, tag, caller.file_name(), caller.function_name(),
                             statement.line());
}
