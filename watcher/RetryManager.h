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
    // The row of a document whose file has gone: a permanent failure the agent lists.
    static void markFileGone(const QString& documentID);

private:
    void retry(const CacheRecord& row);
    static void countAttempt(const QString& documentID, qint64 retryCount);
    // A pending document whose file is gone: its check-in finished where it had removed the copy, else marked.
    static void endGoneCopy(const QString& documentID, const QString& path, qint64 retryCount);
    // By the poll's own decision (DocumentHolding), with the row's editor process.
    bool isHeldElsewhere(qint64 pid, const QString& path);
    // Missing now and a moment later.
    bool isGone(const QString& path);

    UserActionWatcher& m_watcher;
};
