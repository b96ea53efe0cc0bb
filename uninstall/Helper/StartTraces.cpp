/*
 * Decides whether a folder that stands again at the place of a moved one may be taken over, and
 * carries the log lines found in it across. madeByTheStart() compares the place with its backup
 * and walks the tree there, giving up at the first foreign entry; appendOwnFile() then writes one
 * gathered log at a time. Between the two the contents live in memory, so they no longer depend on
 * the folder they were read from.
 */
#include "StartTraces.h"

#include "NoFollowFiles.h"
#include "StreamIO.h"

#include <algorithm>
#include <ranges>

#include <fcntl.h>
#include <sys/stat.h>

namespace StartTraces {

namespace {

const QByteArray kUninstallerLogPrefix = "Corvane Uninstall";
// 16 MiB for all the logs of one tree together, not for each file.
constexpr qsizetype kOwnLogLimit = 16 << 20;


bool isTheUninstallersLog(const QByteArray& name)
{
    return name.startsWith(kUninstallerLogPrefix) && name.endsWith(".log");
}

// Whether the tree at `relative` holds nothing but folders and the
// uninstaller's own logs, which it gathers while `budget` bytes last.
bool holdsOnlyWhatTheStartMade(int base, const QByteArray& relative, QList<OwnFile>& files, qsizetype& budget)
{
    const std::optional<struct stat> st = NoFollowFiles::status(base, relative);
    if (!st)
        return false;
    // A log larger than the budget left fails this test, then the folder test below, and so makes
    // the whole tree foreign.
    if (S_ISREG(st->st_mode) && isTheUninstallersLog(relative.mid(relative.lastIndexOf('/') + 1)) &&
        st->st_size <= budget) {
        const std::optional<QByteArray> content = NoFollowFiles::read(base, relative, budget);
        if (!content)
            return false;
        // The recursion shares one budget: after a log of 10 MiB, 6 MiB are left, and a further
        // one of 7 MiB is turned down.
        budget -= content->size();
        files.append({relative, *content, mode_t(st->st_mode & 0777)});
        return true;
    }
    if (!S_ISDIR(st->st_mode))
        return false;
    const NoFollowFiles::Descriptor folder = NoFollowFiles::openFolder(base, relative);
    if (!folder)
        return false;
    // An empty folder passes. After a false the list may be half filled, so the caller must
    // discard it.
    return std::ranges::all_of(NoFollowFiles::names(folder.get()), [&](const QByteArray& name) {
        return holdsOnlyWhatTheStartMade(base, relative + '/' + name, files, budget);
    });
}

}  // namespace

std::optional<QList<OwnFile>> madeByTheStart(int base, const QByteArray& relative, int backup, const QByteArray& kept)
{
    const std::optional<struct stat> there = NoFollowFiles::status(base, relative);
    const std::optional<struct stat> saved = NoFollowFiles::status(backup, kept);
    if (!there || !saved || !S_ISDIR(there->st_mode) || !(S_ISDIR(saved->st_mode) || S_ISLNK(saved->st_mode)))
        return std::nullopt;
    QList<OwnFile> files;
    // With a budget of 0 an empty log still passes (0 <= 0), hence the extra test below that
    // nothing was gathered for a link.
    qsizetype budget = S_ISLNK(saved->st_mode) ? 0 : kOwnLogLimit;
    if (!holdsOnlyWhatTheStartMade(base, relative, files, budget) || (S_ISLNK(saved->st_mode) && !files.isEmpty()))
        return std::nullopt;
    return files;
}

void appendOwnFile(int base, const OwnFile& file)
{
    const QByteArray parent = file.relative.left(file.relative.lastIndexOf('/'));
    const NoFollowFiles::Descriptor folder = NoFollowFiles::openFolder(base, parent, true);
    const QByteArray name = file.relative.mid(file.relative.lastIndexOf('/') + 1);
    // O_APPEND keeps what the log already holds, O_NOFOLLOW refuses a link under that name, and
    // the mode counts only when the file is created.
    const NoFollowFiles::Descriptor log(
        folder ? ::openat(folder.get(), name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, file.mode)
               : -1);
    if (log)
        StreamIO::writeAll(log.get(), file.content);
}

}  // namespace StartTraces
