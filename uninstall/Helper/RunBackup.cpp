/*
 * Moves files into a private folder made for the run and puts them back on request, even from a
 * later process. A move is announced in an append-only record before it is made; after a kill,
 * replaying that record and looking at the files rebuilds the state. prepare makes the folder,
 * setUser opens the home, adoptUnfinishedRun may swap in an earlier run, and from beginTask on
 * each move is filed under the latest task. A lock on the record keeps two helpers off one run.
 * end decides whether the backup is still needed, and removeEndedFolder then deletes it.
 */
#include "RunBackup.h"

#include "HelperLog.h"
#include "SessionState.h"
#include "StartTraces.h"
#include "StreamIO.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ranges>
#include <thread>

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using NoFollowFiles::Outcome;

const QByteArray kSystemSide = "system";
const QByteArray kUserSide = "user";
const QByteArray kRecord = "EventStack";
const QByteArray kRunPrefix = "run-";
// What a run's folder is named once its run ended, until it is removed.
const QByteArray kEndedPrefix = "ended-";
// The leading line break ties the match to the start of a line. Compact JSON escapes line breaks
// inside strings, so a file name that holds this text cannot make a run look ended.
const QByteArray kEndLine = "\n{\"end\"";
constexpr qsizetype kRecordLimit = 16 << 20;
constexpr int kAdoptionAttempts = 3;
constexpr std::chrono::milliseconds kLockPoll(100);

QString sideName(UninstallPaths::Owner owner)
{
    return QString::fromLatin1(owner == UninstallPaths::Owner::system ? kSystemSide : kUserSide);
}

// Whether something is at the relative path (a link counts as itself).
Outcome presence(int base, const QByteArray& relative)
{
    return NoFollowFiles::status(base, relative) ? Outcome::done() : Outcome::missing();
}

// Removes what a step cut short left; a missing one is no failure.
Outcome removeLeftover(int base, const QByteArray& relative)
{
    const Outcome removed = NoFollowFiles::remove(base, relative);
    return removed.result == Outcome::Result::missing ? Outcome::done() : removed;
}

// Group and others may have no right at all: 0700 passes, while 0750 leaves 050 after the mask and
// is refused.
bool isPrivateFolderOf(int fd, uid_t owner)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == owner && (st.st_mode & 077) == 0;
}

