#include "Application/AppDelegate.h"
#include "Application/CorvaneApplicationIntegration.h"
#include "Application/DeferredFilingWindows.h"
#include "Delegate/ProductStartUpActions.h"
#include "Launch/LaunchContext.h"
#include "Platform/TimingMarks.h"
#include "UI/WindowedProgramStartup.h"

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
    return WindowedProgramStartup::runWith<CorvaneApplicationIntegration>(argc, argv, AppDelegate::program(),
                                                                         delegate);
}
