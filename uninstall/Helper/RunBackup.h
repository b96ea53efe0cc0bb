#pragma once

#include "NoFollowFiles.h"
#include "UninstallPaths.h"
#include "UserAccount.h"

#include <QList>
#include <QString>

#include <optional>

class HelperLog;

// What one run of the helper moved away, and where it keeps it until the run
// ends: a private folder made fresh for the run under a folder that only root
// may enter, never a shared or a reused one, so no one can plant or read a
// backup and no backup of an earlier run is ever taken for this run's.
//
// Each entry is kept under a slot of its own that mirrors its full path,
//   <run>/system/<slot>/<path below the system root>   (root's)
//   <run>/user/<slot>/<path below the home>            (the user's, who works on it)
// so two entries of the same name never meet and a person can see what came
// from where. A rollback puts back exactly what the task's run moved, newest
// first, and never over something that is in the place again.
class RunBackup {
public:
    using Outcome = NoFollowFiles::Outcome;
    using Place = UninstallPaths::Place;

    RunBackup(const QString& systemRoot, HelperLog& log);

    // Makes the run's folder on first use; false when it cannot be had.
    bool prepare();
    // The run's folder; empty before prepare() made it.
    QString path() const;

    // The user whose files the user-level places are; until it is known they
    // are refused. False when the home cannot be used.
    bool setUser(const UserAccount& account);
    bool knowsUser() const;

    // A forward run of a task begins: what follows belongs to it.
    void beginTask(int number);
    // Moves the place into the backup (or copies it, for a file that stays).
    Outcome moveAway(const Place& place);
    Outcome copyAway(const Place& place);

    struct Rollback {
        // Whether the task ran forwards in this run and was not rolled back yet.
        bool ran = false;
        Outcome outcome;
    };
    // Puts back what the newest forward run of the task moved, newest first.
    Rollback rollBack(int number);

    // Every task 0 to count - 1 ran forwards and none was rolled back.
    bool completed(int count) const;
    // Removes the run's folder when nothing in it is still needed: the run
    // completed, or everything it moved is back. Otherwise keeps it and says where.
    void finish(int taskCount);

    // The absolute path of a place, for the log and the replies.
    QString absolute(const Place& place) const;

private:
    struct Entry {
        Place place;
        QString slot;
        bool copied = false;
        bool restored = false;
    };
    struct TaskRun {
        int number = 0;
        QList<Entry> entries;
        bool rolledBack = false;
    };

    Outcome keep(const Place& place, bool copy);
    Outcome restore(const Entry& entry);
    // Runs file work where the place belongs: here as root, or as the user in a child.
    Outcome perform(UninstallPaths::Owner owner, const std::function<Outcome(int base, int backup)>& work);
    bool outstanding() const;

    QString m_systemRoot;
    HelperLog& m_log;
    NoFollowFiles::Descriptor m_root;
    QString m_path;
    NoFollowFiles::Descriptor m_run;
    NoFollowFiles::Descriptor m_systemSide;
    NoFollowFiles::Descriptor m_userSide;
    std::optional<UserAccount> m_user;
    NoFollowFiles::Descriptor m_home;
    QList<TaskRun> m_runs;
    int m_nextSlot = 1;
};
