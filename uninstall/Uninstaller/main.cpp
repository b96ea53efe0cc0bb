/*
 * Runs the windowed program, then lets the delegate clear up before the run's status is returned.
 */
#include "AdminAuthorizer.h"
#include "AppDelegate.h"
#include "UI/WindowedProgramStartup.h"

int main(int argc, char** argv)
{
    AppDelegate delegate(std::make_shared<PkexecAuthorizer>());
    const int status = WindowedProgramStartup::run(argc, argv, AppDelegate::program(), delegate);
    delegate.removeOwnTracesIfTheSuiteWent();
    return status;
}
