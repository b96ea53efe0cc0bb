#pragma once

// Moments of a program's road on the machine's monotonic clock, for the
// benchmarks that find where the time of a start or of a hand-over between
// the programs goes. With CORVANE_TIMING_MARKS naming a file, each mark
// appends a line "<name> <process id> <nanoseconds>" to it; without, a mark
// costs the test of a flag.
namespace TimingMarks {

void mark(const char* name);

// Marks "<name>.begin" where it is made and "<name>.end" where it goes.
class Span {
public:
    explicit Span(const char* name);
    ~Span();
    Span(const Span&) = delete;
    Span& operator=(const Span&) = delete;

private:
    const char* m_name;
};

}  // namespace TimingMarks
