// The hand-off of later URLs and the termination that clears what was left
// for the watcher.
#include "Application/AppDelegate.h"

#include "Application/AppDelegateSupport.h"
#include "Application/SplashScreenWindowController.h"
#include "Messaging/NotificationController.h"
#include "Platform/ApplicationTerminator.h"

using namespace AppDelegateSupport;

void AppDelegate::handOff()
{
    // A later URL is another action, for a process of its own. The first hand-off
    // is always on the main thread: the start-up worker runs only after one.
    if (!m_handedOff.exchange(true))
        stopReceivingUrls();
}

void AppDelegate::markEnding()
{
    m_terminating = true;
    handOff();
}

void AppDelegate::terminate()
{
    markEnding();
    ApplicationTerminator::requestTermination();
}

void AppDelegate::applicationWillTerminate()
{
    log(QStringLiteral("**Begin applicationWillTerminate"), LogLevel::Info, "cvAI");
    m_flags.resetAppleScriptFlag(m_common.getMode(), rawValue(m_common.getActiveApplication()));
    NotificationController::remove_cvAI_ProcessID(m_fileName);
    endStartUp();
    // Windows must go while the application object still exists.
    m_splashWindowController.reset();
    log(QStringLiteral("**End applicationWillTerminate"), LogLevel::Info, "cvAI");
}
