#pragma once

#include "NoFollowFiles.h"
#include "RunBackup.h"
#include "Stack.h"
#include "UninstallerConstants.h"
#include "UserAccount.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class HelperLog;

// The helper's service: the operations the uninstaller asks for, run as root
// on the suite installed under the system root, for the one user the peer
// check found. Every task is looked up in the shared task table by number;
// nothing the uninstaller sends is ever run as a command or taken as a path.
//
// What a forward run moves goes into the run's backup folder, so the task can
// be rolled back until the run ends. The user's own files are worked on only
// by a child that dropped to that user, and only once the uninstaller named
// that user's library. Programs are not quit or started here: the uninstaller
// does that as the user; the watcher's task only ends the user's watchers.
class PrivilegedTaskRunnerHelper {
public:
    struct TaskReply {
        bool status = false;
        QString description;
        QString message;
    };

    PrivilegedTaskRunnerHelper(const QString& systemRoot, uid_t peerUid, HelperLog& log);
    virtual ~PrivilegedTaskRunnerHelper() = default;

    QString getVersion() const;
    qint64 getTotalNumberOfTasks() const;
    // Every run is counted, forwards, backwards and of numbers the table lacks.
    qint64 getTotalNumberOfTasksFromStack() const;
    // Virtual, so that a test can make a task fail.
    virtual TaskReply runTaskNumber(qint64 number, bool rollBack);
    enum class LibraryPath {
        set,
        refused,
        // The helper of an earlier run of the user's still works on it.
        busy,
    };
    // Accepts only the peer's own library folder, <home>/Library.
    LibraryPath setUserLibraryPath(const QString& libraryPath);
    QString getLogsFilePath() const;
    // After a completed run: the applications folder goes for good (or only
    // the uninstaller, while a sibling product's application lies in it).
    bool DeleteApplicationCorvaneFolderIfDiskAppsAreNotPresent();
    // The backup folder goes when nothing in it is still needed; after a
    // completed run the installed helper goes, after it. The caller then ends
    // the process.
    void CleanupAndterminate();
    // How the user's session was before the run, kept in the run's record.
    bool setSessionState(const QJsonObject& state);
    QJsonObject getSessionState() const;
    // The uninstaller ended the conversation without the clean-up.
    void connectionEnded();
    // Whether the uninstaller is still there, asked between the entries of a task.
    void setPeerCheck(std::function<bool()> peerStillServes) { m_peerStillServes = std::move(peerStillServes); }

protected:
    using Place = UninstallPaths::Place;

    // Moves one entry of a task into the run's backup. Virtual, so that a test
    // can end the helper in the middle of a task.
    virtual NoFollowFiles::Outcome moveAway(const Place& place);
    // Asked once an entry of a task was moved or put back: a task goes on to
    // its next entry only while its uninstaller is there. Virtual, so that a
    // test can end the helper in the middle of a rollback.
    virtual bool goesOn();
    // Asked once the run's folder has its ended name, before it is removed.
    // Virtual, so that a test can end the helper there.
    virtual void runEnded() {}
    // How long the helper waits for the helper that still works on an earlier
    // run of the user's. Virtual, so that a test need not wait minutes.
    virtual std::chrono::milliseconds otherHelperWait() const;

private:
    struct Result {
        bool status = false;
        QString message;
    };
    using Operation = UninstallerConstants::Operation;

    Result runForwards(Operation operation, const QString& path);
    Result rollBackTask(int number, Operation operation, const QString& path);
    void finishRun();

    QString getAdobePath(const QString& path);
    Result moveFilesToTempLocation(const QString& path);
    Result removeFilesFromFolder(const QString& path);
    QList<Place> getFullPathsByAppendingUserLibraryPath(const QStringList& list);
    QList<Place> recordedPlaces(const Place& record);
    void moveEmptyFolders(const QList<Place>& folders);
    Result quitAction(const QString& path, bool rollBack);
    Result stopAction(const QString& path);
    void stopServers();
    bool shell(const QString& path, const QStringList& commandargs);
    Result KillApp(const QString& path);
    Result Delete(const Place& place);
    bool exists(const Place& place) const;
    Result moveAll(const QList<Place>& places, const QString& caller);

    QString m_systemRoot;
    uid_t m_peerUid;
    HelperLog& m_log;
    NoFollowFiles::Descriptor m_root;
    std::optional<UserAccount> m_account;
    QString m_userLibraryPath;
    RunBackup m_backup;
    // The task numbers run so far, those of a run taken over first; the run's
    // record on disk holds them too (RunBackup).
    Stack<qint64> m_EventStack;
    bool m_applicationsDeleted = false;
    std::function<bool()> m_peerStillServes;
};
