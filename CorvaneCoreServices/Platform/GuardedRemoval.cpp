#include "Platform/GuardedRemoval.h"

#include "Platform/ProcessProbe.h"
#include "Platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace GuardedRemoval {

namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool renameWithoutReplacing(const QString& from, const QString& to)
{
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                       RENAME_NOREPLACE) == 0;
}

const QString kAsideMark = QStringLiteral(".removing-");

QString asideOf(const QString& path)
{
    const QFileInfo file(path);
    return file.absolutePath() + QStringLiteral("/.") + file.fileName() + kAsideMark + QString::number(::getpid());
}

// Puts back a file that turned out not to be the known one. Where a later
// save took the path meanwhile, this one goes to the Trash, where it can still be found.
void putBack(const QString& aside, const QString& path)
{
    if (!renameWithoutReplacing(aside, path))
        Trash::moveToTrash(aside, path);
}

}  // namespace

Result remove(const QString& path, const FileIdentity& expected, bool permanently)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return {errno == ENOENT ? Outcome::Changed : Outcome::Failed, errorText(errno)};
    const std::optional<FileIdentity> known = FileIdentity::ofDescriptor(descriptor);
    Result result{Outcome::Changed, {}};
    const QString aside = asideOf(path);
    if (known && *known == expected) {
        if (!renameWithoutReplacing(path, aside)) {
            result = {Outcome::Failed, errorText(errno)};
        } else {
            const std::optional<FileIdentity> moved = FileIdentity::of(aside);
            const std::optional<FileIdentity> now = FileIdentity::ofDescriptor(descriptor);
            // A rename over the file just before it went aside, or a write in place meanwhile.
            if (!moved || !moved->isSameFile(*known) || !now || !now->hasSameContentState(*known)) {
                putBack(aside, path);
            } else if (ProcessProbe::isOpenForWriting(aside)) {
                // Its writer may not have written yet: the file stays for a later look.
                putBack(aside, path);
                result = {Outcome::Failed, QStringLiteral("another program has the file open for writing")};
            } else if (const QString error = permanently ? Trash::deletePermanently(aside)
                                                         : Trash::moveToTrash(aside, path);
                       !error.isEmpty()) {
                // The content is on the server: where a later save took the path, this copy may go for good.
                result = renameWithoutReplacing(aside, path) || !Trash::deletePermanently(aside).isEmpty()
                             ? Result{Outcome::Failed, error}
                             : Result{Outcome::Removed, {}};
            } else {
                result = {Outcome::Removed, {}};
            }
        }
    }
    ::close(descriptor);
    return result;
}

QList<Leftover> leftovers(const QString& folder)
{
    QList<Leftover> found;
    const QDir directory(folder);
    for (const QString& name : directory.entryList({QStringLiteral(".*") + kAsideMark + QLatin1Char('*')},
                                                   QDir::Files | QDir::Hidden | QDir::System)) {
        const qsizetype mark = name.lastIndexOf(kAsideMark);
        bool number = false;
        const qint64 pid = name.mid(mark + kAsideMark.size()).toLongLong(&number);
        const QString original = name.mid(1, mark - 1);
        if (!number || pid <= 0 || original.isEmpty())
            continue;
        const QString aside = directory.filePath(name);
        if (!ProcessProbe::namerRuns(pid, aside))
            found.append({aside, directory.filePath(original)});
    }
    return found;
}

PutAwayResult putAway(const Leftover& leftover, bool held, bool permanently)
{
    if (held) {
        const QString error = permanently ? Trash::deletePermanently(leftover.aside)
                                          : Trash::moveToTrash(leftover.aside, leftover.path);
        return error.isEmpty() ? PutAwayResult{PutAway::Trashed, {}} : PutAwayResult{PutAway::Failed, error};
    }
    if (renameWithoutReplacing(leftover.aside, leftover.path))
        return {PutAway::PutBack, {}};
    return errno == EEXIST ? PutAwayResult{PutAway::Kept, {}} : PutAwayResult{PutAway::Failed, errorText(errno)};
}

}  // namespace GuardedRemoval
