#pragma once

#include <QList>
#include <QString>

#include <optional>

// Where the paths of the removal table lie on this system. The table names
// them as the product does everywhere (macOS layout); every one is mapped here,
// in one place:
//
// - a path under "/Library/" or "/Applications/" lies under the system root;
// - a program of the applications folder ("/Applications/Corvane/<title>.app")
//   is its installed executable, <system root>/opt/corvane/bin/<executable>;
//   the applications folder itself stands for that folder under the system
//   root and for the suite's own folder <system root>/opt/corvane;
// - a launch agent ("/Library/LaunchAgents/<label>.plist") is the user's
//   systemd unit <label>.service with its link in graphical-session.target's
//   wants folder, and the user's autostart entry <label>.desktop;
// - a user-level entry stands for what the suite's programs write for it in
//   the user's home, and for nothing the suite did not write: the logs folder
//   ("/Logs/Corvane Vell") is ~/Library/Logs/Corvane, where every program logs
//   (the bare log names lie in it); the support folder ("/Application
//   Support/Corvane Vell") is ~/Library/Application Support/Corvane, with the
//   user's configuration copy, the store, the caches and the add-in files; a
//   preferences list ("/Preferences/com.corvane.<suite>.plist") is the file of
//   that user-defaults suite and its lock file. The agent's saved state, its
//   temporary folder ~/.Temp, holds no file of the suite's: the folder is one
//   of those the programs make (below), and what is in it is the user's. The
//   names of other products (Electron's), of the web views' data and of the
//   other saved window states stand for nothing either: the suite writes no
//   such files here.
//
// Every mapped path says whose it is: the system's, worked on as root beneath
// the system root, or the user's, worked on as that user beneath the home.
class UninstallPaths {
public:
    UninstallPaths() = delete;

    struct Roots {
        // Absolute, "/" for the real system.
        QString systemRoot;
        // The home folder of the user the removal is for.
        QString home;
    };

    enum class Owner { system, user };

    struct Place {
        Owner owner = Owner::system;
        // Relative to the system root or to the home, without a leading "/".
        QString relative;

        bool operator==(const Place&) const = default;
    };

    // Whether a table path is an absolute path of the local domain or an
    // entry relative to the user's library folder (the user-level list).
    enum class Level { root, user };

    // The places a table path stands for; none when it names nothing on this system.
    static QList<Place> map(const QString& tablePath, Level level);

    // The absolute path of a place.
    static QString absolute(const Place& place, const Roots& roots);

    // The installed executable of the program that a task's command line
    // names in single quotes ("killall 'Corvane Watcher'"); none for a command
    // that names no program of the suite.
    static std::optional<Place> programOfCommand(const QString& commandLine);
    // The installed executable of the application that a quit task's command
    // line names in double quotes ('quit app "corvane agent"'), its letter
    // case ignored as the quit command ignores it; none for any other text.
    static std::optional<Place> applicationToQuit(const QString& commandLine);

    // The user's systemd unit that a launch agent's property list
    // ("/Library/LaunchAgents/<label>.plist") stands for: "<label>.service"
    // and its file; none for any other path.
    struct Unit {
        QString name;
        Place file;
    };
    static std::optional<Unit> launchAgentUnit(const QString& tablePath);

    // The user-defaults suites of the suite in the user's preferences folder,
    // by the name patterns of their files and lock files: those no table path names too.
    struct Pattern {
        Place folder;
        QStringList names;
    };
    static Pattern userDefaultsSuites();

    // Why a task of the table does nothing on this system, which has no
    // counterpart of what it removes; none for a task that acts here.
    static std::optional<QString> skipReason(long long taskNumber);
    // The line the uninstaller shows for a task: the table's text, or for a
    // skipped task its first line and why it was skipped.
    static QString shownLine(long long taskNumber, const QString& description);

    // Places of the suite's own files that no table path names.
    static Place installedUninstaller();
    static Place installedHelper();
    static Place helperPolkitAction();
    // The helper's own log, kept by root under the system root.
    static Place helperLog();
    // Where the helper keeps one private backup folder per run.
    static Place backupParent();
    // What the install registered for the user, and the folders it made for
    // that: one absolute path a line.
    static Place registeredFilesRecord();
    static Place registeredFoldersRecord();
    // The folders the programs make in a home that lacks them (the macOS
    // layout, and the agent's temporary folder): they go with the suite once
    // nothing else is in them. A user's own folder of the same name, empty,
    // cannot be told from the suite's, and loses nothing by going with it.
    static QList<Place> userFoldersOfTheLayout();
};
