#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

namespace CorvaneTest {

// Sends every log line of this process, whatever its level, to the file
// "Tester-0.log" in `folder`. Call it after anything that loads the session,
// which holds the logging switches.
void logEverythingTo(const QString& folder);

// What that file holds so far.
QByteArray loggedContent(const QString& folder);

// The position fields and the message of one written log line.
struct LoggedPosition {
    QString file;
    QString function;
    int line = 0;
    QString message;
};

// The positions of the lines in `logged`, in their order.
QList<LoggedPosition> positionsIn(const QByteArray& logged);

// A statement that writes a log line: how the line's message begins (in its
// quoted form), the path of its source file below the checking call's
// `sourceRoot` and the text of the statement's first line (the first below a
// line holding `after`, where one is given).
struct WritingStatement {
    const char* messageStart;
    const char* source;
    const char* text;
    const char* after = "";
};

// Checks that the first line of `logged` whose message begins as each
// statement's does names `file` and `function` and the statement's own line,
// and that no two of them share a line.
void expectLinesAtTheirStatements(const QByteArray& logged, const QString& file, const QString& function,
                                  const std::vector<WritingStatement>& statements, const QString& sourceRoot);

// The number of the first line of the file at `path` that holds `text`, as a
// log line's position counts; 0 when none does or the file cannot be read.
// With `after`, the first such line below the first line that holds `after`,
// for a statement whose own line repeats an earlier one.
int sourceLineOf(const QString& path, const QByteArray& text, const QByteArray& after = {});

}  // namespace CorvaneTest
