/*
 * Translates the macOS-style paths, command lines and task numbers of the removal table into
 * places, each an owner and a relative path. map() hands an entry to rootLevel() or userLevel(),
 * where the first rule that fits decides and an entry that fits none gives an empty list. system()
 * and user() build the places and keep the paths relative; absolute() later joins a place to the
 * caller's system root or home. Programs are looked up in SuitePrograms, by title for bundles and
 * commands and by bundle identifier for the helper.
 */
#include "UninstallPaths.h"

#include "Platform/SuitePrograms.h"
#include "Platform/UserDefaults.h"
#include "UninstallerConstants.h"

#include <QDir>

namespace {

const QString kApplicationsFolder = QStringLiteral("/Applications/Corvane/");
const QString kLaunchAgentsFolder = QStringLiteral("/Library/LaunchAgents/");
const QString kBundleSuffix = QStringLiteral(".app");
const QString kPreferencesFolder = QStringLiteral("/Preferences/");
const QString kPropertyListSuffix = QStringLiteral(".plist");
const QString kUserLibrary = QStringLiteral("Library");

// A string_view need not end in a null byte, so its size is passed along.
QString latin1(std::string_view text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }

QString withoutLeadingSlash(const QString& path)
{
    // Cleaning comes first to fold doubled slashes and drop a trailing one: "/opt//corvane/"
    // becomes "/opt/corvane" and then "opt/corvane".
    QString relative = QDir::cleanPath(path);
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    return relative;
}

UninstallPaths::Place system(const QString& absolute) { return {UninstallPaths::Owner::system, withoutLeadingSlash(absolute)}; }
UninstallPaths::Place user(const QString& relative) { return {UninstallPaths::Owner::user, withoutLeadingSlash(relative)}; }

UninstallPaths::Place program(const SuitePrograms::Program& program)
{
    return system(latin1(SuitePrograms::kProgramFolder) + QLatin1Char('/') + QLatin1String(program.executable));
}

// "/Applications/Corvane/Corvane Agent.app" is the agent's executable; a
// bundle of no program of the suite stays where the table puts it.
std::optional<UninstallPaths::Place> programBundle(const QString& path)
{
    if (!path.startsWith(kApplicationsFolder) || !path.endsWith(kBundleSuffix))
        return std::nullopt;
    const QString title = path.mid(kApplicationsFolder.size()).chopped(kBundleSuffix.size());
    // A slash left in the title means a path deeper in the folder, not a bundle directly in it;
    // rootLevel() then treats it as a plain system path.
    if (title.contains(QLatin1Char('/')))
        return std::nullopt;
    const SuitePrograms::Program* found = SuitePrograms::forTitle(title.toStdString());
    return found ? std::optional(program(*found)) : std::nullopt;
}

bool isLaunchAgent(const QString& path)
{
    // Takes only files directly in the folder, since the label cut from the path becomes a file
    // name in launchAgent().
    return path.startsWith(kLaunchAgentsFolder) && path.endsWith(kPropertyListSuffix) &&
        !path.mid(kLaunchAgentsFolder.size()).contains(QLatin1Char('/'));
}

QString launchAgentLabel(const QString& path)
{
    return path.mid(kLaunchAgentsFolder.size()).chopped(kPropertyListSuffix.size());
}

QString unitName(const QString& label) { return label + QStringLiteral(".service"); }

QList<UninstallPaths::Place> launchAgent(const QString& path)
{
    // The unit file has to stay first in the list, because launchAgentUnit() takes the first place
    // as the unit's file.
    const QString label = launchAgentLabel(path);
    const QString unit = unitName(label);
    return {user(".config/systemd/user/" + unit), user(".config/systemd/user/graphical-session.target.wants/" + unit),
            user(".config/autostart/" + label + ".desktop")};
}

QList<UninstallPaths::Place> rootLevel(const QString& path)
{
    if (path == UninstallerConstants::ApplicationCorvaneFolder)
        return {system(path), system(latin1(SuitePrograms::kSuiteFolder))};
    // The bundle and launch agent rules must run before the general prefix test below: it fits
    // their paths too and would give the macOS path instead of what is installed here.
    if (const auto executable = programBundle(path))
        return {*executable};
    if (isLaunchAgent(path))
        return launchAgent(path);
    if (path.startsWith(QStringLiteral("/Library/")) || path.startsWith(QStringLiteral("/Applications/")))
        return {system(path)};
    return {};
}

const QString kSuitePrefix = QStringLiteral("com.corvane.");
const QString kGroupPrefix = QStringLiteral("group.com.corvane.");
const QString kLockSuffix = QStringLiteral(".lock");

QString defaultsFile(const QString& suite) { return suite + QLatin1Char('.') + QLatin1String(UserDefaults::kFileExtension); }

// What the programs write for a user-level entry of the table.
QList<UninstallPaths::Place> userLevel(const QString& entry)
{
    if (entry == QLatin1String("/Logs/Corvane Vell"))
        return {user(kUserLibrary + QStringLiteral("/Logs/Corvane"))};
    if (entry == QLatin1String("/Application Support/Corvane Vell"))
        return {user(kUserLibrary + QStringLiteral("/Application Support/Corvane"))};
    // The name means something only once the entry is known to start with the preferences folder,
    // which the condition below tests first.
    const QString name = entry.mid(kPreferencesFolder.size());
    if (entry.startsWith(kPreferencesFolder) && name.startsWith(kSuitePrefix) && name.endsWith(kPropertyListSuffix)) {
        // "/Preferences/com.corvane.x.plist" gives the suite "com.corvane.x", whose file lies in
        // Library/Preferences with the user-defaults extension in place of ".plist"; the lock file
        // adds ".lock" to that whole name.
        const QString file = kUserLibrary + kPreferencesFolder + defaultsFile(name.chopped(kPropertyListSuffix.size()));
        return {user(file), user(file + kLockSuffix)};
    }
    return {};
}

}  // namespace

