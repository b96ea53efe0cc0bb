#pragma once

#include <chrono>
#include <functional>

namespace CorvaneTest {

// Runs the event loop until `condition` holds or the deadline passes; gives the condition's last answer.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline);

}  // namespace CorvaneTest
