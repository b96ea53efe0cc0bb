/*
 * Asks the login manager for the current connection and turns it into a yes or no. A connection
 * with an empty token counts as not signed in. On a refusal the alert, if there is one, comes
 * before the request to end.
 */
#include "Commands/SessionCheck.h"

#include "Foundation/CustomAlert.h"
#include "Login/LoginManager.h"
#include "Platform/ApplicationTerminator.h"
#include "Session/Global.h"

bool SessionCheck::isSignedIn(const QString& actionName, const QString& tag)
{
    const LoginManager::ConnectionResult connection = LoginManager::shared()->isConnectedtoVell();
    if (connection.connected && !connection.token.isEmpty())
        return true;
    CORVANE_LOG(QStringLiteral("Token expired. Please check server settings in preferences"), LogLevel::Info, tag);
    if (connection.response == Global::ModalResponseCancel)
        CorvaneAlert::showWarningMessage(QString(), QString(), AlertStyle::Critical);
    CORVANE_LOG(QStringLiteral("Terminaring cvAI...Please login from Corvane Agent and try again ") + actionName +
                    QStringLiteral(" action."),
                LogLevel::Info, tag);
    ApplicationTerminator::requestTermination();
    return false;
}
