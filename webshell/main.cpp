/*
 * Runs the program the delegate describes and returns its exit code.
 */
#include "AppDelegate.h"

#include "UI/WindowedProgramStartup.h"

int main(int argc, char** argv)
{
    AppDelegate delegate;
    return WindowedProgramStartup::run(argc, argv, AppDelegate::program(), delegate);
}
