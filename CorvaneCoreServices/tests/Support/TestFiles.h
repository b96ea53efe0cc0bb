#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace CorvaneTest {

// `name` in the home of the test that runs now.
QString homePath(const QString& name);

// The whole content of a file; empty when it cannot be read, which is what a
// test of a missing file compares against.
QByteArray readBytes(const QString& path);

// Writes a whole file, making its folder first; the test fails when the file
// cannot be written in full.
void writeBytes(const QString& path, const QByteArray& bytes);
// Writes `name` in the test's home as writeBytes does; gives its path.
QString writeHomeFile(const QString& name, const QByteArray& bytes);

// The permission bits of a file; the test fails when it does not exist.
mode_t modeOf(const QString& path);

// Writes a binary copy of an XML property list with libplist's own converter,
// so the readers meet a file they did not write themselves.
void convertPlistToBinary(const QString& xmlPath, const QString& binaryPath);

// Rewrites an XML property list in place in the binary form.
void rewritePlistAsBinary(const QString& path);

}  // namespace CorvaneTest
