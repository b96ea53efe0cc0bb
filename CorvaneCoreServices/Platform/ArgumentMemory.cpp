/*
 * Moves the command line into heap copies and zeroes the original bytes.
 */
#include "Platform/ArgumentMemory.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Copies {
    std::vector<std::string> texts;
    std::vector<char*> pointers;
};

}  // namespace

void ArgumentMemory::takeOut(int argc, char**& argv)
{
    // Never freed: the application object keeps pointers into the arguments.
    static auto* const copies = new Copies;
    copies->texts.assign(argv, argv + argc);
    copies->pointers.clear();
    // Pointers are taken once all texts are in place, since a growing vector could move them.
    for (std::string& text : copies->texts)
        copies->pointers.push_back(text.data());
    // Keeps the rule that argv[argc] is null.
    copies->pointers.push_back(nullptr);
    for (int i = 1; i < argc; ++i)
        std::memset(argv[i], 0, std::strlen(argv[i]));
    argv = copies->pointers.data();
}
