#include "AdobeReader.h"
#include "AgentAutomationRequests.h"
#include "AgentStatusItem.h"
#include "AgentWindowFactory.h"
#include "AppDelegate.h"
#include "CorvaneAgentApplication.h"

#include "Platform/ArgumentMemory.h"
#include "UI/WindowedProgramStartup.h"

#include <memory>

int main(int argc, char** argv)
{
    // The desktop starts the agent with a sign-in's callback address, code and state in it.
    ArgumentMemory::takeOut(argc, argv);
    AgentStatusItem statusItem;
    AgentWindowFactory windows;
    AppDelegate delegate(&statusItem, &windows);
    delegate.setAutomationRequests(std::make_unique<AgentAutomationRequests>());
    delegate.setReaderMenuActions(std::make_unique<AdobeReaderActions>());
    return WindowedProgramStartup::runWith<CorvaneAgentApplication>(argc, argv, AppDelegate::program(), delegate);
}
