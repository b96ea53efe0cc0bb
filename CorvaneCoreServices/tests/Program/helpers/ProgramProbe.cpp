/*
 * Runs a ProbeDelegate through ProgramStartup and exits with its result.
 */
#include "ProbeDelegate.h"

#include "Program/ProgramStartup.h"

int main(int argc, char** argv)
{
    ProbeDelegate delegate;
    return ProgramStartup::run(argc, argv, ProbeDelegate::program(), delegate);
}
