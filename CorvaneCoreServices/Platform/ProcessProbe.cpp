#include "Platform/ProcessProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMultiHash>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

namespace {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The links of a process, beside its descriptors, that name files: its
// working and root folders, and its executable.
constexpr const char* kFolderLinks[] = {"cwd", "root"};
constexpr const char* kExecutableLink = "exe";

// "/proc/<pid>", or a file in it, made without an allocation: the watcher's
// poll names several of them for each document.
class ProcessPath {
public:
    explicit ProcessPath(qint64 pid)
    {
        std::snprintf(m_text, sizeof m_text, "/proc/%lld", static_cast<long long>(pid));
    }
    ProcessPath(qint64 pid, const char* file)
    {
        std::snprintf(m_text, sizeof m_text, "/proc/%lld/%s", static_cast<long long>(pid), file);
    }
    const char* constData() const { return m_text; }

private:
    char m_text[48];
};

// The process's folder, opened once for all that is read of it: the path of
// each file in it is then looked up from the folder, not from the root.
class OpenProcessFolder {
public:
    explicit OpenProcessFolder(qint64 pid)
        : m_descriptor(::open(ProcessPath(pid).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ~OpenProcessFolder()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    OpenProcessFolder(const OpenProcessFolder&) = delete;
    OpenProcessFolder& operator=(const OpenProcessFolder&) = delete;

    // Negative when the process does not exist.
    int descriptor() const { return m_descriptor; }

private:
    int m_descriptor;
};

QList<qint64> allProcesses()
{
    QList<qint64> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isNumber = false;
        const qint64 pid = entry.toLongLong(&isNumber);
        if (isNumber)
            pids.append(pid);
    }
    return pids;
}

// The kernel makes its process files as they are read; they have no size to
// go by. A file of one line, such as a process's status, is read only up to
// its end of line (`oneLine`): the first read brings all of it, and the read
// that would find the end of the file is saved.
QByteArray readAll(const char* path, int at = AT_FDCWD, bool oneLine = false)
{
    const int descriptor = ::openat(at, path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    QByteArray bytes;
    char buffer[16384];
    while (!oneLine || !bytes.endsWith('\n')) {
        const ssize_t length = ::read(descriptor, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break;
        bytes.append(buffer, length);
    }
    ::close(descriptor);
    return bytes;
}

// The target of a link relative to the folder open as `at`.
QByteArray linkTarget(int at, const char* link)
{
    QByteArray target(4096, '\0');
    const ssize_t length = ::readlinkat(at, link, target.data(), size_t(target.size()));
    return length > 0 ? target.left(length) : QByteArray();
}

// Whether `visit(folder, name)` answers true for one of the process's open
// descriptors, given as its entry in the open descriptor folder. The watcher
// asks at every poll, so the entries are read straight from the kernel (a
// folder stream costs three calls more for each process) and what they lead
// to relative to the folder. `numbers` gets the descriptors visited.
template <typename Visit>
bool anyDescriptor(const OpenProcessFolder& process, const Visit& visit, QList<int>* numbers = nullptr)
{
    const int descriptors = ::openat(process.descriptor(), "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptors < 0)
        return false;
    alignas(dirent64) char entries[8192];
    bool found = false;
    ssize_t length = 0;
    while (!found && (length = ::getdents64(descriptors, entries, sizeof entries)) > 0) {
        for (ssize_t at = 0; at < length && !found;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            if (entry->d_name[0] == '.')
                continue;
            if (numbers)
                numbers->append(std::atoi(entry->d_name));
            found = visit(descriptors, entry->d_name);
        }
    }
    ::close(descriptors);
    return found;
}

// One line of the process's memory map: address, permissions, offset,
// device (major:minor in hex), inode and, for a mapped file, its path.
struct MappedFile {
    FileIdentity identity;
    QByteArray path;
};

QList<MappedFile> mappedFiles(const QByteArray& maps)
{
    QList<MappedFile> files;
    const QList<QByteArray> lines = maps.split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[4] == "0")
            continue;
        const QList<QByteArray> device = fields[3].split(':');
        if (device.size() != 2)
            continue;
        const qsizetype pathStart = line.indexOf('/');
        files.append({{::makedev(device[0].toUInt(nullptr, 16), device[1].toUInt(nullptr, 16)),
                       ino_t(fields[4].toULongLong())},
                      pathStart < 0 ? QByteArray() : line.mid(pathStart)});
    }
    return files;
}

std::optional<FileIdentity> identityOf(const QByteArray& path, bool* isFolder = nullptr)
{
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return std::nullopt;
    if (isFolder)
        *isFolder = S_ISDIR(info.st_mode);
    return FileIdentity{info.st_dev, info.st_ino};
}

bool holdsIdentity(qint64 pid, const FileIdentity& wanted)
{
    const auto isWanted = [&wanted](int at, const char* link) {
        struct stat info {};
        return ::fstatat(at, link, &info, 0) == 0 && FileIdentity{info.st_dev, info.st_ino} == wanted;
    };
    const OpenProcessFolder process(pid);
    if (process.descriptor() < 0)
        return false;
    if (anyDescriptor(process, isWanted) || isWanted(process.descriptor(), kExecutableLink))
        return true;
    for (const char* link : kFolderLinks) {
        if (isWanted(process.descriptor(), link))
            return true;
    }
    for (const MappedFile& mapped : mappedFiles(readAll("maps", process.descriptor()))) {
        if (mapped.identity == wanted)
            return true;
    }
    return false;
}

// The access mode of a descriptor, from the octal "flags:" line of its fdinfo.
bool isWritingDescriptor(int fdinfo, const char* number)
{
    const QByteArray info = readAll(number, fdinfo);
    const qsizetype at = info.indexOf("flags:");
    if (at < 0)
        return false;
    bool isNumber = false;
    const int flags = info.mid(at + 6, info.indexOf('\n', at) - at - 6).trimmed().toInt(&isNumber, 8);
    return isNumber && (flags & O_ACCMODE) != O_RDONLY;
}

bool writesFile(qint64 pid, const FileIdentity& wanted)
{
    const OpenProcessFolder process(pid);
    if (process.descriptor() < 0)
        return false;
    const int fdinfo = ::openat(process.descriptor(), "fdinfo", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool writing = anyDescriptor(process, [&](int at, const char* link) {
        struct stat info {};
        return ::fstatat(at, link, &info, 0) == 0 && FileIdentity{info.st_dev, info.st_ino} == wanted &&
               fdinfo >= 0 && isWritingDescriptor(fdinfo, link);
    });
    if (fdinfo >= 0)
        ::close(fdinfo);
    return writing;
}

QString ownerName(qint64 pid)
{
    struct stat info {};
    if (::stat(ProcessPath(pid).constData(), &info) != 0)
        return {};
    if (const passwd* pw = ::getpwuid(info.st_uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(info.st_uid);
}

// The command line as the full process list shows it: the arguments joined by
// blanks, or the command's name in brackets for a process without arguments.
QString commandLine(qint64 pid)
{
    QByteArray arguments = readAll(ProcessPath(pid, "cmdline").constData());
    while (arguments.endsWith('\0'))
        arguments.chop(1);
    if (!arguments.isEmpty())
        return QString::fromLocal8Bit(arguments.replace('\0', ' '));
    const QByteArray name = readAll(ProcessPath(pid, "comm").constData()).trimmed();
    return name.isEmpty() ? QString() : '[' + QString::fromLocal8Bit(name) + ']';
}

// The fields of /proc/<pid>/stat that follow the command name, which may itself hold blanks.
QList<QByteArray> statFields(const QByteArray& stat)
{
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0)
        return {};
    return stat.mid(nameEnd + 1).simplified().split(' ');
}

QList<QByteArray> statFields(qint64 pid)
{
    return statFields(readAll(ProcessPath(pid, "stat").constData()));
}

// Fields 22 and 23 of /proc/<pid>/stat.
struct Status {
    quint64 startTicks = 0;
    quint64 virtualSize = 0;
};

// Read at every poll of every document, so the two fields are found in place,
// without a copy of each field of the line.
std::optional<Status> statusOf(const QByteArray& stat)
{
    constexpr int kStartField = 19;  // counted from the state, the first field after the name
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    const QByteArrayView rest = QByteArrayView(stat).sliced(nameEnd + 1);
    const auto isBlank = [](char c) { return c == ' ' || c == '\n' || c == '\t'; };
    std::array<QByteArrayView, kStartField + 2> fields;
    std::size_t count = 0;
    for (qsizetype i = 0; i < rest.size() && count < fields.size();) {
        if (isBlank(rest[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < rest.size() && !isBlank(rest[i]))
            ++i;
        fields[count++] = rest.sliced(start, i - start);
    }
    // An ended process that its parent has not reaped yet still shows its start, but runs and holds nothing.
    if (count < fields.size() || fields[0] == "Z" || fields[0] == "X")
        return std::nullopt;
    bool isNumber = false;
    bool isSize = false;
    const Status status{fields[kStartField].toULongLong(&isNumber), fields[kStartField + 1].toULongLong(&isSize)};
    return isNumber && isSize ? std::optional(status) : std::nullopt;
}

// What a search looks for: any path that contains a name, or one file, by its
// exact path, the form the kernel gives that path once the file was replaced or
// removed, or its device and inode (the file reached by another path).
class Wanted {
public:
    static Wanted named(const QByteArray& name) { return Wanted(name, {}, {}, true); }
    // `isFolder`: what is at the path is a folder.
    static Wanted file(const QByteArray& path, const QByteArray& realPath, std::optional<FileIdentity> identity,
                       bool isFolder)
    {
        return Wanted(path, realPath, identity, isFolder || !identity);
    }

    bool isFile() const { return !m_realPath.isEmpty(); }
    const QByteArray& text() const { return m_text; }
    std::optional<FileIdentity> identity() const { return m_identity; }
    // Whether a process's working or root folder can be what is looked for: a
    // name may be part of a folder's path, a file is no folder, and a file
    // that is gone may have been one.
    bool mayBeFolder() const { return m_mayBeFolder; }

    bool matchesPath(QByteArrayView path) const
    {
        if (!isFile())
            return path.contains(m_text);
        return path == m_text || path == m_realPath || path == m_deletedText || path == m_deletedRealPath;
    }
    bool matchesLink(int at, const char* link) const
    {
        if (!isFile())
            return matchesTarget(at, link);
        struct stat info {};
        if (::fstatat(at, link, &info, 0) != 0)
            return matchesTarget(at, link);
        if (m_identity && FileIdentity{info.st_dev, info.st_ino} == *m_identity)
            return true;
        // A pipe, socket or device never has the file's path, replaced or not:
        // its link is not worth reading.
        if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
            return false;
        return matchesTarget(at, link, false);
    }
    bool matchesMap(const QByteArray& maps) const
    {
        // Most processes map no file of that name: one search of the whole map
        // saves splitting it into lines.
        if (!isFile() && !maps.contains(m_text))
            return false;
        for (const MappedFile& mapped : mappedFiles(maps)) {
            if (matchesPath(mapped.path) || (m_identity && mapped.identity == *m_identity))
                return true;
        }
        return false;
    }

private:
    static constexpr const char* kDeleted = " (deleted)";

    // By the link's text, and unless `stat` is false (already done), by the file it leads to.
    bool matchesTarget(int at, const char* link, bool stat = true) const
    {
        // Read in place: the poll reads every link of a process, and most name no file of interest.
        char target[PATH_MAX];
        const ssize_t length = ::readlinkat(at, link, target, sizeof target);
        if (length <= 0)
            return false;
        const QByteArrayView path(target, length);
        if (matchesPath(path))
            return true;
        // Sockets, pipes and the like name no file; only files are worth a stat.
        if (!stat || !m_identity || !path.startsWith('/'))
            return false;
        struct stat info {};
        return ::fstatat(at, link, &info, 0) == 0 && FileIdentity{info.st_dev, info.st_ino} == *m_identity;
    }

    Wanted(const QByteArray& text, const QByteArray& realPath, std::optional<FileIdentity> identity, bool mayBeFolder)
        : m_text(text),
          m_realPath(realPath),
          m_deletedText(realPath.isEmpty() ? QByteArray() : text + kDeleted),
          m_deletedRealPath(realPath.isEmpty() ? QByteArray() : realPath + kDeleted),
          m_identity(identity),
          m_mayBeFolder(mayBeFolder)
    {
    }

    QByteArray m_text;
    QByteArray m_realPath;
    QByteArray m_deletedText;
    QByteArray m_deletedRealPath;
    std::optional<FileIdentity> m_identity;
    bool m_mayBeFolder;
};

// Whether a descriptor of the process names the file: first the one that
// named it at the last search, at the cost of one link, then all, listed in
// `descriptors`.
bool descriptorNames(const OpenProcessFolder& process, const Wanted& wanted, ProcessProbe::NameSearch* last,
                     QList<int>& descriptors)
{
    if (last && last->namingDescriptor >= 0 &&
        wanted.matchesLink(process.descriptor(), ("fd/" + QByteArray::number(last->namingDescriptor)).constData()))
        return true;
    int naming = -1;
    const auto names = [&](int at, const char* entry) {
        naming = std::atoi(entry);
        return wanted.matchesLink(at, entry);
    };
    const bool held = anyDescriptor(process, names, &descriptors);
    if (last)
        last->namingDescriptor = held ? naming : -1;
    return held;
}

// The map searched again only when what shows a change in it changed.
bool searchMap(const OpenProcessFolder& process, const Wanted& wanted, const QList<int>& descriptors,
               ProcessProbe::NameSearch& last)
{
    // Read before the map, so that a change made between the two shows at the next search.
    const std::optional<Status> status = statusOf(readAll("stat", process.descriptor(), true));
    if (!status)
        return false;
    last.startRead = true;
    if (last.mapSearched && last.startTicks == status->startTicks && last.virtualSize == status->virtualSize &&
        last.descriptors == descriptors)
        return last.mapNamesFile;
    last.mapSearched = true;
    last.startTicks = status->startTicks;
    last.virtualSize = status->virtualSize;
    last.descriptors = descriptors;
    last.mapNamesFile = wanted.matchesMap(readAll("maps", process.descriptor()));
    return last.mapNamesFile;
}

bool holds(qint64 pid, const Wanted& wanted, ProcessProbe::NameSearch* lastSearch)
{
    if (lastSearch)
        lastSearch->startRead = false;
    if (pid <= 0 || wanted.text().isEmpty())
        return false;
    const OpenProcessFolder process(pid);
    if (process.descriptor() < 0)
        return false;
    const std::optional<FileIdentity> identity = wanted.identity();
    const quint64 device = identity ? quint64(identity->device) : 0;
    const quint64 inode = identity ? quint64(identity->inode) : 0;
    // What was kept of another file, or of the one replaced since, answers nothing about this one.
    if (lastSearch &&
        (lastSearch->fileName != wanted.text() || lastSearch->pid != pid || lastSearch->device != device ||
         lastSearch->inode != inode)) {
        *lastSearch = {};
        lastSearch->fileName = wanted.text();
        lastSearch->pid = pid;
        lastSearch->device = device;
        lastSearch->inode = inode;
    }
    QList<int> descriptors;
    if (descriptorNames(process, wanted, lastSearch, descriptors) ||
        wanted.matchesLink(process.descriptor(), kExecutableLink))
        return true;
    for (const char* link : kFolderLinks) {
        if (wanted.mayBeFolder() && wanted.matchesLink(process.descriptor(), link))
            return true;
    }
    return lastSearch ? searchMap(process, wanted, descriptors, *lastSearch)
                      : wanted.matchesMap(readAll("maps", process.descriptor()));
}

}  // namespace

bool ProcessProbe::holdsFileNamed(qint64 pid, const QString& fileName, NameSearch* lastSearch)
{
    return holds(pid, Wanted::named(QFile::encodeName(fileName)), lastSearch);
}

bool ProcessProbe::holdsFile(qint64 pid, const QString& path, NameSearch* lastSearch)
{
    const QFileInfo file(path);
    const QByteArray absolute = QFile::encodeName(file.absoluteFilePath());
    // The folders above a file stay what they are while it is open: the
    // links among them are resolved once, not at every poll.
    QByteArray real = lastSearch && lastSearch->fileName == absolute ? lastSearch->realPath : QByteArray();
    if (real.isEmpty())
        real = QFile::encodeName(file.canonicalFilePath());
    bool isFolder = false;
    const std::optional<FileIdentity> identity = identityOf(absolute, &isFolder);
    const bool held =
        holds(pid, Wanted::file(absolute, real.isEmpty() ? absolute : real, identity, isFolder), lastSearch);
    // Kept only beside the name it belongs to: a search that ended before it looked keeps another file's.
    if (lastSearch && lastSearch->fileName == absolute)
        lastSearch->realPath = real;
    return held;
}

QList<qint64> ProcessProbe::processesHoldingFile(const QString& path)
{
    const std::optional<FileIdentity> wanted = identityOf(QFile::encodeName(path));
    if (!wanted)
        return {};
    QList<qint64> holders;
    for (qint64 pid : allProcesses()) {
        if (holdsIdentity(pid, *wanted))
            holders.append(pid);
    }
    return holders;
}

bool ProcessProbe::isOpenForWriting(const QString& path)
{
    const std::optional<FileIdentity> wanted = identityOf(QFile::encodeName(path));
    if (!wanted)
        return false;
    const QList<qint64> pids = allProcesses();
    return std::any_of(pids.cbegin(), pids.cend(), [&](qint64 pid) { return writesFile(pid, *wanted); });
}

int ProcessProbe::countProcessesListedWith(const QString& text)
{
    int count = 0;
    for (qint64 pid : allProcesses()) {
        const QList<QByteArray> fields = statFields(pid);
        const QString parent = fields.size() > 1 ? QString::fromLatin1(fields[1]) : QString();
        const QString line = ownerName(pid) + ' ' + QString::number(pid) + ' ' + parent + ' ' + commandLine(pid);
        if (line.contains(text) && !line.contains(QLatin1String("grep")))
            ++count;
    }
    return count;
}

QList<qint64> ProcessProbe::processesRunning(const QString& executablePath)
{
    const QFileInfo executable(executablePath);
    // The kernel names a process's executable by its real path.
    const QByteArray wanted = QFile::encodeName(executable.exists() ? executable.canonicalFilePath()
                                                                    : executable.absoluteFilePath());
    const QByteArray deleted = wanted + " (deleted)";
    QList<qint64> running;
    for (qint64 pid : allProcesses()) {
        const OpenProcessFolder process(pid);
        struct stat owner {};
        if (process.descriptor() < 0 || ::fstat(process.descriptor(), &owner) != 0 || owner.st_uid != ::geteuid())
            continue;
        const QByteArray target = linkTarget(process.descriptor(), "exe");
        if (target == wanted || target == deleted)
            running.append(pid);
    }
    return running;
}

namespace {

// The kernel's number of a process's login session; none where it keeps none.
std::optional<QByteArray> loginSessionOf(const char* process)
{
    const QByteArray session = readAll(process).trimmed();
    // Left unset, the kernel shows the largest 32-bit number.
    if (session.isEmpty() || session == "4294967295")
        return std::nullopt;
    return session;
}

constexpr char kSessionBus[] = "DBUS_SESSION_BUS_ADDRESS";

// The address of the session bus in a process's environment as it started; none where it has none or
// cannot be read.
std::optional<QByteArray> sessionBusOf(qint64 pid)
{
    const QByteArray name = QByteArray(kSessionBus) + '=';
    for (const QByteArray& entry : readAll(ProcessPath(pid, "environ").constData()).split('\0'))
        if (entry.startsWith(name))
            return entry.mid(name.size());
    return std::nullopt;
}

std::optional<QByteArray> ownSessionBus()
{
    const char* address = std::getenv(kSessionBus);
    return address ? std::optional(QByteArray(address)) : std::nullopt;
}

bool sameWhereKnown(const std::optional<QByteArray>& one, const std::optional<QByteArray>& other)
{
    return !one || !other || *one == *other;
}

}  // namespace

bool ProcessProbe::inThisSession(qint64 pid)
{
    return sameWhereKnown(loginSessionOf(ProcessPath(pid, "sessionid").constData()),
                          loginSessionOf("/proc/self/sessionid")) &&
           sameWhereKnown(sessionBusOf(pid), ownSessionBus());
}

QList<qint64> ProcessProbe::descendants(qint64 pid)
{
    if (pid <= 0)
        return {};
    QMultiHash<qint64, qint64> children;
    for (qint64 candidate : allProcesses()) {
        const QList<QByteArray> fields = statFields(candidate);
        if (fields.size() > 1)
            children.insert(fields[1].toLongLong(), candidate);
    }
    QList<qint64> found;
    QList<qint64> parents{pid};
    // Ids reused while the table is read could make a loop; each process is taken once.
    while (!parents.isEmpty()) {
        for (qint64 child : children.values(parents.takeFirst())) {
            if (child != pid && !found.contains(child)) {
                found.append(child);
                parents.append(child);
            }
        }
    }
    return found;
}

namespace {

// Seconds since boot of a moment of the wall clock, as the process table counts its starts.
double bootSecondsAt(const timespec& wall)
{
    timespec now{};
    timespec sinceBoot{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    ::clock_gettime(CLOCK_BOOTTIME, &sinceBoot);
    const auto seconds = [](const timespec& time) { return double(time.tv_sec) + double(time.tv_nsec) / 1e9; };
    return seconds(sinceBoot) - (seconds(now) - seconds(wall));
}

}  // namespace

bool ProcessProbe::namerRuns(qint64 pid, const QString& path)
{
    if (pid == ::getpid())
        return true;
    const std::optional<quint64> started = startTime(pid);
    struct stat status {};
    if (!started || ::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    const double startedAt = double(*started) / double(::sysconf(_SC_CLK_TCK));
    return startedAt <= bootSecondsAt(status.st_ctim) + 1.0;
}

std::optional<quint64> ProcessProbe::startTime(qint64 pid)
{
    const std::optional<Status> status =
        pid > 0 ? statusOf(readAll(ProcessPath(pid, "stat").constData(), AT_FDCWD, true)) : std::nullopt;
    return status ? std::optional(status->startTicks) : std::nullopt;
}

bool ProcessProbe::exists(qint64 pid)
{
    struct stat info {};
    return pid > 0 && ::stat(ProcessPath(pid).constData(), &info) == 0;
}

QString ProcessProbe::machineArchitecture()
{
    utsname name {};
    return ::uname(&name) == 0 ? QString::fromLatin1(name.machine) : QString();
}

QString ProcessProbe::processorName()
{
    const QList<QByteArray> lines = readAll("/proc/cpuinfo").split('\n');
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed() == "model name")
            return QString::fromUtf8(line.mid(colon + 1)).trimmed();
    }
    return {};
}
