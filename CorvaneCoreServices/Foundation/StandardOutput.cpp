#include "Foundation/StandardOutput.h"

#include <QByteArray>

#include <cerrno>

#include <unistd.h>

void writeToStandardOutput(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += written;
    }
}

void printLine(const QString& text)
{
    writeToStandardOutput(text + QLatin1Char('\n'));
}
