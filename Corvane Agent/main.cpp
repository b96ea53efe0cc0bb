#include "AgentStatusItem.h"
#include "AppDelegate.h"
#include "CorvaneAgentApplication.h"

#include "UI/WindowedProgramStartup.h"

int main(int argc, char** argv)
{
    AgentStatusItem statusItem;
    AppDelegate delegate(&statusItem);
    return WindowedProgramStartup::runWith<CorvaneAgentApplication>(argc, argv, AppDelegate::program(), delegate);
}
