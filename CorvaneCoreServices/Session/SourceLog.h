#pragma once

#include "Foundation/Enumerations.h"

#include <QAnyStringView>
#include <QString>

#include <source_location>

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

}  // namespace SourceLog