QList<UninstallPaths::Place> UninstallPaths::map(const QString& tablePath, Level level)
{
    if (tablePath.isEmpty())
        return {};
    return level == Level::user ? userLevel(tablePath) : rootLevel(tablePath);
}

QString UninstallPaths::absolute(const Place& place, const Roots& roots)
{
    const QString base = place.owner == Owner::system ? roots.systemRoot : roots.home;
    // A system root of "/" makes "//opt/corvane" here, which cleaning turns into "/opt/corvane".
    return QDir::cleanPath(base + QLatin1Char('/') + place.relative);
}

std::optional<UninstallPaths::Place> UninstallPaths::programOfCommand(const QString& commandLine)
{
    const qsizetype open = commandLine.indexOf(QLatin1Char('\''));
    // A missing opening quote is carried on as -1, so one test covers both quotes. In "killall
    // 'Corvane Watcher'" the quotes are at 8 and 24, and the 15 characters from 9 on are the
    // title.
    const qsizetype close = open < 0 ? -1 : commandLine.indexOf(QLatin1Char('\''), open + 1);
    if (close < 0)
        return std::nullopt;
    const SuitePrograms::Program* found = SuitePrograms::forTitle(commandLine.mid(open + 1, close - open - 1).toStdString());
    return found ? std::optional(program(*found)) : std::nullopt;
}

std::optional<UninstallPaths::Place> UninstallPaths::applicationToQuit(const QString& commandLine)
{
    const qsizetype open = commandLine.indexOf(QLatin1Char('"'));
    const qsizetype close = open < 0 ? -1 : commandLine.indexOf(QLatin1Char('"'), open + 1);
    if (close < 0)
        return std::nullopt;
    const QString name = commandLine.mid(open + 1, close - open - 1);
    for (const SuitePrograms::Program& candidate : SuitePrograms::kPrograms) {
        // Programs without a title are passed over, so that an empty pair of quotes matches none
        // of them.
        if (*candidate.title && name.compare(QLatin1String(candidate.title), Qt::CaseInsensitive) == 0)
            return program(candidate);
    }
    return std::nullopt;
}

