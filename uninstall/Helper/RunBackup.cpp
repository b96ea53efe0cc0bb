#include "RunBackup.h"

#include "HelperLog.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ranges>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using NoFollowFiles::Outcome;

const QByteArray kSystemSide = "system";
const QByteArray kUserSide = "user";

bool isPrivateFolderOf(int fd, uid_t owner)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == owner && (st.st_mode & 077) == 0;
}

// A folder of the run, made here and open as a path only.
NoFollowFiles::Descriptor makeSide(int run, const QByteArray& name, uid_t owner, gid_t group)
{
    if (::mkdirat(run, name.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    if (::fchownat(run, name.constData(), owner, group, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    NoFollowFiles::Descriptor side(::openat(run, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return side && isPrivateFolderOf(side.get(), owner) ? std::move(side) : NoFollowFiles::Descriptor();
}


}  // namespace

RunBackup::RunBackup(const QString& systemRoot, HelperLog& log)
    : m_systemRoot(systemRoot), m_log(log), m_root(NoFollowFiles::openBase(QFile::encodeName(systemRoot)))
{
}

bool RunBackup::prepare()
{
    if (m_run) {
        m_log.write(QStringLiteral("TempDirectory is already created"));
        return true;
    }
    if (!m_root)
        return false;
    const QByteArray parentPath = QFile::encodeName(UninstallPaths::backupParent().relative);
    const NoFollowFiles::Descriptor parent = NoFollowFiles::openFolder(m_root.get(), parentPath, true);
    struct stat st;
    // Only root may enter it, whoever made it first.
    if (!parent || ::fstat(parent.get(), &st) != 0 || st.st_uid != 0 || ::fchmod(parent.get(), 0700) != 0) {
        m_log.write("Cannot use the backup folder " + absolute(UninstallPaths::backupParent()));
        return false;
    }
    QByteArray pattern = QFile::encodeName(absolute(UninstallPaths::backupParent())) + "/run-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        m_log.write("Cannot make a backup folder in " + absolute(UninstallPaths::backupParent()) + ": " +
                    QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const QByteArray name = pattern.mid(pattern.lastIndexOf('/') + 1);
    NoFollowFiles::Descriptor run(::openat(parent.get(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!run || !isPrivateFolderOf(run.get(), 0))
        return false;
    m_systemSide = makeSide(run.get(), kSystemSide, 0, 0);
    if (!m_systemSide)
        return false;
    m_run = std::move(run);
    m_path = QFile::decodeName(pattern);
    m_log.write("Backup folder of this run: " + m_path);
    return true;
}

QString RunBackup::path() const { return m_path; }

bool RunBackup::setUser(const UserAccount& account)
{
    NoFollowFiles::Descriptor home = NoFollowFiles::openBase(QFile::encodeName(account.home));
    struct stat st;
    if (!home || ::fstat(home.get(), &st) != 0 || st.st_uid != account.uid)
        return false;
    m_user = account;
    m_home = std::move(home);
    return true;
}

bool RunBackup::knowsUser() const { return m_user.has_value(); }

void RunBackup::beginTask(int number) { m_runs.append({number, {}, false}); }

RunBackup::Outcome RunBackup::moveAway(const Place& place) { return keep(place, false); }

RunBackup::Outcome RunBackup::copyAway(const Place& place) { return keep(place, true); }

RunBackup::Rollback RunBackup::rollBack(int number)
{
    const auto run = std::ranges::find_if(m_runs | std::views::reverse,
                                          [&](const TaskRun& taskRun) { return taskRun.number == number && !taskRun.rolledBack; });
    if (run == (m_runs | std::views::reverse).end())
        return {false, Outcome::done()};
    run->rolledBack = true;
    Outcome result = Outcome::done();
    for (Entry& entry : run->entries | std::views::reverse) {
        if (entry.restored)
            continue;
        const Outcome restored = restore(entry);
        entry.restored = restored.isDone();
        if (!entry.restored) {
            m_log.write("Cannot put back " + absolute(entry.place) + ": " + restored.message + "; its backup stays in " +
                        m_path);
            result = restored;
        }
    }
    return {true, result};
}

bool RunBackup::completed(int count) const
{
    const bool anyRolledBack = std::ranges::any_of(m_runs, &TaskRun::rolledBack);
    const auto ran = [&](int number) {
        return std::ranges::any_of(m_runs, [&](const TaskRun& run) { return run.number == number; });
    };
    return !anyRolledBack && std::ranges::all_of(std::views::iota(0, count), ran);
}

void RunBackup::finish(int taskCount)
{
    if (m_path.isEmpty())
        return;
    if (!completed(taskCount) && outstanding()) {
        m_log.write("Keeping the backup folder " + m_path + ": what it holds is not back in its place");
        return;
    }
    const QString relative = UninstallPaths::backupParent().relative + '/' + m_path.section(QLatin1Char('/'), -1);
    m_run = {};
    m_systemSide = {};
    m_userSide = {};
    const Outcome removed = NoFollowFiles::remove(m_root.get(), QFile::encodeName(relative));
    m_log.write(removed.isDone() ? "Removed the backup folder " + m_path
                                : "Cannot remove the backup folder " + m_path + ": " + removed.message);
    m_path.clear();
}

QString RunBackup::absolute(const Place& place) const
{
    return UninstallPaths::absolute(place, {m_systemRoot, m_user ? m_user->home : QString()});
}

RunBackup::Outcome RunBackup::keep(const Place& place, bool copy)
{
    if (!m_run)
        return Outcome::failed(QStringLiteral("There is no backup folder"));
    const QString slot = QStringLiteral("%1").arg(m_nextSlot++, 4, 10, QLatin1Char('0'));
    const QByteArray relative = QFile::encodeName(place.relative);
    const QByteArray kept = QFile::encodeName(slot + '/' + place.relative);
    const QString side = QString::fromLatin1(place.owner == UninstallPaths::Owner::system ? kSystemSide : kUserSide);
    m_log.write("moveFileAtPath " + absolute(place) + " to " + m_path + '/' + side + '/' + slot + '/' + place.relative);
    const Outcome outcome = perform(place.owner, [&](int base, int backup) {
        return copy ? NoFollowFiles::copy(base, relative, backup, kept, true, false)
                    : NoFollowFiles::move(base, relative, backup, kept, true);
    });
    if (outcome.result == Outcome::Result::missing)
        m_log.write(QStringLiteral("moveFileAtPath FILE not AVAILABLE"));
    else if (!outcome.isDone())
        m_log.write("moveFileAtPath failed: " + outcome.message);
    else if (!m_runs.isEmpty())
        m_runs.last().entries.append({place, slot, copy, false});
    return outcome;
}

RunBackup::Outcome RunBackup::restore(const Entry& entry)
{
    const QByteArray relative = QFile::encodeName(entry.place.relative);
    const QByteArray kept = QFile::encodeName(entry.slot + '/' + entry.place.relative);
    m_log.write("moveFileAtPath " + m_path + " slot " + entry.slot + " to " + absolute(entry.place));
    return perform(entry.place.owner, [&](int base, int backup) {
        return entry.copied ? NoFollowFiles::copy(backup, kept, base, relative, false, true)
                            : NoFollowFiles::move(backup, kept, base, relative, false);
    });
}

RunBackup::Outcome RunBackup::perform(UninstallPaths::Owner owner, const std::function<Outcome(int, int)>& work)
{
    if (owner == UninstallPaths::Owner::system)
        return work(m_root.get(), m_systemSide.get());
    if (!m_user || !m_home)
        return Outcome::failed(QStringLiteral("The user's home is not known"));
    if (!m_userSide)
        m_userSide = makeSide(m_run.get(), kUserSide, m_user->uid, m_user->gid);
    if (!m_userSide)
        return Outcome::failed(QStringLiteral("There is no backup folder for the user's files"));
    return UserProcess::run(*m_user, [&] { return work(m_home.get(), m_userSide.get()); });
}

bool RunBackup::outstanding() const
{
    return std::ranges::any_of(m_runs, [](const TaskRun& run) {
        return std::ranges::any_of(run.entries, [](const Entry& entry) { return !entry.restored; });
    });
}
