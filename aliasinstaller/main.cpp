/*
 * Starts the alias installer and passes its exit status on.
 */
#include "AliasInstaller.h"

int main(int argc, char** argv)
{
    return runAliasInstaller(argc, argv);
}
