/*
 * Moves, copies, reads and removes entries beneath an open folder without passing through a
 * symbolic link. A relative path is split into components and walked one openat() at a time; the
 * public functions then work on the parent's descriptor and the entry's bare name, so a path
 * renamed meanwhile does not redirect them. A move tries a rename first and copies only across
 * file systems. The recursive copy and removal pick their way by the entry's type, and failures
 * travel as false with the reason in errno until a public function turns them into an Outcome, so
 * errno must be read before further calls.
 */
#include "NoFollowFiles.h"

#include "StreamIO.h"

#include <QList>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace NoFollowFiles {

namespace {

const QString kDone = QStringLiteral("Successfully completed Task");
const QString kMissing = QStringLiteral("Invalid Path");

// The components of a relative path; none (and `valid` false) when one is "..".
QList<QByteArray> components(const QByteArray& relative, bool* valid)
{
    QList<QByteArray> parts;
    *valid = true;
    // Empty pieces and "." drop out, so "/a//./b/" gives a and b, and a leading slash does not
    // lead out of the base. An empty path gives no parts but stays valid.
    for (const QByteArray& part : relative.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            *valid = false;
            return {};
        }
        parts.append(part);
    }
    return parts;
}

// A component that is a link is refused with ELOOP, so the caller can say why.
int openComponent(int folder, const QByteArray& name, int flags)
{
    const int fd = ::openat(folder, name.constData(), flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // With O_DIRECTORY and O_NOFOLLOW together a link can be reported as ENOTDIR, the same as a
    // plain file. A second look at the entry tells the two apart.
    if (fd < 0 && (errno == ENOTDIR || errno == ELOOP)) {
        struct stat st;
        if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            errno = ELOOP;
    }
    return fd;
}

// Folders on the way are opened as paths only, so passing through them needs
// no more right than a lookup does.
Descriptor walk(int base, const QList<QByteArray>& parts, bool create)
{
    // Opening "." gives a descriptor of its own even when there are no parts, so the result can be
    // closed without closing the caller's `base`.
    Descriptor current(::openat(base, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const QByteArray& part : parts) {
        if (!current)
            return {};
        int next = openComponent(current.get(), part, O_PATH);
        if (next < 0 && errno == ENOENT && create) {
            // EEXIST is no failure: someone else may have made the folder since the lookup. The
            // second open refuses links like the first, so a link put there in that moment is
            // still not followed.
            if (::mkdirat(current.get(), part.constData(), 0755) != 0 && errno != EEXIST)
                return {};
            next = openComponent(current.get(), part, O_PATH);
        }
        if (next < 0)
            return {};
        // The assignment closes the folder before it, so a deep path does not pile up open
        // descriptors.
        current = Descriptor(next);
    }
    return current;
}

// The folder that holds `relative`, and the entry's name in it.
Descriptor openParent(int base, const QByteArray& relative, bool create, QByteArray* name)
{
    bool valid = false;
    QList<QByteArray> parts = components(relative, &valid);
    // For "a/b/c" the walk covers a and b, and the name is c. A path without a last name, such as
    // "" or ".", is refused with EINVAL just like one with "..".
    if (!valid || parts.isEmpty()) {
        errno = EINVAL;
        return {};
    }
    *name = parts.takeLast();
    return walk(base, parts, create);
}

Outcome fromErrno(int error)
{
    // ENOENT becomes `missing` rather than `failed`, so callers can tell an absent entry from one
    // that could not be handled.
    if (error == ENOENT)
        return Outcome::missing();
    if (error == ELOOP)
        return Outcome::failed(QStringLiteral("The path leads through a symbolic link"));
    return Outcome::failed(QString::fromLocal8Bit(std::strerror(error)));
}

// Copies the file's data and leaves its holes holes: a sparse file stays as small on disk.
bool copyBytes(int from, int to, off_t size)
{
    std::array<char, 65536> chunk;
    off_t offset = 0;
    while (offset < size) {
        // Goes from one stretch of data to the next. In a 1 MiB file with data only in its first
        // 4096 bytes, SEEK_DATA gives 0 and SEEK_HOLE 4096; after those bytes the next SEEK_DATA
        // fails with ENXIO, which means that only a hole is left.
        const off_t data = ::lseek(from, offset, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break;
        if (data < 0)
            return false;
        const off_t hole = ::lseek(from, data, SEEK_HOLE);
        if (hole < 0)
            return false;
        for (off_t at = data; at < hole;) {
            // Capped at the start of the hole, so no zeros are read from it and written out as
            // data.
            const ssize_t read = ::pread(from, chunk.data(), size_t(std::min<off_t>(off_t(chunk.size()), hole - at)), at);
            if (read < 0 && errno == EINTR)
                continue;
            // A read of nothing before the hole means that the file shrank while it was copied,
            // and the copy fails.
            if (read <= 0)
                return read == 0 && at == hole;
            for (ssize_t written = 0; written < read;) {
                const ssize_t step = ::pwrite(to, chunk.data() + written, size_t(read - written), at + written);
                if (step < 0 && errno == EINTR)
                    continue;
                if (step <= 0)
                    return false;
                written += step;
            }
            at += read;
        }
        offset = hole;
    }
    // Brings back a hole at the end, which no write has covered, and cuts off data that was added
    // after the size was taken.
    return ::ftruncate(to, size) == 0;
}

// The extended attributes, and with them the access control lists. Only the
// system's own labels may be refused: the kernel keeps those for itself.
bool copyExtendedAttributes(int from, int to)
{
    // Asked for the length first and the names after that. ENOTSUP means that the source's file
    // system has no such attributes, so there is nothing to copy.
    const ssize_t length = ::flistxattr(from, nullptr, 0);
    if (length < 0)
        return errno == ENOTSUP;
    QByteArray names(length, '\0');
    const ssize_t listed = ::flistxattr(from, names.data(), size_t(names.size()));
    if (listed < 0)
        return false;
    names.truncate(listed);
    // Each name ends in a zero byte, so the split leaves an empty last piece, which is skipped.
    for (const QByteArray& name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        const ssize_t size = ::fgetxattr(from, name.constData(), nullptr, 0);
        QByteArray value(size > 0 ? size : 0, '\0');
        // The second call must give the size of the first; a value that changed in between fails
        // the copy. An empty value passes, as both calls give 0.
        if (size < 0 || ::fgetxattr(from, name.constData(), value.data(), size_t(value.size())) != size)
            return false;
        if (::fsetxattr(to, name.constData(), value.constData(), size_t(value.size()), 0) != 0 &&
            !((errno == EPERM || errno == ENOTSUP) && (name.startsWith("security.") || name.startsWith("trusted."))))
            return false;
    }
    return true;
}

// The owner goes first: changing it clears the set-id bits that the mode then
// restores, and the access control lists come after the mode, whose group bits
// they carry. Only root may give a file away; a user's copy is the user's anyway.
bool keepAttributes(int fd, int original, const struct stat& status)
{
    if (::fchown(fd, status.st_uid, status.st_gid) != 0 && ::geteuid() == 0)
        return false;
    const std::array<timespec, 2> times{status.st_atim, status.st_mtim};
    // The mask keeps the permission, set-id and sticky bits and drops the file type that st_mode
    // also holds.
    return ::fchmod(fd, status.st_mode & 07777) == 0 && copyExtendedAttributes(original, fd) &&
        ::futimens(fd, times.data()) == 0;
}

// One copy of a tree: a file of several names in it gets its names again, as links of one copy.
struct TreeCopy {
    // Where the first copy of a file lies, kept so that linkat() can name it again. The descriptor
    // stays open until the whole tree is copied, one for each file with several names.
    struct Copied {
        Descriptor folder;
        QByteArray name;
    };
    std::map<std::pair<dev_t, ino_t>, Copied> linked;
};

bool removeEntry(int folder, const QByteArray& name);

bool removeChildren(int directory)
{
    // closedir() closes the descriptor that the listing took over, so it gets a duplicate and the
    // caller's `directory` stays open.
    DIR* listing = ::fdopendir(::dup(directory));
    if (!listing)
        return false;
    bool removed = true;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray child(entry->d_name);
        // removeEntry comes first in the expression, so one child that cannot be removed does not
        // stop the removal of the others.
        if (child != "." && child != "..")
            removed = removeEntry(directory, child) && removed;
    }
    ::closedir(listing);
    return removed;
}

bool removeEntry(int folder, const QByteArray& name)
{
    struct stat st;
    // An entry that is already gone counts as removed, which lets callers clear a staging name
    // without asking whether it is there.
    if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(folder, name.constData(), 0) == 0;
    // A folder must be empty before AT_REMOVEDIR works, so its children go first. If a link took
    // its place since the look above, the open refuses it and nothing behind the link is touched.
    const Descriptor directory(openComponent(folder, name, O_RDONLY));
    return directory && removeChildren(directory.get()) && ::unlinkat(folder, name.constData(), AT_REMOVEDIR) == 0;
}

bool copyEntry(TreeCopy& tree, int fromFolder, const QByteArray& fromName, int toFolder, const QByteArray& toName);

bool copyFile(TreeCopy& tree, int fromFolder, const QByteArray& fromName, const struct stat& original, int toFolder,
              const QByteArray& toName)
{
    const auto key = std::pair(original.st_dev, original.st_ino);
    // For a file with the names a and b in the tree, a is copied and recorded, and b then becomes
    // a link to that copy. Names outside the tree keep the original file.
    if (original.st_nlink > 1) {
        if (const auto earlier = tree.linked.find(key); earlier != tree.linked.end())
            return ::linkat(earlier->second.folder.get(), earlier->second.name.constData(), toFolder, toName.constData(), 0) == 0;
    }
    const Descriptor source(::openat(fromFolder, fromName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened;
    // The name may have been given to another file since copyEntry looked at it; a different inode
    // number ends the copy.
    if (!source || ::fstat(source.get(), &opened) != 0 || opened.st_ino != original.st_ino)
        return false;
    // Mode 0600 keeps the content from other users until keepAttributes sets the real owner and
    // mode.
    const Descriptor target(
        ::openat(toFolder, toName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!target || !copyBytes(source.get(), target.get(), original.st_size) ||
        !keepAttributes(target.get(), source.get(), original))
        return false;
    // Recorded only once the content and attributes are complete. The folder's descriptor is
    // duplicated because the caller closes its own when that folder is done, while a later link
    // may still need it.
    if (original.st_nlink > 1)
        tree.linked.emplace(key, TreeCopy::Copied{Descriptor(::dup(toFolder)), toName});
    return true;
}

bool copyFolder(TreeCopy& tree, int fromFolder, const QByteArray& fromName, const struct stat& original, int toFolder,
                const QByteArray& toName)
{
    const Descriptor source(openComponent(fromFolder, fromName, O_RDONLY));
    // Mode 0700 lets the folder be filled even if the original is read-only, and keeps others out
    // until its own mode is set at the end.
    if (!source || ::mkdirat(toFolder, toName.constData(), 0700) != 0)
        return false;
    const Descriptor target(openComponent(toFolder, toName, O_RDONLY));
    DIR* listing = target ? ::fdopendir(::dup(source.get())) : nullptr;
    if (!listing)
        return false;
    bool copied = true;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray child(entry->d_name);
        // After a first failure the listing runs on without copying, unlike a removal, because the
        // partial copy is thrown away anyway.
        if (copied && child != "." && child != "..")
            copied = copyEntry(tree, source.get(), child, target.get(), child);
    }
    ::closedir(listing);
    // The folder's times only hold once nothing more is written into it.
    return copied && keepAttributes(target.get(), source.get(), original);
}

bool keepNodeAttributes(int toFolder, const QByteArray& toName, const struct stat& original, bool link)
{
    const std::array<timespec, 2> times{original.st_atim, original.st_mtim};
    // Only root must succeed in setting the owner. A link's mode is left alone, since fchmodat()
    // without a no-follow flag would change what the link points to.
    const bool owned = ::fchownat(toFolder, toName.constData(), original.st_uid, original.st_gid,
                                  AT_SYMLINK_NOFOLLOW) == 0 || ::geteuid() != 0;
    const bool moded = link || ::fchmodat(toFolder, toName.constData(), original.st_mode & 07777, 0) == 0;
    return owned && moded && ::utimensat(toFolder, toName.constData(), times.data(), AT_SYMLINK_NOFOLLOW) == 0;
}

bool copyLink(int fromFolder, const QByteArray& fromName, const struct stat& original, int toFolder,
              const QByteArray& toName)
{
    // One byte more than the expected length shows a target that has changed: with 10 expected the
    // buffer holds 11, and a result of 11 may be cut short, so it is refused.
    QByteArray target(original.st_size + 1, '\0');
    const ssize_t length = ::readlinkat(fromFolder, fromName.constData(), target.data(), size_t(target.size()));
    if (length < 0 || length >= target.size())
        return false;
    target.truncate(length);
    return ::symlinkat(target.constData(), toFolder, toName.constData()) == 0 &&
        keepNodeAttributes(toFolder, toName, original, true);
}

// A pipe, a socket or a device is made anew as the same kind of node: what
// it carried lives in the processes that use it, not in the file system.
bool copyNode(const struct stat& original, int toFolder, const QByteArray& toName)
{
    // The umask can take bits from the mode given here, so keepNodeAttributes sets it once more.
    return ::mknodat(toFolder, toName.constData(), original.st_mode & (S_IFMT | 07777), original.st_rdev) == 0 &&
        keepNodeAttributes(toFolder, toName, original, false);
}

bool copyEntry(TreeCopy& tree, int fromFolder, const QByteArray& fromName, int toFolder, const QByteArray& toName)
{
    struct stat st;
    // Looks at the entry itself, so a link is copied as a link even when it points to a folder.
    if (::fstatat(fromFolder, fromName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISREG(st.st_mode))
        return copyFile(tree, fromFolder, fromName, st, toFolder, toName);
    if (S_ISDIR(st.st_mode))
        return copyFolder(tree, fromFolder, fromName, st, toFolder, toName);
    if (S_ISLNK(st.st_mode))
        return copyLink(fromFolder, fromName, st, toFolder, toName);
    return copyNode(st, toFolder, toName);
}

// A whole copy or none: what a failed copy left is removed again.
Outcome copyWhole(int fromFolder, const QByteArray& fromName, int toFolder, const QByteArray& toName)
{
    TreeCopy tree;
    if (copyEntry(tree, fromFolder, fromName, toFolder, toName))
        return Outcome::done();
    // Saved first, because the removal makes system calls of its own that can overwrite the
    // reason.
    const int error = errno;
    removeEntry(toFolder, toName);
    return Outcome::failed(QString::fromLocal8Bit(std::strerror(error)));
}

// When it gives false, errno holds the reason, which openEnds and remove pass on to fromErrno.
bool exists(int folder, const QByteArray& name)
{
    struct stat st;
    return ::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Renames without ever replacing; false with errno set when it did not rename.
bool renameWithoutReplacing(int fromFolder, const QByteArray& fromName, int toFolder, const QByteArray& toName)
{
    if (::renameat2(fromFolder, fromName.constData(), toFolder, toName.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only EINVAL leads to the plain rename. Moving a folder into itself gives EINVAL too, and the
    // plain rename then fails in the same way.
    if (errno != EINVAL)
        return false;
    // A file system without the flag: the two folders are ours and no one else writes there.
    if (exists(toFolder, toName)) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(fromFolder, fromName.constData(), toFolder, toName.constData()) == 0;
}

// Both ends of a move or copy, each as the open parent folder and the bare name in it. The
// descriptors hold the folders for the whole operation, so its later steps work in the same ones.
struct Ends {
    Descriptor fromFolder;
    QByteArray fromName;
    Descriptor toFolder;
    QByteArray toName;
};

// Opens both ends' folders; the outcome tells why it could not.
std::optional<Outcome> openEnds(int fromBase, const QByteArray& from, int toBase, const QByteArray& to,
                                bool createParents, Ends* ends)
{
    ends->fromFolder = openParent(fromBase, from, false, &ends->fromName);
    if (!ends->fromFolder)
        return fromErrno(errno);
    // The source is looked up before the target's folders are made, so a missing source leaves no
    // empty folders behind.
    if (!exists(ends->fromFolder.get(), ends->fromName))
        return fromErrno(errno);
    ends->toFolder = openParent(toBase, to, createParents, &ends->toName);
    if (!ends->toFolder) {
        const int error = errno;
        // `missing` is kept for the source. An absent target folder is therefore reported as a
        // failure, or the caller would take it that there was nothing to move.
        return error == ENOENT ? Outcome::failed(QStringLiteral("The folder to put it in does not exist"))
                               : fromErrno(error);
    }
    return std::nullopt;
}

}  // namespace

// "notes" gives ".notes.corvane-copy". Since the copy lies in the target's own folder, the rename
// that ends it stays within one file system.
QByteArray stagingName(const QByteArray& name) { return '.' + name + ".corvane-copy"; }

QByteArray stagingPath(const QByteArray& relative)
{
    const qsizetype slash = relative.lastIndexOf('/');
    // For "a/b/notes" the last slash is at 3, so "a/b/" is kept and only "notes" is changed.
    return slash < 0 ? stagingName(relative) : relative.left(slash + 1) + stagingName(relative.mid(slash + 1));
}

Outcome Outcome::done() { return {Result::done, kDone}; }
Outcome Outcome::missing() { return {Result::missing, kMissing}; }
Outcome Outcome::failed(const QString& message) { return {Result::failed, message}; }
// Must be called before anything else can change errno. As it goes through fromErrno, ENOENT gives
// `missing` here, not `failed`.
Outcome Outcome::failedWithErrno() { return fromErrno(errno); }

Descriptor::~Descriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The source is left with -1, so just one of the two closes the descriptor.
Descriptor::Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept
{
    // Without this test, assigning a descriptor to itself would close it and then keep the closed
    // number.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

Descriptor openBase(const QByteArray& absolutePath)
{
    // O_NOFOLLOW is left out, so links in this absolute path are followed; the refusal of links
    // begins beneath it.
    return Descriptor(::open(absolutePath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

Descriptor openFolder(int base, const QByteArray& relative, bool create)
{
    bool valid = false;
    const QList<QByteArray> parts = components(relative, &valid);
    if (!valid) {
        errno = EINVAL;
        return {};
    }
    const Descriptor folder = walk(base, parts, create);
    // walk() gives an O_PATH descriptor, which can be passed through but not listed or given a new
    // mode. Opening "." from it gives a readable one for the same folder. An empty `relative`
    // gives the base folder itself.
    return folder ? Descriptor(::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) : Descriptor();
}

std::optional<struct stat> status(int base, const QByteArray& relative)
{
    QByteArray name;
    const Descriptor folder = openParent(base, relative, false, &name);
    struct stat st;
    if (!folder || ::fstatat(folder.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return st;
}

std::optional<QByteArray> read(int base, const QByteArray& relative, qsizetype limit)
{
    QByteArray name;
    const Descriptor folder = openParent(base, relative, false, &name);
    // Not blocking, so a pipe in the file's place cannot hold the reader.
    const Descriptor file(folder ? ::openat(folder.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                                 : -1);
    struct stat st;
    // Tested on the open file rather than on its name, so the answer holds for what is read below.
    // The size test turns away a large file before any of it is read.
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit)
        return std::nullopt;
    QByteArray content;
    std::array<char, 65536> chunk;
    // The file may grow after the size test, so the limit is kept here as well. With a limit of
    // 10, exactly 10 bytes are returned once a further read gives 0; an 11th byte ends the loop
    // with none.
    while (content.size() <= limit) {
        const ssize_t got = ::read(file.get(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return content;
        content.append(chunk.data(), got);
    }
    return std::nullopt;
}

Outcome move(int fromBase, const QByteArray& from, int toBase, const QByteArray& to, bool createParents)
{
    Ends ends;
    if (const std::optional<Outcome> failure = openEnds(fromBase, from, toBase, to, createParents, &ends))
        return *failure;
    if (renameWithoutReplacing(ends.fromFolder.get(), ends.fromName, ends.toFolder.get(), ends.toName))
        return Outcome::done();
    if (errno == EEXIST || errno == ENOTEMPTY)
        return Outcome::failed(QStringLiteral("Something is already at the place to move it to"));
    // Only EXDEV, a target on another file system, leads on to the copy; other errors end the move
    // with the source untouched.
    if (errno != EXDEV)
        return Outcome::failedWithErrno();
    // The copy takes its place only once it is whole, so a copy cut short
    // never passes for the entry; the original goes after that.
    const QByteArray staging = stagingName(ends.toName);
    // Clears what an interrupted run may have left, since the copy will not write over an existing
    // entry.
    removeEntry(ends.toFolder.get(), staging);
    const Outcome copied = copyWhole(ends.fromFolder.get(), ends.fromName, ends.toFolder.get(), staging);
    if (copied.result != Outcome::Result::done)
        return copied;
    // A target that was already taken may come to light only here, after the copy. The staging
    // copy is then removed and the original stays as it was.
    if (!renameWithoutReplacing(ends.toFolder.get(), staging, ends.toFolder.get(), ends.toName)) {
        const Outcome failure = Outcome::failedWithErrno();
        removeEntry(ends.toFolder.get(), staging);
        return failure;
    }
    // A failure here leaves the whole copy at `to` and, beside it, whatever could not be removed
    // of the original; the caller gets `failed` although the copy is in place.
    if (!removeEntry(ends.fromFolder.get(), ends.fromName))
        return Outcome::failed("Copied, but the original could not be removed: " +
                               QString::fromLocal8Bit(std::strerror(errno)));
    return Outcome::done();
}

Outcome copy(int fromBase, const QByteArray& from, int toBase, const QByteArray& to, bool createParents, bool replace)
{
    Ends ends;
    if (const std::optional<Outcome> failure = openEnds(fromBase, from, toBase, to, createParents, &ends))
        return *failure;
    if (!replace)
        return copyWhole(ends.fromFolder.get(), ends.fromName, ends.toFolder.get(), ends.toName);
    // Written beside the target under a name of its own, then put in its place in one step.
    const QByteArray staging = stagingName(ends.toName);
    removeEntry(ends.toFolder.get(), staging);
    const Outcome copied = copyWhole(ends.fromFolder.get(), ends.fromName, ends.toFolder.get(), staging);
    if (copied.result != Outcome::Result::done)
        return copied;
    // A plain rename, which puts the copy in the place of an existing file. A folder at `to` is
    // not replaced by a file: the rename fails and the staging copy is removed.
    if (::renameat(ends.toFolder.get(), staging.constData(), ends.toFolder.get(), ends.toName.constData()) != 0) {
        const Outcome failure = Outcome::failedWithErrno();
        removeEntry(ends.toFolder.get(), staging);
        return failure;
    }
    return Outcome::done();
}

QList<QByteArray> names(int folder)
{
    // A folder that cannot be listed gives an empty list, the same as an empty one.
    QList<QByteArray> found;
    DIR* listing = ::fdopendir(::dup(folder));
    if (!listing)
        return found;
    // The copy shares the folder's position: an earlier listing left it at the end.
    ::rewinddir(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            found.append(name);
    }
    ::closedir(listing);
    return found;
}

Outcome remove(int base, const QByteArray& relative)
{
    QByteArray name;
    const Descriptor folder = openParent(base, relative, false, &name);
    if (!folder)
        return fromErrno(errno);
    // removeEntry counts an absent entry as removed, so this test is what lets the caller hear
    // `missing`.
    if (!exists(folder.get(), name))
        return fromErrno(errno);
    return removeEntry(folder.get(), name) ? Outcome::done() : Outcome::failedWithErrno();
}

}  // namespace NoFollowFiles
