/*
 * Classifies file events in the checkout folder by comparing the disk with a snapshot that maps
 * each path to its size and times. startWatching() sets up the filters, fills the snapshot and
 * starts the monitor, whose callback is handler(). From there each path is classified, the
 * snapshot is brought up to date, and created, modified and removed files get an item in a queue
 * under their path. popFromeventHashMap() reads the queues under the lock that the pushes take;
 * the snapshot has no lock of its own and is changed here from the monitor's callback once
 * watching has begun.
 */
#include "FSWatcherManager.h"

#include "FSEventsLog.h"

#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Platform/FileTimes.h"
#include "Session/Global.h"
#include "Session/OncePerFileState.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace {

const QString kStartTag = QStringLiteral("UAW:IP");
const QString kCompareTag = QStringLiteral("UAW:RC");
const QString kClassifyTag = QStringLiteral("UAW:EL:RC");

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

std::filesystem::path fsPath(const QString& path) { return std::filesystem::path(QFile::encodeName(path).toStdString()); }

QString qPath(const std::filesystem::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.native())); }

// `modified` is in nanoseconds, so dividing by 1,000,000 gives the milliseconds QDateTime takes.
// All four values go into one arg() call, so a "%2" inside a path is not replaced.
QString snapShotText(const std::map<QString, FSWatcherManager::FileAttributes>& snapShot)
{
    QString text;
    for (const auto& [path, record] : snapShot)
        text += QStringLiteral("%1: {Size: %2, Modified: %3, Created: %4}\n")
                    .arg(path, record.size,
                         QDateTime::fromMSecsSinceEpoch(record.modified / 1'000'000).toString(Qt::ISODateWithMs),
                         record.created);
    return text;
}

// Walks the live map, so the caller holds eventHashMapLock.
QString eventMapText(const QHash<QString, Queue>& map)
{
    QStringList entries;
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
        entries.append(entry.key() + QStringLiteral(": [") + entry->list.join(QStringLiteral(", ")) +
                       QLatin1Char(']'));
    return entries.join(QStringLiteral(", "));
}

}  // namespace

QString FSWatcherManager::getCorvaneDirectory() { return Global::defaultCheckoutFolder(); }

void FSWatcherManager::startWatching()
{
    // The filters come first because the snapshot is built through them; without them it would
    // take in the contents of the subfolders too.
    setpathsTobeFiltered();
    fileToWatch = getCorvaneDirectory();
    // A missing folder is only logged: the snapshot then stays empty and the monitor is started
    // all the same.
    if (!checkIfFileExist(fileToWatch))
        CORVANE_LOG(QStringLiteral("\nPath to watch does not exist :  ") + fileToWatch, LogLevel::Debug, kStartTag);
    CORVANE_LOG(QStringLiteral("\nStart watching Paths :  ") + fileToWatch, LogLevel::Debug, kStartTag);
    // Filled before the monitor starts, or a change to a file that was already there would be
    // classified as Created.
    createSnapShotFor(fileToWatch);
    fileEventsMonitor =
        std::make_unique<FileEventWatcher>(QStringList{fileToWatch}, [this](const Event& e) { handler(e); });
    fileEventsMonitor->start();
}

void FSWatcherManager::stop()
{
    // There is no monitor until startWatching() has run, so stopping earlier does nothing.
    if (fileEventsMonitor)
        fileEventsMonitor->stop();
}

// Filters two files by exact path and the folder's direct subfolders by prefix. The subfolders are
// read once, so one made later is not filtered, and the lists are appended to, not replaced.
void FSWatcherManager::setpathsTobeFiltered()
{
    const QString folder = getCorvaneDirectory();
    FilterFiles.append(folder + QStringLiteral("/.DS_Store"));
    FilterFiles.append(folder + QStringLiteral("/openfiles.json"));

    std::error_code error;
    QStringList entries;
    for (std::filesystem::directory_iterator entry(fsPath(folder), error), end; !error && entry != end;
         entry.increment(error)) {
        // Dot entries are left out of the list, so a hidden subfolder is not filtered and its
        // files are still watched.
        if (!entry->path().filename().native().starts_with('.'))
            entries.append(qPath(entry->path()));
    }
    // After a failed listing no subfolder is filtered, not even those already read; the two file
    // filters stay. Only a refused access brings up the alert.
    if (error) {
        if (error.value() == EACCES || error.value() == EPERM)
            Global::showWatcherAlert();
        CORVANE_LOG(QString::fromStdString(error.message()), LogLevel::Debug, kStartTag);
        return;
    }
    if (Global::getDeveloperModeFlag())
        CORVANE_LOG(entries.join(QStringLiteral(", ")), LogLevel::Debug, kStartTag);
    addDirectoriesToFilterItems(entries);
}

