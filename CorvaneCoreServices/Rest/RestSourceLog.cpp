#include "Rest/RestSourceLog.h"

#include "Session/Global.h"

void RestSourceLog::write(const QString& message, LogLevel level, QAnyStringView tag, std::source_location where)
{
    if (!message.isEmpty())
        Global::loggingPrint([&] { return message; }, level, tag, where.file_name(), where.function_name(),
                             where.line());
}
