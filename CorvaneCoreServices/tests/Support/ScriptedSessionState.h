#pragma once

#include "Login/LoginManager.h"
#include "Session/Global.h"

#include <QString>

namespace CorvaneTest {

// The session state of a REST client on a scripted session, for JDOE with
// `token`. It names a server that no request reaches ("127.0.0.1:1"), so the
// login manager finds no base address and only the scripted session answers.
// Undo with LoginManager::dispose().
inline void useScriptedSessionState(const QString& token)
{
    Global::setServerURL(QStringLiteral("127.0.0.1:1"));
    // Made first: making it reloads the session from the shared credentials.
    LoginManager::shared();
    Global::setSAMLToken(token);
    Global::setUserID(QStringLiteral("JDOE"));
}

}  // namespace CorvaneTest
