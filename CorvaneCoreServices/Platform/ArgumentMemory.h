#pragma once

// The process's command line is its argument memory, which every local user
// reads (/proc/<pid>/cmdline, ps) for the process's whole life. An address the
// desktop starts a program with can carry secrets: a sign-in's code and state.
class ArgumentMemory {
public:
    ArgumentMemory() = delete;

    // Copies the arguments, blanks the originals after the program's name and
    // points `argv` at the copies, which last as long as the process. Called
    // first thing in main(), before anything reads the arguments.
    static void takeOut(int argc, char**& argv);
};
