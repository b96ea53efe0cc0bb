/*
 * Moves items into the Trash or deletes them for good, reporting failure as text. A move first
 * reserves a name by creating its info file, then renames the item to the same name in the files
 * folder, and falls back to copy and unlink when the rename crosses file systems. The info file
 * therefore exists before the item arrives, and is removed again when the move fails. Existence
 * and type are tested with lstat, so a symbolic link is handled as itself, even when its target is
 * gone.
 */
#include "Platform/Trash.h"

#include "Platform/AtomicFile.h"
#include "Platform/Folders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

bool exists(const QString& path)
{
    struct stat status {};
    return ::lstat(encoded(path).constData(), &status) == 0;
}

// The n-th name tried for an item: its own first, then with a number before the extension.
QString candidateName(const QString& name, int attempt)
{
    if (attempt == 1)
        return name;
    const qsizetype dot = name.lastIndexOf('.');
    // A dot at position 0 starts a hidden name, not an extension: on attempt 2 ".profile" becomes
    // ".profile.2", while "a.tar.gz" splits at its last dot into "a.tar.2.gz".
    const bool hasExtension = dot > 0;
    const QString stem = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot) : QString();
    return stem + '.' + QString::number(attempt) + extension;
}

QByteArray trashInfo(const QString& originalPath)
{
    // Percent-encoding keeps the path on one line whatever characters it holds, with slashes left
    // readable: "/home/a b" is written as "/home/a%20b". The date is local time without a zone.
    return "[Trash Info]\nPath=" + QUrl::toPercentEncoding(originalPath, "/") + "\nDeletionDate=" +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + '\n';
}

// Creates the info file of a name that no other item holds yet; the exclusive
// creation is what reserves the name against a second deleter.
bool reserve(const QString& infoPath, const QString& filesPath, const QByteArray& contents, QString& error)
{
    const int fd = ::open(encoded(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A taken name leaves the error empty, which tells the caller to try the next one; any
        // other failure fills it and ends the search.
        if (errno != EEXIST)
            error = QStringLiteral("cannot create %1: %2").arg(infoPath, errorText(errno));
        return false;
    }
    const bool written = ::write(fd, contents.constData(), size_t(contents.size())) == contents.size();
    // Kept before close and unlink, which may overwrite errno.
    const int writeError = errno;
    ::close(fd);
    // An item can lie in the files folder without an info file. Its name counts as taken too,
    // since the later rename could replace it, so the reservation just made is withdrawn.
    if (!written || exists(filesPath)) {
        ::unlink(encoded(infoPath).constData());
        if (!written)
            error = QStringLiteral("cannot write %1: %2").arg(infoPath, errorText(writeError));
        return false;
    }
    return true;
}

// Moves a regular file that lies on another file system than the Trash: a
// whole copy first, and the original goes only once the copy is in place.
QString copyAcross(const QString& source, const QString& target)
{
    struct stat status {};
    // Folders, symbolic links and special files are refused here; only regular files are copied.
    if (::lstat(encoded(source).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return QStringLiteral("cannot move %1 to the Trash across file systems").arg(source);
    const AtomicFile::CopyResult copy = AtomicFile::copyWithoutReplacing(source, target);
    if (copy.outcome != AtomicFile::CopyOutcome::Copied)
        return copy.error;
    // If the original cannot be removed, the copy is taken back, so the item does not end up in
    // both places.
    if (::unlink(encoded(source).constData()) != 0) {
        const int error = errno;
        ::unlink(encoded(target).constData());
        return QStringLiteral("cannot remove %1: %2").arg(source, errorText(error));
    }
    return {};
}

}  // namespace

QString Trash::moveToTrash(const QString& path)
{
    return moveToTrash(path, path);
}

QString Trash::moveToTrash(const QString& path, const QString& originalPath)
{
    const QString item = QFileInfo(path).absoluteFilePath();
    const QString original = QFileInfo(originalPath).absoluteFilePath();
    if (!exists(item))
        return QStringLiteral("%1 does not exist").arg(item);
    const QString files = Folders::trashFiles();
    const QString info = Folders::trashInfo();
    for (const QString& folder : {files, info}) {
        if (!QDir().mkpath(folder))
            return QStringLiteral("cannot create the Trash folder %1").arg(folder);
    }

    const QString name = QFileInfo(original).fileName();
    const QByteArray contents = trashInfo(original);
    // Each pass tries one name, and only a taken name leads to another pass; success or a real
    // error returns.
    for (int attempt = 1;; ++attempt) {
        const QString candidate = candidateName(name, attempt);
        const QString infoPath = info + '/' + candidate + QStringLiteral(".trashinfo");
        const QString target = files + '/' + candidate;
        QString error;
        if (!reserve(infoPath, target, contents, error)) {
            if (!error.isEmpty())
                return error;
            continue;
        }
        if (::rename(encoded(item).constData(), encoded(target).constData()) == 0)
            return {};
        const int renameError = errno;
        // EXDEV means that the Trash is on another file system, where rename cannot work. The name
        // is still reserved, so the copy goes to the same target.
        error = renameError == EXDEV ? copyAcross(item, target)
                                     : QStringLiteral("cannot move %1 to the Trash: %2").arg(item, errorText(renameError));
        if (!error.isEmpty())
            ::unlink(encoded(infoPath).constData());
        return error;
    }
}

QString Trash::deletePermanently(const QString& path)
{
    struct stat status {};
    if (::lstat(encoded(path).constData(), &status) != 0)
        return QStringLiteral("cannot remove %1: %2").arg(path, errorText(errno));
    // The type comes from lstat, so a link to a folder goes to unlink below and the folder it
    // points to keeps its contents.
    if (S_ISDIR(status.st_mode)) {
        return QDir(path).removeRecursively() ? QString()
                                              : QStringLiteral("cannot remove the folder %1").arg(path);
    }
    if (::unlink(encoded(path).constData()) != 0)
        return QStringLiteral("cannot remove %1: %2").arg(path, errorText(errno));
    return {};
}

QString Trash::remove(const QString& path, bool permanently)
{
    return permanently ? deletePermanently(path) : moveToTrash(path);
}
