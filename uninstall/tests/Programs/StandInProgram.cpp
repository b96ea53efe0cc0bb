// A stand-in for a program of the suite that runs on in the user's session
// (the agent, the web shell): a test puts it in the program's installed place.
// It waits until it is asked to end.

#include <unistd.h>

int main()
{
    while (true)
        ::pause();
}
