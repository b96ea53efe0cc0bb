#pragma once

#include <QString>

// The check that every action reaching the server makes first. Without a
// valid sign-in the user is told (only when the sign-in was cancelled), the
// application is asked to end, and the action must go no further: a request
// to end returns to its caller.
class SessionCheck {
public:
    SessionCheck() = delete;

    // `actionName` ends the log line that names the action given up.
    static bool isSignedIn(const QString& actionName, const QString& tag);
};
