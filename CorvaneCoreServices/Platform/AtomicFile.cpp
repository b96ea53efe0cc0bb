/*
 * Writes files so that a half-written one does not show under the final name: content and mode go
 * to a temporary file in the same directory, which then takes the name in one step. write replaces
 * an old file through QSaveFile, while the copy methods read the source whole into memory, settle
 * the mode and end in writeWithoutReplacing, whose hard link refuses an existing name. Failures
 * come back as text.
 */
#include "Platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Counted in UTF-16 units: with the dot and ".XXXXXX" the name has at most 40, or 104 bytes in
// UTF-8 at three bytes a unit, under the usual limit of 255.
constexpr qsizetype kTemporaryNameStem = 32;

}  // namespace

QString AtomicFile::write(const QString& path, const QByteArray& bytes, mode_t mode)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot create a temporary file for %1: %2").arg(path, file.errorString());
    // The temporary file starts with a mode of its own; the caller's mode must
    // hold before the rename makes the content visible.
    if (::fchmod(file.handle(), mode) != 0) {
        // Read errno before cancelWriting, whose own system calls may change it.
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

AtomicFile::CopyResult AtomicFile::copyWithoutReplacing(const QString& source, const QString& target)
{
    return copy(source, target, std::nullopt);
}

AtomicFile::CopyResult AtomicFile::copyWithoutReplacing(const QString& source, const QString& target, mode_t mode)
{
    return copy(source, target, mode);
}

AtomicFile::CopyResult AtomicFile::copy(const QString& source, const QString& target, std::optional<mode_t> mode)
{
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return {CopyOutcome::Failed, QStringLiteral("cannot read %1: %2").arg(source, input.errorString())};
    struct stat status {};
    // A mode from the caller wins. Otherwise the mask drops the file type from the source's, so
    // 0100644 becomes 0644, while setuid, setgid and sticky bits stay.
    if (!mode && ::fstat(input.handle(), &status) == 0)
        mode = status.st_mode & 07777;
    if (!mode)
        return {CopyOutcome::Failed, QStringLiteral("cannot read the mode of %1").arg(source)};
    // readAll returns what it got before a failure, so the error state decides whether the bytes
    // are complete.
    const QByteArray bytes = input.readAll();
    if (input.error() != QFileDevice::NoError)
        return {CopyOutcome::Failed, QStringLiteral("cannot read %1: %2").arg(source, input.errorString())};
    return writeWithoutReplacing(target, bytes, *mode);
}

AtomicFile::CopyResult AtomicFile::writeWithoutReplacing(const QString& target, const QByteArray& bytes, mode_t mode)
{
    // Named after the target, short enough for a target whose own name takes all a name may.
    QTemporaryFile temporary(QFileInfo(target).absolutePath() + QStringLiteral("/.") +
                             QFileInfo(target).fileName().left(kTemporaryNameStem) + QStringLiteral(".XXXXXX"));
    if (!temporary.open())
        return {CopyOutcome::Failed,
                QStringLiteral("cannot create a temporary file for %1: %2").arg(target, temporary.errorString())};
    // flush comes before fsync because fsync covers just what has left Qt's buffer.
    if (::fchmod(temporary.handle(), mode) != 0 || temporary.write(bytes) != bytes.size() || !temporary.flush() ||
        ::fsync(temporary.handle()) != 0)
        return {CopyOutcome::Failed, QStringLiteral("cannot write %1: %2").arg(target, temporary.errorString())};

    // link() fails when the target exists, where rename() would replace it.
    if (::link(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
        const int error = errno;
        const QString reason = QString::fromLocal8Bit(std::strerror(error));
        return {error == EEXIST ? CopyOutcome::TargetExists : CopyOutcome::Failed,
                QStringLiteral("cannot create %1: %2").arg(target, reason)};
    }
    // The destructor removes the temporary name; the content stays, held by the target's link.
    return {CopyOutcome::Copied, {}};
}
