/*
 * Hands the watcher's run to ProgramStartup, with a delegate that outlives it.
 */
#include "AppDelegate.h"

#include "Program/ProgramStartup.h"

int main(int argc, char** argv)
{
    AppDelegate delegate;
    return ProgramStartup::run(argc, argv, AppDelegate::program(), delegate);
}
