#pragma once

class QWidget;

// A window the application runs modally: shown in front of every other window
// of the application, which take no input meanwhile, while the caller waits
// for the session to end. Sessions nest; stop() ends the innermost. Main thread only.
namespace ModalSession {

// What ended a session.
inline constexpr int stopResponse = -1000;
// The window was closed or went, or the application is ending.
inline constexpr int abortResponse = -1001;

// Shows the window and runs its session; gives the response it ended with.
int run(QWidget& window);
// Ends the innermost session with the response; nothing when none runs.
void stop(int response = stopResponse);

}  // namespace ModalSession
