// A stand-in for a document's application, without Qt so that many can run at
// once. It takes its mode and the document's path as arguments and one command
// a line on standard input; it answers each with a line on standard output.
//   hold:   keeps a descriptor of the document; "save" writes through it,
//           "save-rename" writes beside it and renames over it (the old
//           descriptor kept); "close" releases it and keeps running.
//   rename: keeps nothing open; "save" writes beside the document and renames
//           over it; "close" ends the program.
// End of input ends the program in every mode.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

bool saveByRename(const std::string& path)
{
    const std::string beside = path + ".saving";
    const int descriptor = ::open(beside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    const bool written = ::write(descriptor, "saved\n", 6) == 6;
    ::close(descriptor);
    return written && std::rename(beside.c_str(), path.c_str()) == 0;
}

void answer(const std::string& line) { std::cout << line << std::endl; }

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const std::string mode = argv[1];
    const std::string path = argv[2];
    int held = -1;
    if (mode == "hold") {
        held = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (held < 0)
            return 1;
    } else if (mode != "rename") {
        return 2;
    }
    answer("ready");
    for (std::string command; std::getline(std::cin, command);) {
        if (command == "save" && held >= 0)
            answer(::write(held, "saved\n", 6) == 6 ? "saved" : "failed");
        else if (command == "save" || command == "save-rename")
            answer(saveByRename(path) ? "saved" : "failed");
        else if (command == "close" && mode == "rename")
            return 0;
        else if (command == "close") {
            ::close(held);
            held = -1;
            answer("closed");
        }
    }
    return 0;
}
