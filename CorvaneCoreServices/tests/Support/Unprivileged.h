#pragma once

#include <functional>

namespace CorvaneTest {

// Runs `step` in a child process as an ordinary user, so permission bits count
// (tests and CI run as root, and root ignores them). The current test home is
// handed to that user first. Gives the step's answer; false if it could not run.
// When the test already runs unprivileged, the step runs in a child all the same.
bool runAsUnprivilegedUser(const std::function<bool()>& step);

}  // namespace CorvaneTest
