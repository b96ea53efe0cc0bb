#pragma once

#include <QStringList>

#include <cstdint>

// A command line that tests set, in place of the process's own arguments. One
// list for the whole process, without synchronisation: set it from one thread.
class MockCommandLine {
public:
    MockCommandLine() = delete;

    static QStringList arguments();
    static void setArguments(const QStringList& arguments);
    static std::int32_t argc();
};
