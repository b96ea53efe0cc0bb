#pragma once

#include "Platform/SessionProtocol.h"

#include <chrono>

namespace CorvaneTest {

// Sends `request` through `session` and waits for its handler, as the REST
// clients wait, at most `deadline`: whether an answer came, whatever its status.
bool answeredThrough(SessionProtocol& session, const URLRequest& request,
                     std::chrono::milliseconds deadline = std::chrono::seconds(10));

}  // namespace CorvaneTest
