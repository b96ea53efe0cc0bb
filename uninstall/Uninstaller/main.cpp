#include "AdminAuthorizer.h"
#include "AppDelegate.h"
#include "UI/WindowedProgramStartup.h"

int main(int argc, char** argv)
{
    AppDelegate delegate(std::make_shared<PkexecAuthorizer>());
    return WindowedProgramStartup::run(argc, argv, AppDelegate::program(), delegate);
}
