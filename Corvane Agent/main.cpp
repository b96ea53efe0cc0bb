#include "AgentAutomationRequests.h"
#include "AgentStatusItem.h"
#include "AgentWindowFactory.h"
#include "AppDelegate.h"
#include "CorvaneAgentApplication.h"

#include "UI/WindowedProgramStartup.h"

int main(int argc, char** argv)
{
    AgentStatusItem statusItem;
    AgentWindowFactory windows;
    AppDelegate delegate(&statusItem, &windows);
    delegate.setAutomationRequests(std::make_unique<AgentAutomationRequests>());
    return WindowedProgramStartup::runWith<CorvaneAgentApplication>(argc, argv, AppDelegate::program(), delegate);
}
