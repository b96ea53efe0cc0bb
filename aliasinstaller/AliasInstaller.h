#pragma once

// The whole tool: `[-a][-u] <file or directory> alias`. Gives the exit status.
int runAliasInstaller(int argc, char** argv);