void FSWatcherManager::addDirectoriesToFilterItems(const QStringList& paths)
{
    for (const QString& path : paths) {
        // QFileInfo follows links, so a link to a folder is filtered like a folder. Plain files
        // pass through without being filtered.
        const QFileInfo info(path);
        if (!info.exists())
            CORVANE_LOG(QStringLiteral("File does not exist"), LogLevel::Debug, kStartTag);
        else if (info.isDir())
            FilterFolders.append(path);
    }
}

// A plain prefix test: a file named like the start of a subfolder's name is
// left out as well.
bool FSWatcherManager::doesFilterItemContainsPath(const QString& path) const
{
    // Files must match exactly, including case, unlike the event queues, whose keys are
    // lower-cased.
    if (FilterFiles.contains(path))
        return true;
    for (const QString& folder : FilterFolders)
        if (path.startsWith(folder))
            return true;
    return false;
}

// Walks the whole tree, filtered folders included, and drops filtered paths one by one. On a
// failure the walk ends, and what was found so far is returned, with the reason in `error` if the
// caller passed one.
QStringList FSWatcherManager::unfilteredItems(const QString& folder, QString* error) const
{
    QStringList items;
    std::error_code failure;
    for (std::filesystem::recursive_directory_iterator entry(fsPath(folder), failure), end;
         !failure && entry != end; entry.increment(failure)) {
        const QString path = qPath(entry->path());
        if (!doesFilterItemContainsPath(path))
            items.append(path);
    }
    if (failure && error)
        *error = QString::fromStdString(failure.message());
    return items;
}

void FSWatcherManager::createSnapShotFor(const QString& folder)
{
    snapShot.clear();
    QString error;
    const QStringList items = unfilteredItems(folder, &error);
    // The snapshot was cleared above, so a failed walk leaves it empty, not partly filled.
    if (!error.isEmpty()) {
        CORVANE_LOG(error, LogLevel::Debug, kCompareTag);
        return;
    }
    // A file that vanished between the walk and this look has no attributes and is left out.
    for (const QString& path : items)
        if (const auto attributes = getFileAttributes(path))
            snapShot[path] = *attributes;
}

std::optional<FSWatcherManager::FileAttributes> FSWatcherManager::getFileAttributes(const QString& filePath)
{
    struct stat status {};
    // stat() follows links, so a link whose target is gone counts as a missing file.
    if (::stat(QFile::encodeName(filePath).constData(), &status) != 0) {
        if (errno == ENOENT)
            CORVANE_STRESS_LOG(QStringLiteral("File ") + filePath + QStringLiteral(" doesnt exists"), LogLevel::Error,
                               kClassifyTag);
        else
            CORVANE_STRESS_LOG(QStringLiteral("Error: ") + QString::fromLocal8Bit(std::strerror(errno)),
                               LogLevel::Error, kClassifyTag);
        return std::nullopt;
    }
    FileAttributes attributes;
    attributes.size = QString::number(status.st_size);
    // Seconds and nanoseconds are joined into one number, so two saves within a second still
    // differ: 12 s and 345 ns give 12,000,000,345.
    attributes.modified = std::int64_t(status.st_mtim.tv_sec) * kNanosecondsPerSecond + status.st_mtim.tv_nsec;
    // `created` keeps its initial value where no valid creation time is available.
    if (const auto times = FileTimes::of(filePath); times && times->creation.isValid())
        attributes.created = times->creation.toLocalTime().toString(QStringLiteral("MM/dd/yyyy HH.mm.ss"));
    return attributes;
}

void FSWatcherManager::handler(const Event& e)
{
    const QString path = e.description();
    // Tested before the filter: when events were dropped, this event's path does not tell all that
    // changed, so the whole folder is compared.
    if (e.eventFlags & FileEventStream::MustScanSubDirs) {
        compareFolderWithSnapShot();
        return;
    }
    if (doesFilterItemContainsPath(path)) {
        CORVANE_LOG(QStringLiteral("\nFilter path: ") + path, LogLevel::Debug, kStartTag);
        return;
    }
    compareWithSnapShot(path);
    CORVANE_STRESS_LOG(path, LogLevel::Info, QString());
}

