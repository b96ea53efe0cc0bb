/*
 * Writes log entries to one plain text file, opening and closing it for each entry, so nothing is
 * held between calls. write() checks whether the file exists and then either appends or creates,
 * and both ways end in writeAndClose(). A failure comes back as a value with the system's error
 * text and the way that was taken, so the caller decides whom to tell.
 */
#include "FSEventsLog.h"

#include "Platform/Folders.h"
#include "Platform/OwnFiles.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FSEventsLog {

namespace {

QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

std::optional<Failure> writeAndClose(int descriptor, const QByteArray& bytes, bool appending)
{
    const ssize_t written = ::write(descriptor, bytes.constData(), size_t(bytes.size()));
    // Read before close(), which may set errno itself.
    const int error = errno;
    ::close(descriptor);
    // Both -1 and a short count differ from the size, so a partly written entry is a failure too.
    if (written != bytes.size())
        return Failure{appending, errorText(error)};
    return std::nullopt;
}

std::optional<Failure> appendText(const QString& path, const QByteArray& bytes)
{
    // Without O_CREAT: a file that vanished since the check stays gone.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (descriptor < 0) {
        // The entry is dropped without a failure; the next write() finds no file and creates one.
        if (errno == ENOENT)
            return std::nullopt;
        return Failure{true, errorText(errno)};
    }
    // The entries name the user's documents: a file that an older version
    // left readable by others becomes the user's alone before it grows.
    struct stat info {};
    // 077 covers the bits of group and others: 0644 leaves 044 and is narrowed, 0600 leaves 0 and
    // is kept.
    if (::fstat(descriptor, &info) == 0 && (info.st_mode & 077) != 0)
        ::fchmod(descriptor, OwnFiles::FileMode);
    return writeAndClose(descriptor, bytes, true);
}

std::optional<Failure> createFileAndWriteLogs(const QString& path, const QByteArray& bytes)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                                  OwnFiles::FileMode);
    if (descriptor < 0)
        return Failure{false, errorText(errno)};
    return writeAndClose(descriptor, bytes, false);
}

}  // namespace

QString getLogsFilePath() { return Folders::userLogs() + QStringLiteral("/Corvane/FSEventsLogs.log"); }

QString timeText()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto micros = duration_cast<microseconds>(now.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    // Four digits of the second's fraction, from the same clock reading as the seconds: 234567
    // microseconds give "2345", 4200 give "0042".
    return local.toString(QStringLiteral("HH.mm.ss.")) + QStringLiteral("%1").arg((micros % 1000000) / 100, 4, 10,
                                                                                     QLatin1Char('0'));
}

std::optional<Failure> write(const QString& entry)
{
    const QString path = getLogsFilePath();
    const QByteArray bytes = entry.toUtf8();
    return QFileInfo::exists(path) ? appendText(path, bytes) : createFileAndWriteLogs(path, bytes);
}

}  // namespace FSEventsLog
