#pragma once

#include <QString>

// The lock files that the sign-in keeps in the user's private folder; a
// removal of the suite takes them away with it.
namespace SignInLocks {

// The user's turn to change the session's tokens (TokenTurn).
inline const QString tokenTurnFileName = QStringLiteral("token-renewal.lock");
// A program's one sign-in window at a time: the program's identifier in lower case, then this.
inline const QString windowFileSuffix = QStringLiteral(".signin.lock");

}  // namespace SignInLocks
