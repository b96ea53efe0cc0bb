#include "Platform/AtomicFile.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

QString AtomicFile::write(const QString& path, const QByteArray& bytes, mode_t mode)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot create a temporary file for %1: %2").arg(path, file.errorString());
    // The temporary file starts with a mode of its own; the caller's mode must
    // hold before the rename makes the content visible.
    if (::fchmod(file.handle(), mode) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        file.cancelWriting();
        return QStringLiteral("cannot set the mode of %1: %2").arg(path, reason);
    }
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return QStringLiteral("cannot write %1: %2").arg(path, reason);
    }
    if (!file.commit())
        return QStringLiteral("cannot replace %1: %2").arg(path, file.errorString());
    return {};
}
