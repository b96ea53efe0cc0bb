/*
 * Records which documents have a cache file, so that a watcher started later can take them up
 * again. m_dictSerializeList maps a document's path to the name of its cache file. At start,
 * findPendingJobs fills it from disk and constructOpenDocumentDictionary hands the records to
 * m_userActionWatcher; later, updateOpenDocumentsDictionary adds documents and writes or rewrites
 * their files. removeApplicationControllerObject leaves the file and its entry in place, and
 * removeCacheFile drops both.
 */
#include "AppDelegate.h"

#include "HelperFunctions.h"
#include "PersistentManager.h"

#include "Session/Global.h"
#include "Session/SourceLog.h"

#include <QFileInfo>

namespace {

const QString kTag = QStringLiteral("UAW");
const QString kAutomationTag = QStringLiteral("UAW:AUTOMATION");

void log(const QString& message, LogLevel level = LogLevel::Info, const QString& tag = kTag,
         std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, level, tag, where);
}

}  // namespace

void AppDelegate::loadCacheData()
{
    log(QStringLiteral("Begin loadCacheData"));
    const QList<FileInfo> jobs = findPendingJobs();
    if (!jobs.isEmpty()) {
        log(QStringLiteral("Pending Jobs - %1").arg(jobs.size()));
        constructOpenDocumentDictionary(jobs);
    }
    log(QStringLiteral("End loadCacheData"));
}

QList<FileInfo> AppDelegate::findPendingJobs()
{
    log(QStringLiteral("*Begin findPendingJobs"));
    const PersistentManager manager;
    const QStringList files = manager.getDataFiles();
    QList<FileInfo> jobs;
    if (!files.isEmpty())
        log(QStringLiteral("Data files count - %1").arg(files.size()));
    for (const QString& file : files) {
        FileInfo record = manager.deserialize(file);
        // A record without a document path has no key for the map, so it is passed over and its
        // file stays on disk.
        if (!record.documentPath)
            continue;
        const QString path = *record.documentPath;
        log(QStringLiteral("@@Valid ") + path + QStringLiteral(" path"), LogLevel::Debug);
        record.readyForPolling = true;
        record.holding = true;
        // One path yields one job: if two cache files name the same document, the first in the
        // list wins and the other stays on disk without an entry. For the same reason a repeated
        // call returns no job for a path it has already listed.
        if (m_dictSerializeList.contains(path)) {
            log(QStringLiteral("**") + path + QStringLiteral(" already exists in the list"), LogLevel::Debug);
            continue;
        }
        log(QStringLiteral("##") + path + QStringLiteral(" doesnt exists in the list"), LogLevel::Debug);
        m_dictSerializeList.insert(path, file);
        jobs.append(record);
    }
    log(QStringLiteral("*End findPendingJobs"));
    return jobs;
}

void AppDelegate::constructOpenDocumentDictionary(const QList<FileInfo>& fileInfo)
{
    log(QStringLiteral("**Begin constructOpenDocumentDictionary"));
    const QString serverURL = Global::ServerURL();
    for (const FileInfo& record : fileInfo) {
        log(QStringLiteral("Populating open documents list - ") + record.documentPath.value_or(QString()));
        if (!record.server) {
            log(QStringLiteral("**Document without a server; its cache file stays"), LogLevel::Warning);
            continue;
        }
        // A record from another server is not tracked now, but its file and its entry in
        // m_dictSerializeList stay, so a later start with that server configured can load it.
        if (*record.server == serverURL) {
            log(QStringLiteral("**Document from currently configured server -  [%1 == %2]").arg(*record.server, serverURL));
            // The record was made when its cache file was written.
            const QString cacheFile = PersistentManager::cacheFolder() + m_dictSerializeList.value(*record.documentPath);
            // The path is dereferenced without a check because findPendingJobs lets through only
            // records that have one; any other caller must keep to this.
            m_userActionWatcher.setOpenDocument(*record.documentPath, record, QFileInfo(cacheFile).lastModified());
        } else {
            log(QStringLiteral("**Document from different server - [%1 != %2] ").arg(*record.server, serverURL));
        }
    }
    log(QStringLiteral("**End constructOpenDocumentDictionary"));
}

