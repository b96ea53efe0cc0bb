#include "FSEventsLog.h"

#include "Platform/Folders.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace FSEventsLog {

namespace {

std::optional<Failure> appendText(const QString& path, const QByteArray& bytes)
{
    // Without O_CREAT: a file that vanished since the check stays gone.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        return Failure{true, QString::fromLocal8Bit(std::strerror(errno))};
    }
    const ssize_t written = ::write(descriptor, bytes.constData(), size_t(bytes.size()));
    const int error = errno;
    ::close(descriptor);
    if (written != bytes.size())
        return Failure{true, QString::fromLocal8Bit(std::strerror(error))};
    return std::nullopt;
}

std::optional<Failure> createFileAndWriteLogs(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return Failure{false, file.errorString()};
    return std::nullopt;
}

}  // namespace

QString getLogsFilePath() { return Folders::userLogs() + QStringLiteral("/Corvane/FSEventsLogs.log"); }

QString timeText()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto micros = duration_cast<microseconds>(now.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000);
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
