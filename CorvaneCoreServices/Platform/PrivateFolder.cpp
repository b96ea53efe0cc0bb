/*
 * Makes the user's folder and its subfolders, then checks what is really at the path, whether just
 * made or found there. An empty string tells the caller that the check failed.
 */
#include "Platform/PrivateFolder.h"

#include "Platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

// lstat() looks at a symbolic link itself, so a link fails the kind check. The mask 077 covers
// group and others: 0700 leaves 0, 0750 leaves 050 and is refused.
bool PrivateFolder::isTrusted(const QString& path, bool isFolder)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    const bool rightKind = isFolder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
    return rightKind && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

QString PrivateFolder::path()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString base = runtime.isEmpty() ? Folders::home() + "/.cache" : QDir::cleanPath(runtime);
    return base + "/corvane";
}

QString PrivateFolder::ensure()
{
    const QString folder = path();
    const QByteArray encoded = QFile::encodeName(folder);
    // Makes only the folders above; the last one needs mkdir() with its own mode.
    QDir().mkpath(QFileInfo(folder).path());
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return isTrusted(folder) ? folder : QString();
}

QString PrivateFolder::ensureSubfolder(const QString& name)
{
    const QString base = ensure();
    if (base.isEmpty())
        return {};
    // The result of mkdir() is not needed: isTrusted() also fails when nothing was made.
    const QString folder = base + '/' + name;
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    return isTrusted(folder) ? folder : QString();
}
