#include "PrivilegedTaskRunnerHelper.h"

#include "HelperLog.h"
#include "RemoteProcessProtocol.h"
#include "ProcessHelper.h"
#include "ProgramProcesses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using Outcome = NoFollowFiles::Outcome;
using Level = UninstallPaths::Level;
using Keys = UninstallerConstants::Keys;

const QString kUnknownOperation = QStringLiteral("unknown operation");
const QString kHomeUnknown = QStringLiteral("The user's home is not known");
// The node that the agent starts the local servers with, under the system root.
const UninstallPaths::Place kNode{UninstallPaths::Owner::system, QStringLiteral("usr/local/bin/node")};
const QString kScriptFolder = QStringLiteral("/Library/Application Support/Corvane/Script/");
const QString kForever = QStringLiteral("node_modules/forever/bin/forever");
const QStringList kLocalServers{QStringLiteral("CorvaneMainServer"), QStringLiteral("CorvaneUserServer")};
constexpr qsizetype kRecordLimit = 1 << 20;
constexpr std::chrono::seconds kProgramEndWait(10);
constexpr std::chrono::minutes kOtherHelperWait(5);


QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

PrivilegedTaskRunnerHelper::PrivilegedTaskRunnerHelper(const QString& systemRoot, uid_t peerUid, HelperLog& log)
    : m_systemRoot(systemRoot),
      m_peerUid(peerUid),
      m_log(log),
      m_root(NoFollowFiles::openBase(QFile::encodeName(systemRoot))),
      m_account(UserAccount::forUid(peerUid)),
      m_backup(systemRoot, peerUid, log)
{
}

QString PrivilegedTaskRunnerHelper::getVersion() const { return RemoteProcessProtocol::helperVersion(); }

qint64 PrivilegedTaskRunnerHelper::getTotalNumberOfTasks() const { return UninstallerConstants::TaskList().size(); }

qint64 PrivilegedTaskRunnerHelper::getTotalNumberOfTasksFromStack() const { return m_EventStack.count(); }

PrivilegedTaskRunnerHelper::TaskReply PrivilegedTaskRunnerHelper::runTaskNumber(qint64 number, bool rollBack)
{
    m_backup.prepare();
    const UninstallerConstants::TaskRecord record = UninstallerConstants::task(number).value_or(UninstallerConstants::TaskRecord());
    const std::optional<Operation> operation = fromRawValue<Operation>(record.value(rawValue(Keys::operation)));
    const QString path = record.value(rawValue(Keys::path));
    QString description = record.value(rawValue(Keys::description), QStringLiteral("description not found"));
    Result result;
    if (!operation || *operation == Operation::unload) {
        result = {false, kUnknownOperation};
        description = kUnknownOperation;
    } else if (const std::optional<QString> reason = UninstallPaths::skipReason(number)) {
        // It counts as run, for the removal to be complete.
        if (!rollBack)
            m_backup.beginTask(int(number));
        result = {true, "Skipped: " + *reason};
    } else if (rollBack) {
        result = rollBackTask(int(number), *operation, path);
    } else {
        m_backup.beginTask(int(number));
        result = runForwards(*operation, path);
    }
    m_log.write("Task number " + QString::number(number) + (rollBack ? " rolled back: " : " ran: ") + flag(result.status) +
                ", " + result.message);
    m_EventStack.push(number);
    return {result.status, description, result.message};
}

PrivilegedTaskRunnerHelper::LibraryPath PrivilegedTaskRunnerHelper::setUserLibraryPath(const QString& libraryPath)
{
    if (!m_account) {
        m_log.write("setUserLibraryPath " + libraryPath + " refused: uid " + QString::number(m_peerUid) +
                    " has no home in the user database");
        return LibraryPath::refused;
    }
    const QString expected = QDir::cleanPath(m_account->home + QStringLiteral("/Library"));
    if (QDir::cleanPath(libraryPath) != expected || !m_backup.setUser(*m_account)) {
        m_log.write("setUserLibraryPath " + libraryPath + " refused: the user's library is " + expected);
        return LibraryPath::refused;
    }
    // A run of this user's that was cut short becomes this one: its tasks count
    // as run, so the uninstaller can put back what it moved, or complete it.
    const std::optional<QList<int>> adopted = m_backup.adoptUnfinishedRun(otherHelperWait());
    if (!adopted) {
        m_backup.forgetUser();
        m_log.write("setUserLibraryPath " + libraryPath + " refused: another helper still works on this user's files");
        return LibraryPath::busy;
    }
    m_userLibraryPath = expected;
    m_log.write("setUserLibraryPath " + expected);
    for (const int number : *adopted)
        m_EventStack.push(number);
    return LibraryPath::set;
}