bool FSWatcherManager::checkIfFileExist(const QString& path) const
{
    const bool exists = QFileInfo::exists(path);
    CORVANE_STRESS_LOG((exists ? QStringLiteral("File exists in File System : ")
                               : QStringLiteral("File does not exists in File System : ")) +
                           path,
                       LogLevel::Debug, kCompareTag);
    return exists;
}

bool FSWatcherManager::checkIfFileExistInSnapShot(const QString& path) const
{
    const bool present = snapShot.contains(path);
    CORVANE_STRESS_LOG(QStringLiteral("File present in SnapShot: ") +
                           (present ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" path: ") +
                           path,
                       LogLevel::Debug, kCompareTag);
    return present;
}

// The event's own flags play no part in the choice, only whether the path is on disk and in the
// snapshot. A known file that was deleted and made again before this look therefore goes the way
// of a modified one, and a new file already gone again is Invalid.
void FSWatcherManager::compareWithSnapShot(const QString& path)
{
    if (Global::getDeveloperModeFlag())
        CORVANE_STRESS_LOG(QStringLiteral("\nData: ") + snapShotText(snapShot) + QLatin1Char('\n'), LogLevel::Debug,
                           kCompareTag);
    const bool exists = checkIfFileExist(path);
    const bool inSnapShot = checkIfFileExistInSnapShot(path);
    if (exists && inSnapShot)
        fileEventIsModified(path);
    else if (exists)
        fileEventIsCreated(path);
    else if (inSnapShot)
        fileEventIsRemoved(path);
    else
        fileEventIsInvalid(path);
}

// A lost removal would leave a closed document's owner file in the snapshot
// for good; what changed while events were dropped is classified here instead.
void FSWatcherManager::compareFolderWithSnapShot()
{
    CORVANE_LOG(QStringLiteral("Events were dropped, comparing %1 with the snapshot").arg(fileToWatch),
                LogLevel::Warning, kCompareTag);
    // The paths are copied first because fileEventIsRemoved() erases from the snapshot, which
    // would invalidate the iterator of a loop over it.
    QStringList known;
    for (const auto& [path, record] : snapShot)
        known.append(path);
    for (const QString& path : std::as_const(known)) {
        // Each known path is looked up on disk by itself, so a failed folder walk cannot make
        // files seem removed. Unchanged files are passed over without the "Others" entry that
        // fileEventIsModified() would write.
        if (!QFileInfo::exists(path))
            fileEventIsRemoved(path);
        else if (checkIfModified(path))
            recordModified(path);
    }
    // Runs after the known paths are settled; what is on disk but not in the snapshot is new. A
    // walk that fails midway only yields fewer new files.
    for (const QString& path : unfilteredItems(fileToWatch, nullptr))
        if (!snapShot.contains(path))
            fileEventIsCreated(path);
}

// Not a pure test: a difference is stored in the snapshot at once, so a second call for the same
// change returns false.
bool FSWatcherManager::checkIfModified(const QString& path)
{
    if (!QFileInfo::exists(path))
        return false;
    const auto current = getFileAttributes(path);
    if (!current)
        return false;
    // operator[] would add an empty record for an unknown path; the callers here pass only paths
    // that are in the snapshot.
    FileAttributes& record = snapShot[path];
    // Either difference is enough: a size going from 10 to 12 counts even if the time stayed the
    // same. The creation time is not compared.
    if (current->modified == record.modified && current->size == record.size)
        return false;
    record.modified = current->modified;
    record.size = current->size;
    return true;
}

void FSWatcherManager::fileEventIsModified(const QString& path)
{
    if (checkIfModified(path)) {
        recordModified(path);
        return;
    }
    // An event that left size and time alone, such as a change of permissions, is written to the
    // log but not queued.
    const QString time = FSEventsLog::timeText();
    CORVANE_STRESS_LOG(QStringLiteral("Others %1 %2").arg(time, path), LogLevel::Debug, kClassifyTag);
    writeLogsIntoTxtFile(QStringLiteral("\nEL.RC: : ") + time + QStringLiteral(" :") + path +
                         QStringLiteral(" : Others\n"));
}

// Expects checkIfModified() to have updated the snapshot already; this only reports the change.
void FSWatcherManager::recordModified(const QString& path)
{
    const QString time = FSEventsLog::timeText();
    CORVANE_STRESS_LOG(QStringLiteral("Modified %1 %2").arg(time, path), LogLevel::Debug, kClassifyTag);
    writeLogsIntoTxtFile(QStringLiteral("\n: ") + time + QStringLiteral(" :") + path + QStringLiteral(" : Modified\n"));
    // The time is separated by dots, so the last colon sets off the kind: EventItem::kindOf()
    // reads "Modified" from "14.05.09.0042:Modified".
    pushToeventHashMap(path, time + QStringLiteral(":Modified"));
}

