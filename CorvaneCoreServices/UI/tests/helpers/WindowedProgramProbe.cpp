/*
 * Runs the windowed probe delegate and returns the run's exit code.
 */
#include "WindowedProbeDelegate.h"

#include "UI/WindowedProgramStartup.h"

int main(int argc, char** argv)
{
    WindowedProbeDelegate delegate;
    return WindowedProgramStartup::run(argc, argv, ProbeDelegate::program(), delegate);
}
