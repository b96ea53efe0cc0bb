#include "Platform/OwnFiles.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>

bool OwnFiles::makeFolder(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    if (info.isRoot() || !makeFolder(info.absolutePath()))
        return false;
    // Another process may make it at the same moment.
    return ::mkdir(QFile::encodeName(path).constData(), FolderMode) == 0 || (errno == EEXIST && QFileInfo(path).isDir());
}
