/*
 * Hands the process to HelperService::run(), whose result becomes the exit status.
 */
#include "HelperService.h"

int main() { return HelperService::run(); }
