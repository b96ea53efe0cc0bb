#include "Foundation/Log.h"

#include "Foundation/DebugDescription.h"
#include "Platform/Folders.h"
#include "Platform/LocaleDates.h"
#include "Platform/OwnFiles.h"
#include "Platform/ProgramIdentity.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <limits>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kFrameworkName = QStringLiteral("CorvaneCoreServices");
constexpr std::uint64_t kBytesPerKiB = 1024;

QByteArray nativePath(const QString& path) { return QFile::encodeName(path); }

bool exists(const QString& path)
{
    struct stat info {};
    return ::lstat(nativePath(path).constData(), &info) == 0;
}

void writeWhole(int fd, const QByteArray& bytes)
{
    ssize_t written = 0;
    do {
        written = ::write(fd, bytes.constData(), size_t(bytes.size()));
    } while (written < 0 && errno == EINTR);
}

// Never replaces what lies at the target: another instance of the program may
// have put a generation there in the meantime, and its lines must survive.
void moveWithoutReplacing(const QString& source, const QString& target)
{
    const QByteArray from = nativePath(source);
    const QByteArray to = nativePath(target);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS)
        return;
    // File systems without the flag: a hard link fails on an existing target just the same.
    if (::link(from.constData(), to.constData()) == 0)
        ::unlink(from.constData());
}

// "[<date>]: <text>" and the line's end, made in one buffer: every line of the program passes here.
QByteArray lineOf(const QString& date, const QString& text)
{
    QString line;
    line.reserve(date.size() + text.size() + 5);
    line.append(QLatin1Char('[')).append(date).append(QLatin1String("]: ")).append(text).append(QLatin1Char('\n'));
    return line.toUtf8();
}

bool sameFile(int fd, const QString& path)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::stat(nativePath(path).constData(), &named) == 0
        && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

Log::Log() = default;

Log::~Log() { closeCurrent(); }

Log& Log::logger()
{
    // Never destroyed: threads may still log while the process exits.
    static Log* const shared = new Log;
    return *shared;
}

std::uint64_t Log::maxFileSize() const { return m_maxFileSize; }
void Log::setMaxFileSize(std::uint64_t kibibytes) { m_maxFileSize = kibibytes; }
std::int64_t Log::maxFileCount() const { return m_maxFileCount; }
void Log::setMaxFileCount(std::int64_t count) { m_maxFileCount = count; }
bool Log::printToConsole() const { return m_printToConsole; }
void Log::setPrintToConsole(bool enabled) { m_printToConsole = enabled; }

QString Log::directory() const
{
    std::lock_guard lock(m_directoryMutex);
    if (m_directoryForgotten) {
        m_directory = defaultDirectory();
        m_directoryForgotten = false;
    }
    return m_directory;
}

void Log::forgetDirectory()
{
    std::lock_guard lock(m_directoryMutex);
    m_directoryForgotten = true;
}

void Log::setDirectory(const QString& path)
{
    const QString expanded = path.startsWith(QLatin1Char('~')) ? Folders::home() + path.mid(1) : path;
    if (!exists(expanded) && !OwnFiles::makeFolder(expanded)) {
        const QByteArray message = "Couldn't create directory at " + nativePath(expanded) + '\n';
        writeWhole(STDERR_FILENO, message);
    }
    std::lock_guard lock(m_directoryMutex);
    m_directory = expanded;
    m_directoryForgotten = false;
}

QString Log::getBundleName() const
{
    const QString name = ProgramIdentity::bundleName();
    return name.isEmpty() ? kFrameworkName : name;
}

QString Log::dateFormatter() const
{
    // The moment in universal time: the local one costs a look at the system's
    // zone at every line, and the text is written in the local zone either way.
    return LocaleDates::mediumDateAndTime(QDateTime::currentDateTimeUtc());
}

void Log::write(const QString& text, bool toConsole)
{
    // A line break inside the text would start a line that any reader takes for
    // one the program wrote: text from links, files and the server must never forge one.
    std::lock_guard lock(m_writeMutex);
    const QByteArray line = lineOf(dateFormatter(), lineBreaksEscaped(text));
    const std::optional<std::uint64_t> sizeBefore = appendLine(line);
    if (!sizeBefore)
        return;
    // Standard output carries what the programs answer (automation results,
    // the scripts' lines); the echo is a diagnostic.
    if (toConsole && printToConsole())
        writeWhole(STDERR_FILENO, line);
    // Lines other instances appended since the look only make the file fuller;
    // the next line counts them.
    if (rotationDue(*sizeBefore + std::uint64_t(line.size())))
        rotate(pathOf(0));
}

