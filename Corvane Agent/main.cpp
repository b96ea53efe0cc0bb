#include "AgentAutomationRequests.h"
#include "AgentStatusItem.h"
#include "AppDelegate.h"
#include "CorvaneAgentApplication.h"

#include "UI/WindowedProgramStartup.h"

int main(int argc, char** argv)
{
    AgentStatusItem statusItem;
    AppDelegate delegate(&statusItem);
    delegate.setAutomationRequests(std::make_unique<AgentAutomationRequests>());
    return WindowedProgramStartup::runWith<CorvaneAgentApplication>(argc, argv, AppDelegate::program(), delegate);
}