void FSWatcherManager::fileEventIsRemoved(const QString& path)
{
    const QString time = FSEventsLog::timeText();
    CORVANE_STRESS_LOG(QStringLiteral("Removed %1 %2").arg(time, path), LogLevel::Debug, kClassifyTag);
    writeLogsIntoTxtFile(QStringLiteral("\nEL.RC: ") + time + QStringLiteral(":Removed\n"));
    // Without this, a later file of the same path would be classified as Modified instead of
    // Created.
    snapShot.erase(path);
    pushToeventHashMap(path, time + QStringLiteral(":Removed"));
}

void FSWatcherManager::fileEventIsCreated(const QString& path)
{
    const QString time = FSEventsLog::timeText();
    CORVANE_STRESS_LOG(QStringLiteral("Created %1 %2").arg(time, path), LogLevel::Debug, kClassifyTag);
    writeLogsIntoTxtFile(QStringLiteral("\n ") + time + QStringLiteral(" :") + path + QStringLiteral("  : Created\n"));
    const auto attributes = getFileAttributes(path);
    // The file is already gone again: the log keeps its entry, but neither the snapshot nor the
    // queue learns of it.
    if (!attributes)
        return;
    snapShot[path] = *attributes;
    pushToeventHashMap(path, time + QStringLiteral(":Created"));
}

// Only logs: the path is neither on disk nor in the snapshot, so there is no state to change and
// nothing is queued.
void FSWatcherManager::fileEventIsInvalid(const QString& path)
{
    const QString time = FSEventsLog::timeText();
    CORVANE_STRESS_LOG(QStringLiteral("Invalid %1 %2").arg(time, path), LogLevel::Debug, kClassifyTag);
    writeLogsIntoTxtFile(QStringLiteral("\nEL.RC: ") + time + QStringLiteral(" :") + path +
                         QStringLiteral(" : Invalid\n"));
}

void FSWatcherManager::pushToeventHashMap(const QString& path, const QString& item)
{
    const std::lock_guard lock(eventHashMapLock);
    // operator[] starts a queue at a path's first event. The key is lower-cased just as in
    // popFromeventHashMap(); the two must stay alike or lookups would miss.
    eventHashMap[path.toLower()].list.append(item);
}

// Returns the newest item and leaves it in the queue, so repeated calls give the same answer until
// another is pushed: after Created and then Modified, it is the Modified item. An unknown path
// gives an empty string.
QString FSWatcherManager::popFromeventHashMap(const QString& path) const
{
    CORVANE_LOG(QStringLiteral("Begin popFromeventHashMap"), LogLevel::Debug, kStartTag);
    const std::lock_guard lock(eventHashMapLock);
    const auto queue = eventHashMap.constFind(path.toLower());
    if (queue == eventHashMap.cend()) {
        CORVANE_LOG(QStringLiteral("End popFromeventHashMap"), LogLevel::Debug, kStartTag);
        return {};
    }
    CORVANE_LOG(QStringLiteral("Key exists -") + path, LogLevel::Debug, kStartTag);
    CORVANE_LOG(QStringLiteral("Dumping eventQueue - {*** ") + eventMapText(eventHashMap) + QStringLiteral(" ***}"),
                LogLevel::Debug, kStartTag);
    return queue->list.isEmpty() ? QString() : queue->list.last();
}

// Every failed entry is logged, but the user hears of a log that cannot be
// appended to only once for each state of the file: a full disk must not
// bring up one alert for each file event.
void FSWatcherManager::writeLogsIntoTxtFile(const QString& entry)
{
    const auto failure = FSEventsLog::write(entry);
    if (!failure)
        return;
    // A log that could not be created, for instance because its folder is missing, is only noted
    // and brings up no alert.
    if (!failure->appending) {
        CORVANE_STRESS_LOG(QStringLiteral("Log writing failed : ") + entry, LogLevel::Debug, kStartTag);
        return;
    }
    CORVANE_STRESS_LOG(QStringLiteral("Can't open fileHandle ") + failure->error, LogLevel::Debug, kStartTag);
    if (OncePerFileState::first(FSEventsLog::getLogsFilePath()))
        CorvaneAlert::showAlert(failure->error, {Constants::OKButtonCaption()}, AlertStyle::Critical,
                                Constants::CorvaneTitle(), AlertAction::FirstButton);
}
