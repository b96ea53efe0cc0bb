#include "ServerReach.h"

#include "Foundation/CustomAlert.h"
#include "Platform/URLSession.h"
#include "Session/Global.h"

std::optional<QString> ServerReach::failure()
{
    // The session keeps the server as host and port; the address it stands for is https.
    return Global::whyNoReplyFrom(QStringLiteral("https://") + Global::ServerURL(), URLSession::shared());
}

bool ServerReach::answersOrTell()
{
    const std::optional<QString> why = failure();
    if (!why)
        return true;
    CORVANE_LOG(QStringLiteral("The server cannot be reached: ") + *why, LogLevel::Warning,
                QStringLiteral("MENULET:SERVER"));
    CorvaneAlert::showWarningMessage(
        QStringLiteral("The server ") + Global::ServerURL() + QStringLiteral(" cannot be reached: ") + *why, QString(),
        AlertStyle::Critical);
    return false;
}
