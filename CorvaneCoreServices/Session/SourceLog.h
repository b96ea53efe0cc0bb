#pragma once

#include "Foundation/Enumerations.h"
#include "Session/Global.h"

#include <QAnyStringView>
#include <QString>

#include <concepts>
#include <source_location>
#include <utility>

// Log lines written at a position other than the one of the statement that
// holds the call, for the helpers that write lines on behalf of their caller.
namespace SourceLog {

// A line that a shared frame writes for an operation: under the file and
// function of the operation that runs it (`caller`), at the line of the
// frame's own statement, so that each of its lines shows where it is written.
// The empty message is not written.
void write(const QString& message, LogLevel level, QAnyStringView tag, const std::source_location& caller,
           std::source_location statement = std::source_location::current());

// A line that a file's small log helper writes: under the file, function and
// line of the statement that called the helper (`where`, the helper's own
// default argument), so that the line shows that statement, not the helper.
void writeAt(const QString& message, LogLevel level, QAnyStringView tag, const std::source_location& where);
// The same for a message that `message()` makes only when the line is
// written: for lines of a loop that runs often, where making the text costs
// more than the work it describes.
template <std::invocable Message>
void writeAt(Message&& message, LogLevel level, QAnyStringView tag, const std::source_location& where)
{
    Global::loggingPrint(std::forward<Message>(message), level, tag, where.file_name(), where.function_name(),
                         where.line());
}

}  // namespace SourceLog
