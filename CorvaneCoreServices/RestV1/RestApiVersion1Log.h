#pragma once

#include "Rest/RestReply.h"

#include <source_location>
#include <utility>

// The v1 client's tag, and its lines that a shared routine writes for the
// operation that calls it.
namespace RestApiVersion1Log {

inline constexpr const char* kTag = "REST:V1";

template <typename Message>
void logAt(const std::source_location& where, LogLevel level, Message&& message,
           std::source_location statement = std::source_location::current())
{
    RestReply::logAt(where, level, kTag, std::forward<Message>(message), statement);
}

}  // namespace RestApiVersion1Log
