#pragma once

#include "NoFollowFiles.h"
#include "UninstallPaths.h"
#include "UserAccount.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>

class HelperLog;

// What one run of the helper moved away, and where it keeps it until the run
// ends: a private folder made fresh for the run under a folder that only root
// may enter, never a shared one, so no one can plant or read a backup.
//
// Each entry is kept under a slot of its own that mirrors its full path,
//   <run>/system/<slot>/<path below the system root>   (root's)
//   <run>/user/<slot>/<path below the home>            (the user's, who works on it)
// so two entries of the same name never meet and a person can see what came
// from where. A rollback puts back exactly what the task's runs moved, newest
// first, and never over something that is in the place again.
//
// A helper holds a lock on the record of the run it works on while it lives.
//
// The run's record, <run>/EventStack, says step by step what the run does,
// each step written before it is taken: the tasks in the order they ran and,
// for each, what it is about to move and to put back. A helper that was
// killed, or whose uninstaller was, leaves the record behind; the next helper
// for that user takes the run over, finds from the record and the files where
// each step had got to, and its uninstaller then completes the removal or puts
// everything back.
class RunBackup {
public:
    using Outcome = NoFollowFiles::Outcome;
    using Place = UninstallPaths::Place;

    RunBackup(const QString& systemRoot, uid_t peerUid, HelperLog& log);

    // Makes the run's folder and its record on first use; false when it cannot be had.
    bool prepare();
    // The run's folder; empty before prepare() made it.
    QString path() const;

    // The user whose files the user-level places are; until it is known they
    // are refused. False when the home cannot be used.
    bool setUser(const UserAccount& account);
    bool knowsUser() const;
    void forgetUser();

    // Takes over the newest unfinished run of the user that an earlier helper
    // left, while this run has moved nothing yet, once no other helper works
    // on it. Gives the numbers of that run's tasks in the order they ran;
    // none when there is no such run. Nothing while another helper still
    // works on it after waiting `otherHelperWait` for it: then this helper
    // must not touch the user's files.
    std::optional<QList<int>> adoptUnfinishedRun(std::chrono::milliseconds otherHelperWait);

    // A forward run of a task begins: what follows belongs to it.
    void beginTask(int number);
    // Moves the place into the backup.
    Outcome moveAway(const Place& place);
    // The same for a folder that holds nothing; a folder with anything in it
    // stays. Taken only because it was empty, it counts as back once a folder
    // stands in its place again: what it held is put back entry by entry.
    Outcome moveAwayIfEmpty(const Place& place);

    // The content of a regular file of the user's, up to `limit` bytes: in its
    // place, or where this run moved it (itself, or a folder it lay in) and
    // keeps it still. None when neither holds it.
    std::optional<QByteArray> readUserFile(const Place& place, qsizetype limit);

    struct Rollback {
        // Whether the task ran forwards in this run and was not rolled back yet.
        bool ran = false;
        Outcome outcome;
    };
    // Puts back what the forward runs of the task moved, newest first, also
    // what an earlier rollback of it left where it was. `goOn` is asked after
    // each entry; false stops the rollback there, the rest stays in the backup.
    Rollback rollBack(int number, const std::function<bool()>& goOn);

    // How the user's session was before the run. What a run was told first of
    // each part stays: a run taken over was stopped by the one that began it.
    bool keepSessionState(const QJsonObject& state);
    QJsonObject sessionState() const { return m_sessionState; }

    // Every task 0 to count - 1 ran forwards, and its last run was not rolled back.
    bool completed(int count) const;
    // Ends the run when nothing of it is still needed: it completed, or
    // everything it moved is back and the user's session is as it was before
    // (SessionState). Says so in the record and gives the run's folder its
    // ended name, so that a kill from then on leaves a folder known to be
    // over. Otherwise keeps the run and says where. True when it ended.
    bool end(int taskCount);
    // Removes the folder of the run that end() ended.
    void removeEndedFolder();

    // The entries of a folder of the user's whose names match the pattern,
    // as the user sees them; none while the user is not known.
    QList<Place> matching(const UninstallPaths::Pattern& pattern);

    // The absolute path of a place, for the log and the replies.
    QString absolute(const Place& place) const;

private:
    struct Entry {
        Place place;
        QString slot;
        bool restored = false;
        // Moved only because it was an empty folder.
        bool emptyFolder = false;
        // What the record says of it: a copy across file systems was under
        // way, or its putting back (and a copy of that) had begun.
        bool copying = false;
        bool restoring = false;
        bool copyingBack = false;
    };
    struct TaskRun {
        int number = 0;
        QList<Entry> entries;
        // Its rollback began: it no longer counts as run, though some of
        // its entries may still be in the backup.
        bool rolledBack = false;

        bool allBack() const;
    };

    Outcome keep(const Place& place, bool emptyFolder = false);
    Outcome restore(Entry& entry);
    // Runs file work where the place belongs: here as root, or as the user in a child.
    Outcome perform(UninstallPaths::Owner owner, const std::function<Outcome(int base, int backup)>& work);
    bool outstanding() const;
    // The run's folder for the user's entries, made on first use; -1 when it cannot be had.
    int userSide();
    // Whether moving between the two would copy: they lie on other file systems.
    bool crossesFileSystems(const Place& place);

    // The record.
    bool note(const QJsonObject& step);
    bool openRun(NoFollowFiles::Descriptor run, NoFollowFiles::Descriptor record, const QString& path);
    QByteArray newestUnfinishedRun(int parent) const;
    bool waitForLock(int record, const QString& path, std::chrono::milliseconds wait);
    void removeEndedRuns(int parent);
    bool readRecord(const QByteArray& record);
    // The parts of `state` not known yet, which it adds.
    QJsonObject addSessionState(const QJsonObject& state);
    void settleInterruptedSteps();
    bool settle(Entry& entry);
    Entry* entryOfSlot(const QString& slot);

    QString m_systemRoot;
    uid_t m_peerUid;
    HelperLog& m_log;
    NoFollowFiles::Descriptor m_root;
    QString m_path;
    // The ended folder's path below the system root, once end() renamed it.
    QByteArray m_ended;
    NoFollowFiles::Descriptor m_run;
    NoFollowFiles::Descriptor m_record;
    NoFollowFiles::Descriptor m_systemSide;
    NoFollowFiles::Descriptor m_userSide;
    std::optional<UserAccount> m_user;
    NoFollowFiles::Descriptor m_home;
    QList<TaskRun> m_runs;
    QJsonObject m_sessionState;
    int m_nextSlot = 1;
};
