#include "AdobeReader.h"
#include "AgentStatusItem.h"
#include "AppDelegate.h"
#include "CorvaneAgentApplication.h"

#include "UI/WindowedProgramStartup.h"

#include <memory>

int main(int argc, char** argv)
{
    AgentStatusItem statusItem;
    AppDelegate delegate(&statusItem);
    delegate.setReaderMenuActions(std::make_unique<AdobeReaderActions>());
    return WindowedProgramStartup::runWith<CorvaneAgentApplication>(argc, argv, AppDelegate::program(), delegate);
}
