#include "Platform/FileSnapshot.h"

#include "Platform/PrivateFolder.h"
#include "Platform/ProcessProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tries at a copy while the file is written; the last one goes by the file's identity alone.
constexpr int kAttempts = 10;
constexpr std::chrono::milliseconds kWriterWait{100};
constexpr std::size_t kBufferSize = 1 << 20;

class Descriptor {
public:
    explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
    ~Descriptor()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_descriptor; }
    bool isOpen() const { return m_descriptor >= 0; }

private:
    int m_descriptor;
};

// Folders are named "<pid>-<random>"; those of a process that is gone were left by a kill.
void removeLeftovers(const QString& folder)
{
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const pid_t owner = pid_t(entry.fileName().section('-', 0, 0).toLongLong(&isNumber));
        if (isNumber && owner > 0 && ::kill(owner, 0) != 0 && errno == ESRCH)
            QDir(entry.absoluteFilePath()).removeRecursively();
    }
}

bool writeAll(int target, const char* bytes, ssize_t count)
{
    while (count > 0) {
        const ssize_t written = ::write(target, bytes, size_t(count));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        count -= written;
    }
    return true;
}

bool copyByReading(int source, int target, off_t from, std::int64_t size)
{
    std::vector<char> buffer(kBufferSize);
    while (from < size) {
        const ssize_t count = ::pread(source, buffer.data(), std::min<std::size_t>(buffer.size(), size - from), from);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0 || !writeAll(target, buffer.data(), count))
            return false;
        from += count;
    }
    return true;
}

// The first `size` bytes, in the kernel where it can; false when the source ends early.
bool copyBytes(int source, int target, std::int64_t size)
{
    if (::ioctl(target, FICLONE, source) == 0)
        return true;
    off_t from = 0;
    while (from < size) {
        const ssize_t count = ::copy_file_range(source, &from, target, nullptr, size_t(size - from), 0);
        if (count > 0)
            continue;
        if (count < 0 && errno == EINTR)
            continue;
        const bool unsupported = count < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                                               errno == EOPNOTSUPP);
        return unsupported && from == 0 && copyByReading(source, target, 0, size);
    }
    return true;
}

enum class Copy { Made, Spoilt, Impossible };

// A copy of the file as `before` describes it; Spoilt when the file changed meanwhile.
Copy copyInto(const QString& source, const FileIdentity& before, const QString& target)
{
    const Descriptor input(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (!input.isOpen())
        return Copy::Impossible;
    if (FileIdentity::ofDescriptor(input.get()) != before)
        return Copy::Spoilt;
    const Descriptor output(
        ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!output.isOpen())
        return Copy::Impossible;
    // The copy carries the file's date, which the upload sends as the edit date.
    const timespec times[2] = {{0, UTIME_OMIT}, before.modified};
    if (!copyBytes(input.get(), output.get(), before.size) || ::futimens(output.get(), times) != 0)
        return FileIdentity::ofDescriptor(input.get()) == before ? Copy::Impossible : Copy::Spoilt;
    const bool unchanged = FileIdentity::ofDescriptor(input.get()) == before && FileIdentity::of(source) == before;
    return unchanged ? Copy::Made : Copy::Spoilt;
}

}  // namespace

std::optional<FileSnapshot> FileSnapshot::take(const QString& path)
{
    const QString folder = PrivateFolder::ensureSubfolder(QStringLiteral("snapshots"));
    if (!folder.isEmpty())
        removeLeftovers(folder);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::optional<FileIdentity> before = FileIdentity::settled(path);
        if (!before)
            return std::nullopt;
        // One long write changes the file's times once, at its start: while a
        // writer holds the file, unchanged times do not show that no byte changed.
        // A writer that keeps it open for good leaves the identity to tell.
        const bool lastAttempt = attempt + 1 == kAttempts;
        if (!lastAttempt && ProcessProbe::isOpenForWriting(path)) {
            std::this_thread::sleep_for(kWriterWait);
            continue;
        }
        auto own = folder.isEmpty() ? nullptr
                                    : std::make_unique<QTemporaryDir>(folder + '/' +
                                                                      QString::number(::getpid()) + "-XXXXXX");
        if (!own || !own->isValid())
            return FileSnapshot(path, *before, nullptr);
        const QString copy = own->path() + '/' + QFileInfo(path).fileName();
        switch (copyInto(path, *before, copy)) {
        case Copy::Made:
            if (!lastAttempt && ProcessProbe::isOpenForWriting(path))
                break;
            return FileSnapshot(copy, *before, std::move(own));
        case Copy::Impossible:
            return FileSnapshot(path, *before, nullptr);
        case Copy::Spoilt:
            break;
        }
    }
    return std::nullopt;
}

FileSnapshot::FileSnapshot(QString path, FileIdentity source, std::unique_ptr<QTemporaryDir> folder)
    : m_path(std::move(path))
    , m_source(source)
    , m_folder(std::move(folder))
{
}

FileSnapshot::FileSnapshot(FileSnapshot&&) noexcept = default;
FileSnapshot& FileSnapshot::operator=(FileSnapshot&&) noexcept = default;
FileSnapshot::~FileSnapshot() = default;