void AppDelegate::updateOpenDocumentsDictionary(const QString& keyFilePath, const FileInfo& fileInfo)
{
    // The outcome of the insertion decides whether a cache file is due: Added goes on to write
    // one, Restarted first tries to replace the existing one, and the other outcomes return and
    // leave the files alone.
    switch (m_userActionWatcher.addOpenDocument(keyFilePath, fileInfo)) {
    case UserActionWatcher::Insertion::Reopened:
        log(QStringLiteral("%%%%% Added into open documents list (key already exists)"));
        log(QStringLiteral("%%%%% Added into open documents list (false)"));
        return;
    case UserActionWatcher::Insertion::AlreadyListed:
        log(QStringLiteral("%%%%% Added into open documents list (key already exists)"));
        return;
    case UserActionWatcher::Insertion::Restarted:
        log(QStringLiteral("%%%%% ") + keyFilePath +
            QStringLiteral(" was opened again; its close is told by process %1 now").arg(fileInfo.pid.value_or(0)));
        // A watcher started later restores the new editor, not the old one.
        if (replaceCacheFile(keyFilePath, fileInfo))
            return;
        // Reached when the document has no cache file or rewriting it failed; a new one is then
        // written below if writesCacheFile allows it.
        break;
    case UserActionWatcher::Insertion::AfterItsCheckIn:
        log(QStringLiteral("%%%%% ") + keyFilePath + QStringLiteral(" is being checked in; tracked once that ended"));
        return;
    case UserActionWatcher::Insertion::Added:
        log(QStringLiteral("%%%%% Added into open documents list"));
        break;
    }
    if (writesCacheFile())
        serialize(keyFilePath, fileInfo);
}

bool AppDelegate::writesCacheFile()
{
    if (!m_automation.CheckIfAutomationServiceMenuAction()) {
        log(QStringLiteral("Automation Mode - OFF. Serializing data..."), LogLevel::Info, kAutomationTag);
        return true;
    }
    log(QStringLiteral("Automation Mode - ON. Checking Component Testing or not..."), LogLevel::Info, kAutomationTag);
    log(Automation::CheckIfComponentTesting() ? QStringLiteral("Component Testing - ON")
                                              : QStringLiteral("Component Testing - OFF"),
        LogLevel::Info, kAutomationTag);
    // In automation mode a file is written only if both answers are false; a single true one is
    // enough to skip it.
    if (HelperFunctions::isAutomationEnabled() || HelperFunctions::cacheDataExists())
        return false;
    log(QStringLiteral("cacheDataExists - false"), LogLevel::Info, kAutomationTag);
    return true;
}

void AppDelegate::serialize(const QString& keyFilePath, const FileInfo& fileInfo)
{
    const PersistentManager::SerializeResult result = PersistentManager().serialize(fileInfo);
    if (!result.state) {
        log(QStringLiteral("Failed to serialize"), LogLevel::Warning, kAutomationTag);
        return;
    }
    log(QStringLiteral("Successfully serialize"), LogLevel::Info, kAutomationTag);
    // The insert replaces an earlier entry for the same path. After a failed write the map is
    // untouched, so a new document has no entry, and replaceCacheFile and removeCacheFile do
    // nothing for it.
    m_dictSerializeList.insert(keyFilePath, result.dataaFileName);
}

bool AppDelegate::removeApplicationControllerObject(const QString& filePath, const QString& documentID)
{
    const std::lock_guard guard(applicationControllerLock);
    bool result = false;
    const auto controller = std::find_if(m_applicationHandlers.begin(), m_applicationHandlers.end(), [&](const auto& c) {
        // Both values are compared as filled optionals, so a controller that lacks an id or a path
        // does not match.
        return c->documentID() == std::optional<QString>(documentID) &&
               c->openDocumentPath() == std::optional<QString>(filePath);
    });
    if (controller != m_applicationHandlers.end()) {
        m_applicationHandlers.erase(controller);
        result = true;
    }
    // A listed cache file is enough for true, which covers a document restored at start that has
    // no controller.
    return result || m_dictSerializeList.contains(filePath);
}

void AppDelegate::rewriteCacheFile(const QString& filePath, const FileInfo& record)
{
    if (replaceCacheFile(filePath, record))
        log(QStringLiteral("The cache file of ") + filePath + QStringLiteral(" now says that the editor shows the document"));
}

bool AppDelegate::replaceCacheFile(const QString& filePath, const FileInfo& record)
{
    // std::mutex is not recursive: code that already holds this lock must not call this method,
    // removeCacheFile or removeApplicationControllerObject.
    const std::lock_guard guard(applicationControllerLock);
    const auto entry = m_dictSerializeList.constFind(filePath);
    return entry != m_dictSerializeList.cend() && PersistentManager().rewrite(*entry, record);
}

void AppDelegate::removeCacheFile(const QString& filePath)
{
    const std::lock_guard guard(applicationControllerLock);
    const auto entry = m_dictSerializeList.constFind(filePath);
    if (entry == m_dictSerializeList.cend())
        return;
    // The file name is read through the iterator, so this has to come before the entry is erased.
    QFile::remove(PersistentManager::cacheFolder() + *entry);
    m_dictSerializeList.erase(entry);
}
