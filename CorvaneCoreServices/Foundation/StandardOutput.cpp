/*
 * Writes UTF-8 text straight to a file descriptor, repeating the call after an interruption or a
 * partial write.
 */
#include "Foundation/StandardOutput.h"

#include <QByteArray>

#include <cerrno>

#include <unistd.h>

namespace {

void writeAll(int descriptor, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(descriptor, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        // Any other error drops the rest of the text silently.
        if (written <= 0)
            return;
        done += written;
    }
}

}  // namespace

void writeToStandardOutput(const QString& text)
{
    writeAll(STDOUT_FILENO, text);
}

void printLine(const QString& text)
{
    // The break is joined on first so that it travels in the same write as the text.
    writeToStandardOutput(text + QLatin1Char('\n'));
}

void printErrorLine(const QString& text)
{
    writeAll(STDERR_FILENO, text + QLatin1Char('\n'));
}
