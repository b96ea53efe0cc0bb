#include "Application/AppDelegate.h"
#include "Application/CorvaneApplicationIntegration.h"
#include "Application/DeferredFilingWindows.h"
#include "Delegate/ProductStartUpActions.h"
#include "Launch/LaunchContext.h"
#include "Messaging/NotificationController.h"
#include "Platform/TimingMarks.h"
#include "UI/WindowedProgramStartup.h"

#include <QThreadPool>

namespace {

// The program's application object. The first thing the start waits for is
// the keychain's read of the session's secrets, so that read begins as soon
// as an application object exists and runs beside the rest of the start.
class StartingApplication : public CorvaneApplicationIntegration {
public:
    StartingApplication(int& argc, char** argv)
        : CorvaneApplicationIntegration(argc, argv)
    {
        NotificationController::readCredentialsAhead(m_readAhead);
    }

private:
    // Ends, waiting for the read, while the application object still stands:
    // a program that ends at once must not take the keychain's session down under it.
    QThreadPool m_readAhead;
};

}  // namespace

int main(int argc, char** argv)
{
    TimingMarks::mark("program");
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    LaunchContext::setLaunchArguments(LaunchArguments::fromProcessArguments(arguments));
    StartUpActions::install(std::make_shared<ProductStartUpActions>());
    IntegrationWindows::install(std::make_shared<DeferredFilingWindows>());
    AppDelegate delegate;
    return WindowedProgramStartup::runWith<StartingApplication>(argc, argv, AppDelegate::program(), delegate);
}