std::chrono::milliseconds PrivilegedTaskRunnerHelper::otherHelperWait() const { return kOtherHelperWait; }

QString PrivilegedTaskRunnerHelper::getLogsFilePath() const { return m_log.path(); }

bool PrivilegedTaskRunnerHelper::DeleteApplicationCorvaneFolderIfDiskAppsAreNotPresent()
{
    m_log.write(QStringLiteral("***Begin DeleteApplicationCorvaneFolderIfDiskAppsAreNotPresent"));
    // The deletion is final: only a removal that completed may end with it.
    if (!m_backup.completed(int(getTotalNumberOfTasks()))) {
        m_log.write(QStringLiteral("The removal did not complete: the applications folder stays"));
        m_log.write(QStringLiteral("***End DeleteApplicationCorvaneFolderIfDiskAppsAreNotPresent"));
        return false;
    }
    bool diskAppPresent = false;
    for (const QString& app : UninstallerConstants::syncDiskApps()) {
        m_log.write("Checking Corvane Disk app [" + app + "] exists or not");
        for (const Place& place : UninstallPaths::map(app, Level::root)) {
            if (exists(place)) {
                m_log.write("[" + app + "] exists");
                diskAppPresent = true;
            }
        }
    }
    m_log.write(QStringLiteral("Verifying Corvane Disk app exists or not"));
    QString target = UninstallerConstants::ApplicationCorvaneFolder;
    if (diskAppPresent) {
        m_log.write(QStringLiteral("Corvane Disk app exists"));
        m_log.write(QStringLiteral("Delete uninstaller app"));
        target = UninstallerConstants::unInstallerApp;
    } else {
        m_log.write(QStringLiteral("Corvane Disk app doesnt exists"));
        m_log.write(QStringLiteral("Delete Application Corvane folder"));
    }
    Result result{true, Outcome::missing().message};
    for (const Place& place : UninstallPaths::map(target, Level::root)) {
        const Result deleted = Delete(place);
        if (!deleted.status || result.status)
            result = deleted;
    }
    m_applicationsDeleted = result.status;
    m_log.write("Result - (" + flag(result.status) + ", " + result.message + ")");
    m_log.write(QStringLiteral("***End DeleteApplicationCorvaneFolderIfDiskAppsAreNotPresent"));
    return result.status;
}

void PrivilegedTaskRunnerHelper::CleanupAndterminate()
{
    m_log.write(QStringLiteral("Begin CleanupAndterminate"));
    const bool removesItself = m_backup.completed(int(getTotalNumberOfTasks())) && m_applicationsDeleted;
    // The user's files in the backup go first: a kill while they go leaves
    // the helper's polkit action beside them, for an uninstall to find both.
    finishRun();
    // The helper goes with its uninstaller: after a rollback, or a removal that
    // kept the applications folder, the uninstaller is there and needs it.
    if (removesItself) {
        if (!exists(UninstallPaths::installedHelper()))
            m_log.write(QStringLiteral("com.corvane.UninstallerHelper not found"));
        for (const Place& place : {UninstallPaths::installedHelper(), UninstallPaths::helperPolkitAction()}) {
            const Outcome removed = NoFollowFiles::remove(m_root.get(), QFile::encodeName(place.relative));
            if (removed.result == Outcome::Result::failed)
                m_log.write(removed.message);
        }
    } else {
        m_log.write(QStringLiteral("The uninstaller stays: so does the installed helper"));
    }
    m_log.write(QStringLiteral("End CleanupAndterminate"));
}

bool PrivilegedTaskRunnerHelper::setSessionState(const QJsonObject& state)
{
    return m_backup.prepare() && m_backup.keepSessionState(state);
}

