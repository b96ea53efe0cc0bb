#pragma once

#include <sys/types.h>

#include <string>

// Who sits at the console: the user of logind's active session on seat0. A
// machine without logind or without that seat has no console to ask, and the
// user who runs the tool counts.
struct ConsoleUser {
    enum class Kind { User, NoOne, Unknown };
    Kind kind = Kind::NoOne;
    uid_t uid = 0;
    // Why the console could not be asked, for Unknown.
    std::string problem;
};

ConsoleUser findConsoleUser();