std::optional<UninstallPaths::Unit> UninstallPaths::launchAgentUnit(const QString& tablePath)
{
    if (!isLaunchAgent(tablePath))
        return std::nullopt;
    return Unit{unitName(launchAgentLabel(tablePath)), launchAgent(tablePath).first()};
}

UninstallPaths::Pattern UninstallPaths::userDefaultsSuites()
{
    QStringList names;
    for (const QString& prefix : {kSuitePrefix, kGroupPrefix}) {
        // Each prefix gives two patterns, one for the files and one for their locks, so four in
        // all. The group suites are found only this way, as userLevel() takes names that begin
        // with "com.corvane.".
        names << defaultsFile(prefix + '*') << defaultsFile(prefix + '*') + kLockSuffix;
    }
    return {user(kUserLibrary + kPreferencesFolder), names};
}

std::optional<QString> UninstallPaths::skipReason(long long taskNumber)
{
    // These are the removal table's own task numbers, so a change of its numbering has to be made
    // here too, or other tasks would be reported as skipped.
    switch (taskNumber) {
    case 10: return QStringLiteral("this system has no services menu");
    case 12: return QStringLiteral("this system has no Adobe Reader extension");
    case 13: return QStringLiteral("this system has no Dock");
    default: return std::nullopt;
    }
}

QString UninstallPaths::shownLine(long long taskNumber, const QString& description)
{
    const std::optional<QString> reason = skipReason(taskNumber);
    // For task 13 a text "Clean the Dock\nmore" is shown as "Clean the Dock (skipped: this system
    // has no Dock)".
    return reason ? description.section(QLatin1Char('\n'), 0, 0).trimmed() + " (skipped: " + *reason + ")" : description;
}

UninstallPaths::Place UninstallPaths::installedUninstaller()
{
    // Relies on the constant naming a bundle directly in the applications folder whose title
    // SuitePrograms knows; a rename has to keep the two in step.
    return *programBundle(UninstallerConstants::unInstallerApp);
}

UninstallPaths::Place UninstallPaths::installedHelper()
{
    // Relies on SuitePrograms holding a program with this identifier.
    return program(*SuitePrograms::forBundleIdentifier("com.corvane.UninstallerHelper"));
}

UninstallPaths::Place UninstallPaths::helperPolkitAction()
{
    return system(QStringLiteral("/usr/share/polkit-1/actions/com.corvane.UninstallerHelper.policy"));
}

UninstallPaths::Place UninstallPaths::helperLog()
{
    // Keeps only the file name of the macOS log path and puts it in this system's log folder.
    return system("/var/log/corvane/" + UninstallerConstants::logsPath.section(QLatin1Char('/'), -1));
}

UninstallPaths::Place UninstallPaths::backupParent() { return system(QStringLiteral("/var/lib/corvane/uninstall")); }

UninstallPaths::Place UninstallPaths::registeredFilesRecord()
{
    // Both records lie in the support folder that userLevel() gives for "/Application
    // Support/Corvane Vell", so they have to be read before that folder is moved or deleted.
    return user(kUserLibrary + QStringLiteral("/Application Support/Corvane/registered-files.txt"));
}

UninstallPaths::Place UninstallPaths::registeredFoldersRecord()
{
    return user(kUserLibrary + QStringLiteral("/Application Support/Corvane/registered-folders.txt"));
}

QList<UninstallPaths::Place> UninstallPaths::userFoldersOfTheLayout()
{
    // ~/Library comes after the three folders inside it, because it can be empty only once they
    // are gone; a caller going through the list in order meets it last.
    return {user(QStringLiteral(".Temp")), user(kUserLibrary + QStringLiteral("/Logs")),
            user(kUserLibrary + QStringLiteral("/Preferences")),
            user(kUserLibrary + QStringLiteral("/Application Support")), user(kUserLibrary)};
}
