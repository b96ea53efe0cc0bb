#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace CorvaneTest {

// Sends every log line of this process, whatever its level, to the file
// "Tester-0.log" in `folder`. Call it after anything that loads the session,
// which holds the logging switches.
void logEverythingTo(const QString& folder);

// What that file holds so far.
QByteArray loggedContent(const QString& folder);

// The number of the first line of the file at `path` that holds `text`, as a
// log line's position counts; 0 when none does or the file cannot be read.
// With `after`, the first such line below the first line that holds `after`,
// for a statement whose own line repeats an earlier one.
int sourceLineOf(const QString& path, const QByteArray& text, const QByteArray& after = {});

// A line that an operation writes: how its message begins, and the source
// file (below `sourceRoot` of expectWrittenAt) and the text of the first line of the statement
// that writes it (the first below a line holding `after` where one is given).
struct LoggedStatement {
    const char* messageStart;
    const char* source;
    const char* text;
    const char* after = "";
};

// Expects, for each statement, the first line of `logged` (a log file's
// content) whose message begins as the statement's to name `file` and
// `function`, at the line of the statement in its source; no two of them on one line.
void expectWrittenAt(const QByteArray& logged, const QString& file, const QString& function,
                     const std::vector<LoggedStatement>& statements, const QString& sourceRoot);

}  // namespace CorvaneTest
