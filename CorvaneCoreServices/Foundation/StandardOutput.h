#pragma once

#include <QString>

// Writes the text to standard output as UTF-8 in one unbuffered write, so lines
// of several threads or of a program and its children do not interleave.
void writeToStandardOutput(const QString& text);

// The text followed by a line break.
void printLine(const QString& text);

// The text followed by a line break, on standard error.
void printErrorLine(const QString& text);