std::optional<std::uint64_t> Log::appendLine(const QByteArray& line)
{
    const QString folder = directory();
    const QString name = logName(0);
    std::optional<std::uint64_t> size = stillCurrent(folder, name);
    if (!size)
        size = reopen(folder, name);
    // Append mode puts each write at the end the file has at that moment, so
    // another process appending to the same file never overwrites this line.
    if (size)
        writeWhole(m_current.descriptor, line);
    return size;
}

std::optional<std::uint64_t> Log::stillCurrent(const QString& folder, const QString& name) const
{
    if (m_current.descriptor < 0 || folder != m_current.folder || name != m_current.name)
        return std::nullopt;
    // One look at the name tells whether it still leads to the file held open,
    // and how full that file is: another instance may have rotated it, or the
    // uninstaller removed it, since the last line.
    struct stat named {};
    if (::stat(m_current.path.constData(), &named) != 0 || std::uint64_t(named.st_dev) != m_current.device
        || std::uint64_t(named.st_ino) != m_current.inode)
        return std::nullopt;
    return std::uint64_t(named.st_size);
}

std::optional<std::uint64_t> Log::reopen(const QString& folder, const QString& name)
{
    closeCurrent();
    const QByteArray path = nativePath(folder + QLatin1Char('/') + name);
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, OwnFiles::FileMode);
    if (fd < 0)
        return std::nullopt;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    m_current = {fd, folder, name, path, std::uint64_t(opened.st_dev), std::uint64_t(opened.st_ino)};
    return std::uint64_t(opened.st_size);
}

void Log::closeCurrent()
{
    if (m_current.descriptor >= 0)
        ::close(m_current.descriptor);
    m_current = {};
}

bool Log::rotationDue(std::uint64_t size) const
{
    const std::uint64_t kibibytes = maxFileSize();
    const std::uint64_t limit = kibibytes > std::numeric_limits<std::uint64_t>::max() / kBytesPerKiB
        ? std::numeric_limits<std::uint64_t>::max()
        : kibibytes * kBytesPerKiB;
    return size > 0 && size >= limit && limit > 0 && maxFileCount() > 0;
}

void Log::cleanup()
{
    const QString current = pathOf(0);
    if (rotationDue(fileSize(current)))
        rotate(current);
}

void Log::rotate(const QString& current)
{
    // Another instance of the program may find the same full file; the one
    // that waited looks again, so the chain is shifted once and no generation is lost.
    const int fd = ::open(nativePath(current).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    if (sameFile(fd, current) && rotationDue(fileSize(current))) {
        rename(0);
        ::unlink(nativePath(pathOf(maxFileCount())).constData());
    }
    ::close(fd);
}

std::uint64_t Log::fileSize(const QString& path) const
{
    struct stat info {};
    if (::stat(nativePath(path).constData(), &info) != 0)
        return 0;
    return std::uint64_t(info.st_size);
}

void Log::rename(std::int64_t index)
{
    // The chain moves from its far end, as long as consecutive generations exist.
    std::int64_t top = index;
    while (top < std::numeric_limits<std::int64_t>::max() && exists(pathOf(top + 1)))
        ++top;
    for (std::int64_t generation = top; generation >= index; --generation)
        moveWithoutReplacing(pathOf(generation), pathOf(generation + 1));
}

QString Log::logName(std::int64_t index) const
{
    return getBundleName() + QLatin1Char('-') + QString::number(index) + QStringLiteral(".log");
}

QString Log::defaultDirectory()
{
    // A macOS home always has its Library folder; a Linux home gets it here.
    const QString folder = Folders::userLogs() + QStringLiteral("/Corvane");
    if (!exists(folder))
        OwnFiles::makeFolder(folder);
    return folder;
}

QString Log::pathOf(std::int64_t index) const { return directory() + QLatin1Char('/') + logName(index); }

void DebugLog(const QString& text, bool toConsole) { Log::logger().write(text, toConsole); }
