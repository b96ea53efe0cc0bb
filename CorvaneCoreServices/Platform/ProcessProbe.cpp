#include "Platform/ProcessProbe.h"

#include <QDir>
#include <QFile>
#include <QMultiHash>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

QString processFolder(qint64 pid)
{
    return QStringLiteral("/proc/") + QString::number(pid);
}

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

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray linkTarget(const QString& link)
{
    const QByteArray encoded = QFile::encodeName(link);
    QByteArray target(4096, '\0');
    const ssize_t length = ::readlink(encoded.constData(), target.data(), size_t(target.size()));
    return length > 0 ? target.left(length) : QByteArray();
}

// The links of a process that name files: its open descriptors, its working
// and root folders and its executable.
QStringList fileLinks(qint64 pid)
{
    const QString folder = processFolder(pid);
    QStringList links{folder + "/cwd", folder + "/root", folder + "/exe"};
    const QString fdFolder = folder + "/fd";
    // Read without a stat per entry: the watcher lists these on every poll.
    DIR* descriptors = ::opendir(QFile::encodeName(fdFolder).constData());
    if (!descriptors)
        return links;
    while (const dirent* entry = ::readdir(descriptors)) {
        if (entry->d_name[0] != '.')
            links.append(fdFolder + '/' + QString::fromLatin1(entry->d_name));
    }
    ::closedir(descriptors);
    return links;
}

// One line of the process's memory map: address, permissions, offset,
// device (major:minor in hex), inode and, for a mapped file, its path.
struct MappedFile {
    FileIdentity identity;
    QByteArray path;
};

QList<MappedFile> mappedFiles(qint64 pid)
{
    QList<MappedFile> files;
    const QList<QByteArray> lines = readAll(processFolder(pid) + "/maps").split('\n');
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

std::optional<FileIdentity> identityOf(const QByteArray& path)
{
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

bool holdsFile(qint64 pid, const FileIdentity& wanted)
{
    for (const QString& link : fileLinks(pid)) {
        if (identityOf(QFile::encodeName(link)) == wanted)
            return true;
    }
    for (const MappedFile& mapped : mappedFiles(pid)) {
        if (mapped.identity == wanted)
            return true;
    }
    return false;
}

QString ownerName(qint64 pid)
{
    struct stat info {};
    if (::stat(QFile::encodeName(processFolder(pid)).constData(), &info) != 0)
        return {};
    if (const passwd* pw = ::getpwuid(info.st_uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(info.st_uid);
}

// The command line as the full process list shows it: the arguments joined by
// blanks, or the command's name in brackets for a process without arguments.
QString commandLine(qint64 pid)
{
    QByteArray arguments = readAll(processFolder(pid) + "/cmdline");
    while (arguments.endsWith('\0'))
        arguments.chop(1);
    if (!arguments.isEmpty())
        return QString::fromLocal8Bit(arguments.replace('\0', ' '));
    const QByteArray name = readAll(processFolder(pid) + "/comm").trimmed();
    return name.isEmpty() ? QString() : '[' + QString::fromLocal8Bit(name) + ']';
}

// The fields of /proc/<pid>/stat that follow the command name, which may itself hold blanks.
QList<QByteArray> statFields(qint64 pid)
{
    const QByteArray stat = readAll(processFolder(pid) + "/stat");
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0)
        return {};
    return stat.mid(nameEnd + 1).simplified().split(' ');
}

}  // namespace

bool ProcessProbe::holdsFileNamed(qint64 pid, const QString& fileName)
{
    const QByteArray name = QFile::encodeName(fileName);
    if (pid <= 0 || name.isEmpty())
        return false;
    for (const QString& link : fileLinks(pid)) {
        if (linkTarget(link).contains(name))
            return true;
    }
    // Most processes map no file of that name: one search of the whole map
    // saves splitting it into lines.
    if (!readAll(processFolder(pid) + "/maps").contains(name))
        return false;
    for (const MappedFile& mapped : mappedFiles(pid)) {
        if (mapped.path.contains(name))
            return true;
    }
    return false;
}

QList<qint64> ProcessProbe::processesHoldingFile(const QString& path)
{
    const std::optional<FileIdentity> wanted = identityOf(QFile::encodeName(path));
    if (!wanted)
        return {};
    QList<qint64> holders;
    for (qint64 pid : allProcesses()) {
        if (holdsFile(pid, *wanted))
            holders.append(pid);
    }
    return holders;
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

std::optional<quint64> ProcessProbe::startTime(qint64 pid)
{
    // The start time is field 22 of the stat line, the 20th after the command name.
    const QList<QByteArray> fields = statFields(pid);
    if (pid <= 0 || fields.size() < 20)
        return std::nullopt;
    bool isNumber = false;
    const quint64 ticks = fields[19].toULongLong(&isNumber);
    return isNumber ? std::optional(ticks) : std::nullopt;
}

QString ProcessProbe::machineArchitecture()
{
    utsname name {};
    return ::uname(&name) == 0 ? QString::fromLatin1(name.machine) : QString();
}

QString ProcessProbe::processorName()
{
    const QList<QByteArray> lines = readAll(QStringLiteral("/proc/cpuinfo")).split('\n');
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed() == "model name")
            return QString::fromUtf8(line.mid(colon + 1)).trimmed();
    }
    return {};
}
