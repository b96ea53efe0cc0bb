/*
 * Appends timestamped marks to a file chosen by the environment. A single mark and both ends of a
 * span go through the same function, which opens and closes the file for each line, so no
 * descriptor is kept between marks.
 */
#include "Platform/TimingMarks.h"

#include <QByteArray>

#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QByteArray& marksFile()
{
    // Read once, on the first mark; a later change of the variable has no effect.
    static const QByteArray path = qgetenv("CORVANE_TIMING_MARKS");
    return path;
}

void write(const char* name, const char* suffix)
{
    const QByteArray& path = marksFile();
    if (path.isEmpty())
        return;
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    char line[256];
    const int length = std::snprintf(line, sizeof line, "%s%s %d %lld\n", name, suffix, int(::getpid()),
                                     static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    // snprintf returns the length the whole line needs, so 256 or more means it was cut short and
    // lost its newline; such a mark is dropped.
    if (length <= 0 || length >= int(sizeof line))
        return;
    // One write of a whole line to a file opened for appending: the lines of
    // several programs never mix.
    const int descriptor = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(descriptor, line, size_t(length));
    ::close(descriptor);
}

}  // namespace

namespace TimingMarks {

void mark(const char* name) { write(name, ""); }

Span::Span(const char* name)
    : m_name(name)
{
    write(m_name, ".begin");
}

Span::~Span() { write(m_name, ".end"); }

}  // namespace TimingMarks
