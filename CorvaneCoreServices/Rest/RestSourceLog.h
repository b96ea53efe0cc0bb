#pragma once

#include "Foundation/Enumerations.h"

#include <QAnyStringView>
#include <QString>

#include <source_location>

// A log line that a shared frame writes for an operation: under the file and
// function of the operation that runs it (`caller`), at the line of the
// frame's own statement, so that each of its lines shows where it is written.
namespace RestSourceLog {

// The empty message is not written.
void write(const QString& message, LogLevel level, QAnyStringView tag, const std::source_location& caller,
           std::source_location statement = std::source_location::current());

}  // namespace RestSourceLog