QJsonObject PrivilegedTaskRunnerHelper::getSessionState() const { return m_backup.sessionState(); }

void PrivilegedTaskRunnerHelper::connectionEnded()
{
    m_log.write(QStringLiteral("The uninstaller ended the conversation"));
    finishRun();
}

void PrivilegedTaskRunnerHelper::finishRun()
{
    if (!m_backup.end(int(getTotalNumberOfTasks())))
        return;
    runEnded();
    m_backup.removeEndedFolder();
}

PrivilegedTaskRunnerHelper::Result PrivilegedTaskRunnerHelper::runForwards(Operation operation, const QString& path)
{
    switch (operation) {
    case Operation::remove: return moveFilesToTempLocation(getAdobePath(path));
    case Operation::quit: return quitAction(path, false);
    case Operation::stop: return stopAction(path);
    // No task of the table uses it, and this system keeps no login items.
    case Operation::removeFromLoginItem: return {true, Outcome::done().message};
    case Operation::kill: return KillApp(path);
    case Operation::removeAll: return removeFilesFromFolder(path);
    // This system has no Dock to keep a list of.
    case Operation::removeFromDock: return {true, Outcome::missing().message};
    case Operation::unload: break;
    }
    return {false, kUnknownOperation};
}

PrivilegedTaskRunnerHelper::Result PrivilegedTaskRunnerHelper::rollBackTask(int number, Operation operation,
                                                                            const QString& path)
{
    const RunBackup::Rollback rolledBack = m_backup.rollBack(number, [this] { return goesOn(); });
    // A task that did not run here has nothing of this run to put back; an
    // older backup must never land on what is in its place now.
    if (!rolledBack.ran) {
        m_log.write("Task number " + QString::number(number) + " did not run: nothing to roll back");
        return {true, QStringLiteral("Nothing to roll back")};
    }
    switch (operation) {
    case Operation::remove:
    case Operation::removeAll:
    case Operation::removeFromDock:
        return {rolledBack.outcome.isDone(), rolledBack.outcome.message};
    case Operation::quit: return quitAction(path, true);
    case Operation::stop: return stopAction(path);
    case Operation::removeFromLoginItem: return {false, QString()};
    case Operation::kill:
        m_log.write("KillApp rollback true " + path);
        return {true, Outcome::done().message};
    case Operation::unload: break;
    }
    return {false, kUnknownOperation};
}

// This system has no scripting of applications to ask for the reader's name:
// the extension is looked for where the table names it.
QString PrivilegedTaskRunnerHelper::getAdobePath(const QString& path)
{
    if (!path.toLower().contains(QStringLiteral("adobe")))
        return path;
    m_log.write("getAdobePath " + UninstallerConstants::adobeJSExtPath);
    return UninstallerConstants::adobeJSExtPath;
}

PrivilegedTaskRunnerHelper::Result PrivilegedTaskRunnerHelper::moveFilesToTempLocation(const QString& path)
{
    m_log.write(QStringLiteral("moveFilesToTempLocation"));
    m_log.write("moveFilesToTempLocation filePath " + path);
    return moveAll(UninstallPaths::map(path, Level::root), QStringLiteral("moveFilesToTempLocation"));
}

