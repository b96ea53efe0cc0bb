#pragma once

#include "AutomationSwitches/Automation.h"

#include <QList>

class UserActionWatcher;

// One pass of the retry of failed check-ins: the store's pending rows of this
// server and user, one check-in at a time, on the retry thread. A row whose
// document is tracked, being checked in, or still open in an editor waits for
// a later pass without being counted.
class RetryManager {
public:
    explicit RetryManager(UserActionWatcher& watcher) : m_watcher(watcher) {}

    struct PendingJobs {
        bool status = false;
        QList<CacheRecord> data;
    };
    PendingJobs getPendingJobs();
    bool executePendingJobs();
    // One look at the check-ins that earlier runs left unfinished in the journal, whatever the retry's setting
    // and count say: each one whose copy is not tracked, not being checked in and not open in an editor is
    // finished or told of; nothing is sent (CheckInAndCheckOutManager::takeUpUnfinishedCheckIn). The copies
    // that cut-off removals left aside in the checkout folder are put away first.
    void takeUpUnfinishedCheckIns();
    // The row of a document whose file has gone: a permanent failure the agent lists.
    static void markFileGone(const QString& documentID);
    // A document whose file is gone: its check-in finished where it had removed the copy, marked where no
    // check-in took it; where the server cannot tell yet, a later look asks again.
    static void endGoneCopy(const QString& documentID, const QString& path);

private:
    void retry(const CacheRecord& row);
    // A failed check-in counts, unless the journal still holds it: then the server's answer is awaited.
    static void countAttempt(const QString& documentID, qint64 retryCount);
    // By the poll's own decision (DocumentHolding), with the row's editor process.
    bool isHeldElsewhere(qint64 pid, const QString& path);
    // Missing now and a moment later.
    bool isGone(const QString& path);

    UserActionWatcher& m_watcher;
};
