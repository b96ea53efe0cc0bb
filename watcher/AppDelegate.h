#pragma once

#include "ApplicationController.h"
#include "AutomationFlags.h"
#include "FSWatcherManager.h"
#include "FileInfo.h"
#include "ProcessMonitoring.h"
#include "UserActionWatcher.h"

#include "AutomationSwitches/Automation.h"
#include "Program/ProgramDescription.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// The watcher's life: its start-up and end, the URLs other programs open in
// it, the monitors of the integration application's processes, and the
// registry of the documents it tracks with their cache files. Main thread only,
// except where a comment says otherwise.
class AppDelegate : public ProgramDelegate {
public:
    static ProgramDescription program();

    AppDelegate();
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    void applicationDidFinishLaunching() override;
    void open(const QString& urlOrFile) override;
    void applicationWillTerminate() override;
    void anotherInstanceRuns(const QStringList& handedOver) override;

    struct RunningInstance {
        bool running = false;
        std::int32_t pid = 0;
        QString exePath;
    };
    // Another process of this program for this user, waiting a moment for one
    // that has only just taken the program's URL channel to enter the registry.
    static RunningInstance isAnotherInstanceRunning();

    // ---- Registry of tracked documents ----
    void loadCacheData();
    QList<FileInfo> findPendingJobs();
    void constructOpenDocumentDictionary(const QList<FileInfo>& fileInfo);
    void updateOpenDocumentsDictionary(const QString& keyFilePath, const FileInfo& fileInfo);
    void serialize(const QString& keyFilePath, const FileInfo& fileInfo);
    // Drops the document's controller; true when it had one or a cache file.
    // The cache file itself goes only with removeCacheFile, once the check-in has ended.
    bool removeApplicationControllerObject(const QString& filePath, const QString& documentID);
    void rewriteCacheFile(const QString& filePath, const FileInfo& record);
    // False where the document has no cache file.
    bool replaceCacheFile(const QString& filePath, const FileInfo& record);
    void removeCacheFile(const QString& filePath);
    const std::vector<std::unique_ptr<ApplicationController>>& applicationHandlers() const
    {
        return m_applicationHandlers;
    }

    UserActionWatcher& userActionWatcher() { return m_userActionWatcher; }
    FSWatcherManager& fsWatcher() { return m_fsWatcher; }
    const QMap<QString, QString>& dictSerializeList() const { return m_dictSerializeList; }

private:
    // ---- URL entry ----
    void performAutomationTask(const QString& url);
    void readAutomationRequest(const QString& url);
    void handleNotify(const QString& url);
    void serviceActionMenuResetHandler(std::int32_t processID);
    static bool isRequestForHandOverRecord(const QString& url, const QString& recordPath);

    void loadCacheAtStart();
    void openHandedOverDocument(const QString& filePath, const QString& documentID);
    void startFileSystemWatcher();
    bool writesCacheFile();
    // Ends the process at once, the engine's run still under way.
    [[noreturn]] static void endLeavingTheCheckIn();

    struct DeleteLater {
        void operator()(QObject* object) const { object->deleteLater(); }
    };

    std::mutex lock;
    std::mutex applicationControllerLock;
    // Where the engine's threads run their steps on the main thread.
    QObject m_mainThreadSteps;
    UserActionWatcher m_userActionWatcher;
    FSWatcherManager m_fsWatcher;
    // Drops a start of the watcher still queued when the delegate goes.
    QObject m_fsWatcherStart;
    QMap<QString, QString> m_dictSerializeList;
    bool m_secondInstance = false;
    Automation m_automation;
    AutomationFlags m_flags;
    std::map<std::int32_t, std::unique_ptr<ProcessMonitoring, DeleteLater>> m_cvAIProcessInstances;
    std::vector<std::unique_ptr<ApplicationController>> m_applicationHandlers;
};
