/*
 * Gathers the current session from Global into one record and gives it to the installed publisher,
 * doing nothing when there is none.
 */
#include "Login/SessionHandOver.h"

#include "Foundation/RawValue.h"
#include "Session/Global.h"
#include "Session/SharedCredentialsPublisher.h"

void handOverSession()
{
    const auto publisher = SharedCredentialsPublisher::installed();
    if (!publisher)
        return;
    // Everything is read at the moment of the call, so changes to Global must be made first; later
    // ones need another hand-over.
    const SharedCredentials credentials{
        .server = Global::ServerURL(),
        .userID = Global::UserID(),
        .password = Global::Password(),
        .loginType = Global::getTypeOfLoginDescription(Global::TypeOfLogin()),
        .token = Global::SAMLToken(),
        .checkInOption = Global::getCheckInOptions(rawValue(Global::CheckInOptionsType())),
        .saveAndSync = Global::SaveAndSync() ? QStringLiteral("true") : QStringLiteral("false"),
        .mailClient = Global::getMailClient(rawValue(Global::DefaultMailClient())),
        .refreshToken = Global::RefreshToken(),
    };
    publisher->NotifyUserCredentials(credentials, false);
}