PrivilegedTaskRunnerHelper::Result PrivilegedTaskRunnerHelper::removeFilesFromFolder(const QString& path)
{
    using Folders = UninstallerConstants::FoldersToBeRemove;
    m_log.write(QStringLiteral("removeFilesFromFolder"));
    const std::optional<Folders> name = fromRawValue<Folders>(path);
    QList<Place> places;
    if (name == Folders::FilesInScriptFolder || name == Folders::FilesInCorvaneFolder ||
        name == Folders::workflowFilesAtRootLevel) {
        m_log.write("removeFilesFromFolder " + path);
        const QStringList& list = *name == Folders::FilesInScriptFolder      ? UninstallerConstants::FilesInScriptFolder()
                                  : *name == Folders::FilesInCorvaneFolder ? UninstallerConstants::FilesInCorvaneFolder()
                                                                           : UninstallerConstants::workflowFilesAtRootLevel();
        for (const QString& entry : list)
            places += UninstallPaths::map(entry, Level::root);
    } else if (name == Folders::workflowFilesAtUserLevel) {
        m_log.write("removeFilesFromFolder " + path);
        if (!m_backup.knowsUser())
            return {false, kHomeUnknown};
        places = getFullPathsByAppendingUserLibraryPath(UninstallerConstants::workflowFilesAtUserLevel());
        for (const Place& suite : m_backup.matching(UninstallPaths::userDefaultsSuites())) {
            if (!places.contains(suite))
                places.append(suite);
        }
        const QList<Place> files = recordedPlaces(UninstallPaths::registeredFilesRecord());
        QList<Place> folders = recordedPlaces(UninstallPaths::registeredFoldersRecord());
        places += files + QList<Place>{UninstallPaths::registeredFoldersRecord(), UninstallPaths::registeredFilesRecord()};
        const Result result = moveAll(places, QStringLiteral("removeFilesFromFolder"));
        if (!goesOn())
            return result;
        // Deepest first: a folder is empty only once what it held went.
        std::ranges::sort(folders, std::greater<>(), &Place::relative);
        moveEmptyFolders(folders + UninstallPaths::userFoldersOfTheLayout());
        return result;
    } else {
        m_log.write(QStringLiteral("removeFilesFromFolder empty case"));
        return {false, QString()};
    }
    return moveAll(places, QStringLiteral("removeFilesFromFolder"));
}

QList<PrivilegedTaskRunnerHelper::Place>
PrivilegedTaskRunnerHelper::getFullPathsByAppendingUserLibraryPath(const QStringList& list)
{
    QList<Place> places;
    for (const QString& entry : list) {
        for (const Place& place : UninstallPaths::map(entry, Level::user)) {
            m_log.write("getFullPathsByAppendingUserLibraryPath " + m_userLibraryPath + "+" + entry + " = " +
                        m_backup.absolute(place));
            places.append(place);
        }
    }
    return places;
}

// What the install registered for the user (desktop entries, the MIME
// package, units, autostart entries) goes with the user's files, so no
// handler is left pointing at a removed program, and so do the folders it made
// for them once they are empty. Only entries in the user's home are taken: the
// record is the user's to write.
QList<PrivilegedTaskRunnerHelper::Place> PrivilegedTaskRunnerHelper::recordedPlaces(const Place& record)
{
    // A run cut short after the support folder went keeps the record in the backup.
    const std::optional<QByteArray> content = m_backup.readUserFile(record, kRecordLimit);
    QList<Place> places;
    const QString homePrefix = QDir::cleanPath(m_account->home) + QLatin1Char('/');
    for (const QByteArray& line : content.value_or(QByteArray()).split('\n')) {
        const QString path = QDir::cleanPath(QFile::decodeName(line));
        if (line.isEmpty())
            continue;
        if (!path.startsWith(homePrefix)) {
            m_log.write("Not removing " + path + ": it is not in the user's home");
            continue;
        }
        const Place place{UninstallPaths::Owner::user, path.mid(homePrefix.size())};
        if (place != record && !places.contains(place))
            places.append(place);
    }
    return places;
}

// A folder that is not empty holds something that is not the suite's: it stays.
void PrivilegedTaskRunnerHelper::moveEmptyFolders(const QList<Place>& folders)
{
    for (const Place& folder : folders) {
        const Outcome moved = m_backup.moveAwayIfEmpty(folder);
        if (moved.result == Outcome::Result::failed)
            m_log.write("Cannot move the empty folder " + m_backup.absolute(folder) + ": " + moved.message);
        if (moved.isDone() && !goesOn())
            return;
    }
}

PrivilegedTaskRunnerHelper::Result PrivilegedTaskRunnerHelper::quitAction(const QString& path, bool rollBack)
{
    m_log.write("quitAction " + flag(rollBack) + " " + path + ": the uninstaller quits and starts the user's programs as the user");
    return {true, Outcome::done().message};
}

PrivilegedTaskRunnerHelper::Result PrivilegedTaskRunnerHelper::stopAction(const QString& path)
{
    if (!path.isEmpty())
        return {false, Outcome::missing().message};
    stopServers();
    return {true, QStringLiteral("path is empty")};
}

