#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/stat.h>

#include <optional>

// File work beneath a folder, given by its descriptor, that never follows a
// symbolic link: a link on the way to an entry makes the entry unreachable,
// and an entry that is a link is moved, copied or removed as the link itself.
// Paths are relative to the folder; ".." is refused. The helper runs as root,
// so a link that a user planted must never lead it to a file of someone else.
namespace NoFollowFiles {

struct Outcome {
    enum class Result { done, missing, failed };

    Result result = Result::failed;
    QString message;

    bool isDone() const { return result == Result::done; }

    static Outcome done();
    // Nothing at the path.
    static Outcome missing();
    static Outcome failed(const QString& message);
    // The reason of the last system call's failure.
    static Outcome failedWithErrno();
};

// An open descriptor, closed when the holder ends.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&& other) noexcept;

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Opens an absolute path that the system itself names (a system root, a home
// from the user database) as the folder that work beneath it starts from.
Descriptor openBase(const QByteArray& absolutePath);

// The folder at `relative` beneath `base`, open for reading. With `create`,
// missing folders on the way are made (mode 0755 less the umask).
Descriptor openFolder(int base, const QByteArray& relative, bool create = false);

// What is at `relative` itself, not what a link there points to; none when
// nothing is there or it cannot be reached without following a link.
std::optional<struct stat> status(int base, const QByteArray& relative);

// The content of the regular file at `relative`, up to `limit` bytes; none
// for anything else there (a link, a pipe, a folder) or a larger file.
std::optional<QByteArray> read(int base, const QByteArray& relative, qsizetype limit);

// Moves `from` beneath `fromBase` to `to` beneath `toBase`, never replacing
// what is at `to`. With `createParents` the folders on the way to `to` are
// made. Across file systems the entry is copied, keeping modes, owners,
// times, extended attributes and access control lists, the holes of sparse
// files and the names of a file linked more than once, and making pipes,
// sockets and devices anew; the copy is made under its staging name beside
// `to`, the whole copy then takes the name `to`, and the original is removed
// after that.
Outcome move(int fromBase, const QByteArray& from, int toBase, const QByteArray& to, bool createParents);

// The name a copy is made under before it takes the entry's name, and that
// name for a relative path (in the same folder).
QByteArray stagingName(const QByteArray& name);
QByteArray stagingPath(const QByteArray& relative);

// Copies `from` to `to` as move() would, leaving `from` in place. With
// `replace` a file at `to` is replaced at once (never half written).
Outcome copy(int fromBase, const QByteArray& from, int toBase, const QByteArray& to, bool createParents, bool replace);

// The names in an open folder, "." and ".." left out.
QList<QByteArray> names(int folder);

// Removes the entry at `relative`, a folder with all it holds.
Outcome remove(int base, const QByteArray& relative);

}  // namespace NoFollowFiles
