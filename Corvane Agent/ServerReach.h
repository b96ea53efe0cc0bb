#pragma once

#include <QString>

#include <optional>

// Whether the configured server can be reached now, for what needs it: the
// lists of checked-out documents and pending check-ins are the local store's
// and open without it, but their actions go to the server.
namespace ServerReach {

// None when the server replies; else why not, in the failure's own words.
std::optional<QString> failure();

// True when the server replies; otherwise the user is told why not, and false.
bool answersOrTell();

}  // namespace ServerReach
