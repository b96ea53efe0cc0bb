// The sign-in that an action needs before it goes on.
#include "Application/AppDelegate.h"

#include "Application/AppDelegateSupport.h"
#include "Engine/CheckInAndCheckOutManager.h"
#include "Session/Global.h"

using namespace AppDelegateSupport;

// On false the termination has already been requested, so a caller only has to return. The failure
// message and tag are used just for the log line written when the login dialog ends without a
// sign-in.
bool AppDelegate::signInHolds(const QString& action, const QString& failureMessage, const char* failureTag)
{
    CheckInAndCheckOutManager manager;
    log(QStringLiteral("Checking user login session is valid or not"), LogLevel::Info, kLaunchTag);
    const ApiReturnState state = manager.getLoggedInUser(action, QString(), false).state;
    if (state == ApiReturnState::Cancelled) {
        log(QStringLiteral("***User cancelled login. Terminating cvAI app."), LogLevel::Info, kCommonTag);
        terminate();
        return false;
    }
    // States other than these two and Cancelled count as signed in, and no dialog appears.
    if (state == ApiReturnState::UnAuthorized || state == ApiReturnState::Error) {
        log(QStringLiteral("UnAuthorized. Show login screen..."), LogLevel::Info, kLaunchTag);
        const Global::ModalResponse response = Global::showLoginDialog();
        // A response of 0 is handled like a stop; after other responses the manager is not asked
        // again.
        if (response == Global::ModalResponseStop || response == 0) {
            log(failureMessage, LogLevel::Info, failureTag);
            terminate();
            return false;
        }
    }
    return true;
}