// A folder of the run, made here and open as a path only.
NoFollowFiles::Descriptor makeSide(int run, const QByteArray& name, uid_t owner, gid_t group)
{
    // An existing folder is accepted because a run taken over already has its sides; the check on
    // the opened descriptor below decides whether it is usable.
    if (::mkdirat(run, name.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    if (::fchownat(run, name.constData(), owner, group, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    NoFollowFiles::Descriptor side(::openat(run, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return side && isPrivateFolderOf(side.get(), owner) ? std::move(side) : NoFollowFiles::Descriptor();
}


bool isFolder(int base, const QByteArray& relative)
{
    const std::optional<struct stat> st = NoFollowFiles::status(base, relative);
    return st && S_ISDIR(st->st_mode);
}

// Whether the entry is an empty folder, nothing else.
bool isEmptyFolder(int base, const QByteArray& relative)
{
    const NoFollowFiles::Descriptor folder = NoFollowFiles::openFolder(base, relative);
    return folder && NoFollowFiles::names(folder.get()).isEmpty();
}

}  // namespace

RunBackup::RunBackup(const QString& systemRoot, uid_t peerUid, HelperLog& log)
    : m_systemRoot(systemRoot), m_peerUid(peerUid), m_log(log), m_root(NoFollowFiles::openBase(QFile::encodeName(systemRoot)))
{
}

// Makes the run's folder and its record and locks the record; a second call keeps the first
// folder. After false there is no run, and keep refuses to move anything.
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
    // The prefix has to stay equal to kRunPrefix, by which newestUnfinishedRun and removeEndedRuns
    // find the folders. mkdtemp replaces the six X in place and makes the folder with mode 0700.
    QByteArray pattern = QFile::encodeName(absolute(UninstallPaths::backupParent())) + "/run-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        m_log.write("Cannot make a backup folder in " + absolute(UninstallPaths::backupParent()) + ": " +
                    QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const QByteArray name = pattern.mid(pattern.lastIndexOf('/') + 1);
    NoFollowFiles::Descriptor run(::openat(parent.get(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    NoFollowFiles::Descriptor record(
        run ? ::openat(run.get(), kRecord.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_CREAT | O_EXCL, 0600)
            : -1);
    // Held while this helper lives: no other helper takes the run over meanwhile.
    if (!record || ::flock(record.get(), LOCK_EX | LOCK_NB) != 0 || !isPrivateFolderOf(run.get(), 0) ||
        !openRun(std::move(run), std::move(record), QFile::decodeName(pattern)))
        return false;
    // This has to be the record's first line: newestUnfinishedRun reads the user of a run from
    // there and nowhere else.
    note({{"user", qint64(m_peerUid)}});
    m_log.write("Backup folder of this run: " + m_path);
    return true;
}

// Takes ownership of both descriptors. The side is made before any member changes, so a failure
// leaves the current run as it was and closes the two passed in, which also frees the lock.
bool RunBackup::openRun(NoFollowFiles::Descriptor run, NoFollowFiles::Descriptor record, const QString& path)
{
    NoFollowFiles::Descriptor systemSide = makeSide(run.get(), kSystemSide, 0, 0);
    if (!systemSide)
        return false;
    m_run = std::move(run);
    m_record = std::move(record);
    m_systemSide = std::move(systemSide);
    m_userSide = {};
    m_path = path;
    return true;
}

// Each step is on disk before it is taken: a kill after this line finds it.
bool RunBackup::note(const QJsonObject& step)
{
    if (!m_record)
        return false;
    const QByteArray line = QJsonDocument(step).toJson(QJsonDocument::Compact) + '\n';
    if (StreamIO::writeAll(m_record.get(), line) && ::fdatasync(m_record.get()) == 0)
        return true;
    m_log.write("Cannot write the run's record in " + m_path + ": " + QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

QString RunBackup::path() const { return m_path; }

// Opens the home once and checks on the open folder that it belongs to the account; a refused home
// leaves the previous user in place.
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

void RunBackup::forgetUser()
{
    m_user.reset();
    m_home = {};
    // The side belongs to the user it was made for, so the next user has to go through makeSide
    // again, which sets the owner anew.
    m_userSide = {};
}

// Replaces this helper's still unused run with the newest unfinished one of the same user and
// gives its task numbers in the order they ran. An empty list means that nothing was taken over;
// nullopt means that another helper still holds the run, so the caller has to tell the two apart.
std::optional<QList<int>> RunBackup::adoptUnfinishedRun(std::chrono::milliseconds otherHelperWait)
{
    // Once a task has begun, the present run has content of its own and can no longer be swapped
    // for another.
    if (!m_root || !m_user || !m_runs.isEmpty())
        return QList<int>();
    const QByteArray parentPath = QFile::encodeName(UninstallPaths::backupParent().relative);
    const NoFollowFiles::Descriptor parent = NoFollowFiles::openFolder(m_root.get(), parentPath);
    struct stat st;
    if (!parent || ::fstat(parent.get(), &st) != 0 || st.st_uid != 0 || (st.st_mode & 077) != 0)
        return QList<int>();
    removeEndedRuns(parent.get());
    const QString fresh = m_path;
    // The run's helper may end it while this one waits for it: then the next newest is the one.
    for (int attempt = 0; attempt < kAdoptionAttempts; ++attempt) {
        const QByteArray newest = newestUnfinishedRun(parent.get());
        if (newest.isEmpty())
            return QList<int>();
        const QString path = QFile::decodeName(QFile::encodeName(absolute(UninstallPaths::backupParent())) + '/' + newest);
        NoFollowFiles::Descriptor run(::openat(parent.get(), newest.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        NoFollowFiles::Descriptor record(
            run ? ::openat(run.get(), kRecord.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC) : -1);
        if (!run || !record || !isPrivateFolderOf(run.get(), 0)) {
            m_log.write("Cannot take over the unfinished run " + path);
            return QList<int>();
        }
        if (::flock(record.get(), LOCK_EX | LOCK_NB) != 0 && !waitForLock(record.get(), path, otherHelperWait))
            return std::nullopt;
        // Read again under the lock, because the previous holder may have added steps or the end
        // line since newestUnfinishedRun looked. An ended run is passed over, and the next attempt
        // picks another.
        const std::optional<QByteArray> content = NoFollowFiles::read(parent.get(), newest + '/' + kRecord, kRecordLimit);
        if (!content || content->contains(kEndLine))
            continue;
        if (!readRecord(*content) || !openRun(std::move(run), std::move(record), path)) {
            m_log.write("Cannot take over the unfinished run " + path);
            m_runs.clear();
            return QList<int>();
        }
        // The run that was made for this helper held nothing yet.
        if (!fresh.isEmpty())
            NoFollowFiles::remove(parent.get(), QFile::encodeName(fresh.section(QLatin1Char('/'), -1)));
        m_log.write("Taking over the unfinished run " + m_path);
        // Has to follow openRun, as perform works through the descriptors set there.
        settleInterruptedSteps();
        QList<int> numbers;
        for (const TaskRun& taskRun : m_runs)
            numbers.append(taskRun.number);
        return numbers;
    }
    return QList<int>();
}

// The newest record of this user's that does not say the run ended.
QByteArray RunBackup::newestUnfinishedRun(int parent) const
{
    QByteArray newest;
    timespec newestTime{};
    for (const QByteArray& name : NoFollowFiles::names(parent)) {
        if (!name.startsWith(kRunPrefix) || QFile::encodeName(m_path).endsWith('/' + name))
            continue;
        const std::optional<struct stat> recorded = NoFollowFiles::status(parent, name + '/' + kRecord);
        const std::optional<QByteArray> record = NoFollowFiles::read(parent, name + '/' + kRecord, kRecordLimit);
        if (!recorded || !record || recorded->st_uid != 0)
            continue;
        // A first line that is broken or names no user gives -1, which no uid equals, so such a
        // folder is left alone.
        const QJsonObject first = QJsonDocument::fromJson(record->split('\n').value(0)).object();
        if (first.value("user").toInteger(-1) != qint64(m_user->uid) || record->contains(kEndLine))
            continue;
        // The time of the record, not of the folder: each noted step appends to it, so it tells
        // when the run last did something. Equal seconds are decided by the nanoseconds.
        const timespec time = recorded->st_mtim;
        if (newest.isEmpty() || time.tv_sec > newestTime.tv_sec ||
            (time.tv_sec == newestTime.tv_sec && time.tv_nsec > newestTime.tv_nsec)) {
            newest = name;
            newestTime = time;
        }
    }
    return newest;
}

// Another helper still works on the run: its uninstaller is gone, so it ends
// once the entry under way is moved. Until then nothing of the run may be touched.
bool RunBackup::waitForLock(int record, const QString& path, std::chrono::milliseconds wait)
{
    m_log.write("Waiting for the helper that still works on the run " + path);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(record, LOCK_EX | LOCK_NB) != 0) {
        // Only a lock held elsewhere is worth waiting for. The time is compared after a failed
        // try, so the wait can overrun its limit by about one poll of 100 ms.
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() > deadline) {
            m_log.write("Another helper still works on the run " + path + ": it is not taken over");
            return false;
        }
        std::this_thread::sleep_for(kLockPoll);
    }
    return true;
}

// A helper killed while it removed an ended run leaves what it had not removed
// yet; the run is over, so whichever helper comes next removes the rest.
void RunBackup::removeEndedRuns(int parent)
{
    for (const QByteArray& name : NoFollowFiles::names(parent)) {
        // The name is enough once the folder was renamed; the end line covers a run killed between
        // writing that line and the rename, or one whose rename failed.
        const bool ended = name.startsWith(kEndedPrefix) ||
            (name.startsWith(kRunPrefix) &&
             NoFollowFiles::read(parent, name + '/' + kRecord, kRecordLimit).value_or(QByteArray()).contains(kEndLine));
        if (!ended)
            continue;
        // One that its helper still removes is left to it.
        const NoFollowFiles::Descriptor record(
            ::openat(parent, (name + '/' + kRecord).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (record && ::flock(record.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        const Outcome removed = NoFollowFiles::remove(parent, name);
        const QString path = absolute(UninstallPaths::backupParent()) + '/' + QFile::decodeName(name);
        m_log.write(removed.isDone() ? "Removed what was left of the ended run " + path
                                     : "Cannot remove what is left of the ended run " + path + ": " + removed.message);
    }
}

// Replays the record line by line into m_runs and the session state. Steps about a slot count only
// if a move line introduced that slot. A path that is empty or has a .. part gives false and stops
// the takeover, as it could lead out of its base.
bool RunBackup::readRecord(const QByteArray& record)
{
    m_runs.clear();
    m_sessionState = {};
    for (const QByteArray& line : record.split('\n')) {
        // A line cut short by the kill is no step.
        const QJsonObject step = QJsonDocument::fromJson(line).object();
        const QString slot = step.value("slot").toString();
        Entry* entry = slot.isEmpty() ? nullptr : entryOfSlot(slot);
        if (step.contains("task")) {
            m_runs.append({int(step.value("task").toInteger()), {}, false});
        } else if (step.contains("move") && !m_runs.isEmpty()) {
            const bool user = step.value("owner").toString() == sideName(UninstallPaths::Owner::user);
            const QString relative = step.value("move").toString();
            if (relative.isEmpty() || relative.split('/').contains(QStringLiteral("..")))
                return false;
            // The line was written before the move, so it may describe one that never happened. An
            // unmoved line takes the entry out again; otherwise settle finds out from the files.
            m_runs.last().entries.append({{user ? UninstallPaths::Owner::user : UninstallPaths::Owner::system, relative},
                                          slot, false, step.value("empty").toBool()});
            // Slots go on above the highest one used: after 0007 the next is 0008, so a later move
            // cannot land in a folder that already holds a backup.
            m_nextSlot = std::max(m_nextSlot, slot.toInt() + 1);
        } else if (step.contains("unmoved") && entry) {
            for (TaskRun& run : m_runs)
                run.entries.removeIf([&](const Entry& e) { return e.slot == slot; });
        } else if (step.contains("copying") && entry) {
            entry->copying = true;
        } else if (step.contains("restore") && entry) {
            entry->restoring = true;
        } else if (step.contains("copyingBack") && entry) {
            entry->copyingBack = true;
        } else if (step.contains("restored") && entry) {
            entry->restored = true;
        } else if (step.value("session").isObject()) {
            addSessionState(step.value("session").toObject());
        } else if (step.contains("rollBack")) {
            // Marks the runs of this number read so far. A forward run noted after this line is
            // appended later and so stays unmarked.
            for (TaskRun& run : m_runs) {
                if (run.number == step.value("rollBack").toInteger())
                    run.rolledBack = true;
            }
        }
    }
    return true;
}

// One counter numbers the slots of both sides, so a slot names one entry across all tasks.
RunBackup::Entry* RunBackup::entryOfSlot(const QString& slot)
{
    for (TaskRun& run : m_runs) {
        for (Entry& entry : run.entries) {
            if (entry.slot == slot)
                return &entry;
        }
    }
    return nullptr;
}

// Where each step had got to when the run was cut short, found from the
// record and the files: what was not moved yet stays off the record, a copy
// whose original was half removed is finished, and a half made copy goes.
void RunBackup::settleInterruptedSteps()
{
    for (TaskRun& run : m_runs) {
        QList<Entry> settled;
        // settle changes a copy, and only entries that still count go back into the list. A
        // dropped one keeps its move line on disk, so another takeover examines it again.
        for (Entry entry : run.entries) {
            if (!entry.restored && !settle(entry))
                continue;
            settled.append(entry);
        }
        run.entries = settled;
    }
}

// False for an entry that was never moved away.
bool RunBackup::settle(Entry& entry)
{
    const QByteArray relative = QFile::encodeName(entry.place.relative);
    const QByteArray kept = QFile::encodeName(entry.slot + '/' + entry.place.relative);
    perform(entry.place.owner, [&](int base, int backup) {
        removeLeftover(backup, NoFollowFiles::stagingPath(kept));
        return removeLeftover(base, NoFollowFiles::stagingPath(relative));
    });
    const bool backedUp = perform(entry.place.owner, [&](int, int backup) { return presence(backup, kept); }).isDone();
    const bool inPlace = perform(entry.place.owner, [&](int base, int) { return presence(base, relative); }).isDone();
    // Being in place proves a restore only if the backup is gone or a copy back was noted. With a
    // plain rename, both existing means that it never happened and that something else made what
    // is in the place; the entry then stays to be put back.
    if (entry.restoring && inPlace && (!backedUp || entry.copyingBack)) {
        // Put back; a copy across file systems had only its backup left to remove.
        if (backedUp)
            perform(entry.place.owner, [&](int, int backup) { return removeLeftover(backup, kept); });
        entry.restored = true;
        note({{"restored", entry.slot}, {"slot", entry.slot}});
        return true;
    }
    // With no backup, an entry is dropped if no restore had begun, as the file was never moved.
    // One that was being restored but is in neither place stays listed, so that a rollback names
    // it rather than forgetting it.
    if (!backedUp)
        return entry.restoring;
    // The copy was whole; the original was being removed.
    if (inPlace && entry.copying && !entry.restoring)
        perform(entry.place.owner, [&](int base, int) { return removeLeftover(base, relative); });
    // Where no copying was noted the move was a rename, so a file found at the place as well is a
    // newer one and is left alone.
    return true;
}

bool RunBackup::keepSessionState(const QJsonObject& state)
{
    const QJsonObject added = addSessionState(state);
    return added.isEmpty() || note({{"session", added}});
}

// Adds the fields that are not known yet and returns just those. With {a: 1} kept, {a: 2, b: 3}
// adds b alone: a later value of a may describe a session the run has already changed.
QJsonObject RunBackup::addSessionState(const QJsonObject& state)
{
    QJsonObject added;
    for (auto field = state.begin(); field != state.end(); ++field) {
        if (!m_sessionState.contains(field.key()))
            added.insert(field.key(), field.value());
    }
    for (auto field = added.begin(); field != added.end(); ++field)
        m_sessionState.insert(field.key(), field.value());
    return added;
}

// Opens a new run of the task, even for a number that ran before. The moves that follow are filed
// under the last run, here and in readRecord alike, so this has to come before them.
void RunBackup::beginTask(int number)
{
    note({{"task", number}});
    m_runs.append({number, {}, false});
}

RunBackup::Outcome RunBackup::moveAway(const Place& place) { return keep(place); }

RunBackup::Outcome RunBackup::moveAwayIfEmpty(const Place& place)
{
    const QByteArray relative = QFile::encodeName(place.relative);
    // The look inside goes through perform, and so has the rights of the place's owner. A folder
    // with content is answered as missing: the caller sees nothing to move rather than a failure.
    const Outcome empty = perform(place.owner, [&](int base, int) {
        return isEmptyFolder(base, relative) ? Outcome::done() : Outcome::missing();
    });
    return empty.isDone() ? keep(place, true) : empty;
}

std::optional<QByteArray> RunBackup::readUserFile(const Place& place, qsizetype limit)
{
    if (!m_home)
        return std::nullopt;
    const QByteArray relative = QFile::encodeName(place.relative);
    // A file present in the home wins, even when reading it fails; the backup is searched only if
    // nothing is there.
    if (NoFollowFiles::status(m_home.get(), relative))
        return NoFollowFiles::read(m_home.get(), relative, limit);
    // A folder the file lay in moved later than the file itself: newest first.
    for (const TaskRun& run : m_runs | std::views::reverse) {
        for (const Entry& entry : run.entries | std::views::reverse) {
            // The slash keeps neighbours apart: Library/AB does not lie in Library/A. Below its
            // slot an entry keeps its whole path, so Library/A/b, moved with Library/A into slot
            // 0003, is read from 0003/Library/A/b.
            const bool holdsIt = place.relative == entry.place.relative || place.relative.startsWith(entry.place.relative + '/');
            if (entry.place.owner == place.owner && !entry.restored && holdsIt && userSide() >= 0)
                return NoFollowFiles::read(userSide(), QFile::encodeName(entry.slot + '/') + relative, limit);
        }
    }
    return std::nullopt;
}

bool RunBackup::TaskRun::allBack() const
{
    // Also true for a run without entries, so a task that moved nothing is not rolled back twice.
    return std::ranges::all_of(entries, &Entry::restored);
}

// Puts back what the task's runs moved, newest first, and goes on after a failed entry. The order
// matters: a folder moved after its contents returns before them, so they find it in place. If no
// run of this number is left to roll back, ran is false and the outcome is still done.
RunBackup::Rollback RunBackup::rollBack(int number, const std::function<bool()>& goOn)
{
    bool ran = false;
    bool stopped = false;
    QStringList notBack;
    for (TaskRun& run : m_runs | std::views::reverse) {
        // A rollback cut short is taken up again where it stopped.
        if (run.number != number || (run.rolledBack && run.allBack()))
            continue;
        if (!ran)
            note({{"rollBack", number}});
        ran = true;
        // Set before the entries are tried: after an interruption the run is marked yet not all
        // back, which is the state the check above takes up again.
        run.rolledBack = true;
        for (Entry& entry : run.entries | std::views::reverse) {
            if (entry.restored)
                continue;
            // Once goOn has said no, the remaining entries are not touched but still named in the
            // result.
            const Outcome restored = stopped ? Outcome::failed(QStringLiteral("the rollback stopped")) : restore(entry);
            if (!entry.restored) {
                m_log.write("Cannot put back " + absolute(entry.place) + ": " + restored.message +
                            "; its backup stays in " + m_path);
                notBack << absolute(entry.place) + " (" + restored.message + ")";
            }
            stopped = stopped || !goOn();
        }
    }
    // What is not back is named: the user finds it in the backup.
    const Outcome result = notBack.isEmpty() ? Outcome::done() : Outcome::failed("Not put back: " + notBack.join(QStringLiteral("; ")));
    return {ran, result};
}

// Only the last run of each number from 0 to count - 1 counts: a task rolled back and then run
// forwards again is complete, one that never ran is not.
bool RunBackup::completed(int count) const
{
    const auto lastRunStands = [&](int number) {
        const auto last = std::ranges::find_if(m_runs | std::views::reverse,
                                               [&](const TaskRun& run) { return run.number == number; });
        return last != (m_runs | std::views::reverse).end() && !last->rolledBack;
    };
    return std::ranges::all_of(std::views::iota(0, count), lastRunStands);
}

// Closes the run if its backup is no longer needed: either every task stands, or all entries are
// back and the session awaits nothing. A run that is kept holds on to its folder, record and lock.
// After true, removeEndedFolder still has to delete the folder.
bool RunBackup::end(int taskCount)
{
    if (!m_run)
        return false;
    const bool complete = completed(taskCount);
    if (!complete && outstanding()) {
        m_log.write("Keeping the backup folder " + m_path + ": what it holds is not back in its place");
        return false;
    }
    // Only the uninstaller starts what it stopped: the run waits for its put back.
    if (!complete && SessionState::awaitsPutBack(m_sessionState)) {
        m_log.write("Keeping the backup folder " + m_path + ": the user's session is not back as it was");
        return false;
    }
    // Said before the folder goes, so that a kill in between leaves a run that is known to be over.
    note({{"end", complete ? QStringLiteral("completed") : QStringLiteral("restored")}});
    const QString name = m_path.section(QLatin1Char('/'), -1);
    const QString parent = UninstallPaths::backupParent().relative + '/';
    // Renamed first, whole, so that a kill during the removal leaves a folder known to be over.
    const QString ended = QString::fromLatin1(kEndedPrefix) + name.mid(kRunPrefix.size());
    // run-Ab12Cd becomes ended-Ab12Cd. If the rename fails, the old name is remembered instead,
    // and the end line noted above is what marks the run as over.
    const bool renamed = ::renameat(m_root.get(), QFile::encodeName(parent + name).constData(), m_root.get(),
                                    QFile::encodeName(parent + ended).constData()) == 0;
    m_ended = QFile::encodeName(parent + (renamed ? ended : name));
    // Closing the record frees its lock, and without m_run further moves are refused. m_path stays
    // for the log lines of removeEndedFolder.
    m_run = {};
    m_record = {};
    m_systemSide = {};
    m_userSide = {};
    return true;
}

void RunBackup::removeEndedFolder()
{
    if (m_ended.isEmpty())
        return;
    const Outcome removed = NoFollowFiles::remove(m_root.get(), m_ended);
    m_log.write(removed.isDone() ? "Removed the backup folder " + m_path
                                 : "Cannot remove the backup folder " + m_path + ": " + removed.message);
    m_ended.clear();
    m_path.clear();
}

QString RunBackup::absolute(const Place& place) const
{
    return UninstallPaths::absolute(place, {m_systemRoot, m_user ? m_user->home : QString()});
}

// Lists the entries of one folder in the user's home that fit the pattern's names, sorted by path
// so that the order does not depend on the file system. A folder that cannot be opened gives the
// same empty list as one without a match.
QList<RunBackup::Place> RunBackup::matching(const UninstallPaths::Pattern& pattern)
{
    if (!m_user || !m_home)
        return {};
    const QByteArray folder = QFile::encodeName(pattern.folder.relative);
    QList<QByteArray> names;
    for (const QString& name : pattern.names)
        names << QFile::encodeName(name);
    // The names cross from the child one a line: no file name holds a line break the suite wrote.
    const Outcome listed = UserProcess::run(*m_user, [&] {
        const NoFollowFiles::Descriptor opened = NoFollowFiles::openFolder(m_home.get(), folder);
        if (!opened)
            return Outcome::failedWithErrno();
        QByteArrayList found;
        for (const QByteArray& entry : NoFollowFiles::names(opened.get())) {
            // With FNM_PERIOD a leading dot has to be written out in the pattern: *.log does not
            // match .a.log.
            const bool matches = std::ranges::any_of(
                names, [&](const QByteArray& name) { return ::fnmatch(name.constData(), entry.constData(), FNM_PERIOD) == 0; });
            if (matches && !entry.contains('\n'))
                found << entry;
        }
        return Outcome{Outcome::Result::done, QString::fromUtf8(found.join('\n'))};
    });
    QList<Place> places;
    if (!listed.isDone())
        return places;
    for (const QString& name : listed.message.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        places.append({pattern.folder.owner, pattern.folder.relative + '/' + name});
    std::ranges::sort(places, {}, &Place::relative);
    return places;
}

// The common path of both move methods. The entry joins the task only once the move succeeded; a
// failed one is noted as unmoved, so that a takeover does not expect it in the backup.
RunBackup::Outcome RunBackup::keep(const Place& place, bool emptyFolder)
{
    if (!m_run)
        return Outcome::failed(QStringLiteral("There is no backup folder"));
    // Each move gets a slot of its own, 7 giving 0007, so one path can be kept several times
    // without a clash. The number is spent even if the move fails.
    const QString slot = QStringLiteral("%1").arg(m_nextSlot++, 4, 10, QLatin1Char('0'));
    const QByteArray relative = QFile::encodeName(place.relative);
    const QByteArray kept = QFile::encodeName(slot + '/' + place.relative);
    m_log.write("moveFileAtPath " + absolute(place) + " to " + m_path + '/' + sideName(place.owner) + '/' + slot + '/' +
                place.relative);
    QJsonObject step{{"move", place.relative}, {"owner", sideName(place.owner)}, {"slot", slot}};
    if (emptyFolder)
        step.insert("empty", true);
    note(step);
    // A copy has a moment when original and backup both exist; settle needs this line to know that
    // the original may then go.
    if (crossesFileSystems(place))
        note({{"copying", slot}, {"slot", slot}});
    const Outcome outcome = perform(place.owner, [&](int base, int backup) {
        return NoFollowFiles::move(base, relative, backup, kept, true);
    });
    if (outcome.result == Outcome::Result::missing)
        m_log.write(QStringLiteral("moveFileAtPath FILE not AVAILABLE"));
    else if (!outcome.isDone())
        m_log.write("moveFileAtPath failed: " + outcome.message);
    if (!outcome.isDone())
        note({{"unmoved", slot}, {"slot", slot}});
    else if (!m_runs.isEmpty())
        m_runs.last().entries.append({place, slot, false, emptyFolder});
    return outcome;
}

// The way back from keep, noted before it is done. A failure leaves restored false, so end keeps
// the folder of an incomplete run and a later rollBack tries the entry again.
RunBackup::Outcome RunBackup::restore(Entry& entry)
{
    const QByteArray relative = QFile::encodeName(entry.place.relative);
    const QByteArray kept = QFile::encodeName(entry.slot + '/' + entry.place.relative);
    m_log.write("moveFileAtPath " + m_path + " slot " + entry.slot + " to " + absolute(entry.place));
    note({{"restore", entry.slot}, {"slot", entry.slot}});
    if (crossesFileSystems(entry.place))
        note({{"copyingBack", entry.slot}, {"slot", entry.slot}});
    const Outcome restored = perform(entry.place.owner, [&](int base, int backup) {
        // The folder the uninstaller's start made anew gives way to the one
        // the run moved, and what the uninstaller logged there goes into it.
        std::optional<QList<StartTraces::OwnFile>> own = StartTraces::madeByTheStart(base, relative, backup, kept);
        if (own)
            NoFollowFiles::remove(base, relative);
        // Another program made the empty folder again: what it holds is that program's.
        else if (entry.emptyFolder && isEmptyFolder(backup, kept) && isFolder(base, relative))
            return NoFollowFiles::remove(backup, kept);
        const Outcome moved = NoFollowFiles::move(backup, kept, base, relative, false);
        // Comes after the move, as the folder these files go into is the one just put back.
        for (const StartTraces::OwnFile& file : own.value_or(QList<StartTraces::OwnFile>()))
            StartTraces::appendOwnFile(base, file);
        return moved;
    });
    // Set out here because the work for a user's place runs in a child, whose changes to memory do
    // not come back; only the outcome does.
    entry.restored = restored.isDone();
    if (entry.restored)
        note({{"restored", entry.slot}, {"slot", entry.slot}});
    return restored;
}

// Compared by the device of the place's folder and of the run's side for it.
bool RunBackup::crossesFileSystems(const Place& place)
{
    const int base = place.owner == UninstallPaths::Owner::system ? m_root.get() : m_home.get();
    const int side = place.owner == UninstallPaths::Owner::system ? m_systemSide.get() : userSide();
    // The last part is cut off, as the place itself may not exist when it is put back: Library/A/b
    // asks about Library/A, while a bare b has no folder and is judged by the base.
    const QByteArray folder = QFile::encodeName(place.relative.section(QLatin1Char('/'), 0, -2));
    const std::optional<struct stat> there = folder.isEmpty() ? std::nullopt : NoFollowFiles::status(base, folder);
    struct stat kept;
    struct stat top;
    // Unknown counts as the same file system. The answer only decides whether a copying line is
    // noted.
    if (side < 0 || ::fstat(side, &kept) != 0)
        return false;
    if (!there && ::fstat(base, &top) != 0)
        return false;
    return (there ? there->st_dev : top.st_dev) != kept.st_dev;
}

// Hands the work two base descriptors, first the one places are relative to, then the run's side
// for that owner. System places are worked on in this process, the user's in a child with the
// user's rights, so the work can report back only through its Outcome.
RunBackup::Outcome RunBackup::perform(UninstallPaths::Owner owner, const std::function<Outcome(int, int)>& work)
{
    if (owner == UninstallPaths::Owner::system)
        return work(m_root.get(), m_systemSide.get());
    if (!m_user || !m_home)
        return Outcome::failed(QStringLiteral("The user's home is not known"));
    // Called before the child starts, because making the side and giving it to the user needs
    // root; the child inherits the open descriptor.
    if (userSide() < 0)
        return Outcome::failed(QStringLiteral("There is no backup folder for the user's files"));
    return UserProcess::run(*m_user, [&] { return work(m_home.get(), m_userSide.get()); });
}

// Makes the side on first need, since the user may become known only after the run was opened. The
// result is negative as long as user or run is missing.
int RunBackup::userSide()
{
    if (!m_userSide && m_user && m_run)
        m_userSide = makeSide(m_run.get(), kUserSide, m_user->uid, m_user->gid);
    return m_userSide.get();
}

bool RunBackup::outstanding() const
{
    // Entries of tasks that were never rolled back count too, so an incomplete run keeps its
    // folder until each of its moves is undone.
    return std::ranges::any_of(m_runs, [](const TaskRun& run) {
        return std::ranges::any_of(run.entries, [](const Entry& entry) { return !entry.restored; });
    });
}