// The local servers are no part of this suite: they are stopped only where
// they are installed, and as the user who ran them.
void PrivilegedTaskRunnerHelper::stopServers()
{
    m_log.write(QStringLiteral("Begin stopServers"));
    const Place stopper = UninstallPaths::map(kScriptFolder + kForever, Level::root).value(0);
    for (const QString& server : kLocalServers) {
        m_log.write("Stopping " + server);
        const Place script = UninstallPaths::map(kScriptFolder + server + ".js", Level::root).value(0);
        const QString node = m_backup.absolute(kNode);
        if (!exists(stopper) || !QFileInfo(node).isExecutable() || !m_account)
            m_log.write(server + " is not installed");
        else if (shell(node, {m_backup.absolute(stopper), QStringLiteral("stop"), m_backup.absolute(script)}))
            m_log.write("**Successfully stopped " + server);
    }
    m_log.write(QStringLiteral("End stopServers"));
}

bool PrivilegedTaskRunnerHelper::shell(const QString& path, const QStringList& commandargs)
{
    ProcessHelper command({{path, commandargs}});
    if (m_account)
        command.setUser(*m_account);
    const ProcessHelper::Result result = command.execute();
    m_log.write("shell " + path + " exited with " + QString::number(result.exitStatus) + ": " + result.output);
    return result.exitStatus == 0;
}

PrivilegedTaskRunnerHelper::Result PrivilegedTaskRunnerHelper::KillApp(const QString& path)
{
    m_log.write("KillApp " + path);
    m_log.write("KillApp rollback false " + path);
    const std::optional<Place> program = UninstallPaths::programOfCommand(path);
    if (!program)
        return {false, Outcome::missing().message};
    const QString executable = m_backup.absolute(*program);
    const ProgramProcesses::Ending ending = ProgramProcesses::terminate(executable, m_peerUid, kProgramEndWait);
    m_log.write("KillApp ended " + QString::number(ending.found - ending.remaining) + " of " +
                QString::number(ending.found) + " processes of uid " + QString::number(m_peerUid) + " running " + executable);
    if (ending.remaining > 0)
        return {false, QString::number(ending.remaining) + " processes did not end"};
    return {true, ending.found == 0 ? QStringLiteral("No process to end") : Outcome::done().message};
}

PrivilegedTaskRunnerHelper::Result PrivilegedTaskRunnerHelper::Delete(const Place& place)
{
    if (!exists(place)) {
        m_log.write(QStringLiteral("FILE NOT AVAILABLE"));
        return {true, Outcome::missing().message};
    }
    m_log.write(QStringLiteral("FILE AVAILABLE"));
    const Outcome removed = NoFollowFiles::remove(m_root.get(), QFile::encodeName(place.relative));
    return {removed.isDone(), removed.message};
}

NoFollowFiles::Outcome PrivilegedTaskRunnerHelper::moveAway(const Place& place) { return m_backup.moveAway(place); }

bool PrivilegedTaskRunnerHelper::goesOn()
{
    if (!m_peerStillServes || m_peerStillServes())
        return true;
    m_log.write(QStringLiteral("The uninstaller has gone: the task stops after the entry under way"));
    return false;
}

bool PrivilegedTaskRunnerHelper::exists(const Place& place) const
{
    return m_root && NoFollowFiles::status(m_root.get(), QFile::encodeName(place.relative)).has_value();
}

// Every entry is tried whatever the earlier ones gave. An entry that is not
// there counts as removed; the task fails when an entry that is there could
// not be moved away, and says the last such reason.
PrivilegedTaskRunnerHelper::Result PrivilegedTaskRunnerHelper::moveAll(const QList<Place>& places, const QString& caller)
{
    Result result{true, Outcome::missing().message};
    for (const Place& place : places) {
        m_log.write(caller + " filePath " + m_backup.absolute(place));
        m_log.write(caller + " rollback false tempPath " + m_backup.path());
        const Outcome moved = moveAway(place);
        if (moved.result == Outcome::Result::failed)
            result = {false, moved.message};
        else if (moved.isDone() && result.status)
            result = {true, moved.message};
        // What is left of the task stays in place, for the next run to complete or put back.
        if (!goesOn())
            return {false, QStringLiteral("The uninstaller has gone")};
    }
    return result;
}
