#pragma once

#include "Foundation/Enumerations.h"

#include <QAnyStringView>
#include <QString>

#include <source_location>

// A log line at a position handed in by the caller, so that a shared frame
// logs under the function and line of the operation that runs it.
namespace RestSourceLog {

// The empty message is not written.
void write(const QString& message, LogLevel level, QAnyStringView tag, std::source_location where);

}  // namespace RestSourceLog
