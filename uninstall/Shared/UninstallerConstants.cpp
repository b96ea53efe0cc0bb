/*
 * Supplies the data that drives the removal and performs none of it: nothing here touches the disk
 * or runs a command. A caller hands a number to task(), which checks it against TaskList() and
 * gives back a copy of that record; record() gives each one the same three text keys. What a
 * record's path means depends on its operation, and for removeAll it is the name of one of the
 * list functions, which the caller must turn into the list itself. The lists and the table are
 * built at their first use and stay unchanged after that.
 */
#include "UninstallerConstants.h"

namespace {

// The closing slash matters, because the lists and tasks append bare file names: with ".Mail.scpt"
// this gives "/Library/Application Support/Corvane/Script/.Mail.scpt". This string is built during
// static initialization, so the functions that use it must not be called from the static
// initializers of another source file, which may run first.
const QString kScriptFolder = QStringLiteral("/Library/Application Support/Corvane/Script/");
const QString kServicesFolder = QStringLiteral("/Library/Services/");

// Takes the operation as an enumerator but stores its text, since a record maps strings to
// strings. The text comes from the RawValueTable entries in the header, so an operation needs an
// entry there before a task can use it.
UninstallerConstants::TaskRecord record(UninstallerConstants::Operation operation, const QString& path,
                                        const QString& description)
{
    using Keys = UninstallerConstants::Keys;
    // All three keys are present even when a value is empty: the stop task has a "path" key with
    // an empty string. A reader must therefore test the value, not whether the key exists. QMap
    // sorts by key, so iterating gives description, operation, path, not the order written here.
    return {{rawValue(Keys::path), path}, {rawValue(Keys::operation), rawValue(operation)},
            {rawValue(Keys::description), description}};
}

}  // namespace

// The lists below spell this folder out again instead of building on the constant, so a change
// here has to be repeated in FilesInCorvaneFolder() and syncDiskApps().
const QString UninstallerConstants::ApplicationCorvaneFolder = QStringLiteral("/Applications/Corvane/");
// This log is not an entry of workflowFilesAtUserLevel(), so the removeAll task that names that
// list does not cover it.
const QString UninstallerConstants::logsPath = QStringLiteral("/Logs/Corvane/Corvane Uninstall XPC.log");
// The task about the Adobe Reader extension, number 12, does not carry this path: its path field
// holds an osascript command. Code that handles a remove record cannot assume that the field is a
// file name.
const QString UninstallerConstants::adobeJSExtPath = QStringLiteral(
    "/Applications/Adobe Acrobat Reader DC.app/Contents/Resources/JavaScripts/CorvaneAdobeReader.js");
// Not an entry of FilesInCorvaneFolder(), so task 9 does not name the uninstaller's own bundle.
const QString UninstallerConstants::unInstallerApp = QStringLiteral("/Applications/Corvane/Corvane Uninstall.app");

// Task 8 refers to this list by name. The entries are absolute and mix files with folders such as
// node_modules. The script folder stands after its contents and the product's top folder comes
// last, so the removal reaches it at the end and a restore in reverse order begins with it.
const QStringList& UninstallerConstants::FilesInScriptFolder()
{
    // A function-local static is built once, at the first call, and C++ makes that safe when
    // threads race for it. The reference returned stays valid until static objects are destroyed
    // at exit, so callers need no copy.
    static const QStringList list{
        kScriptFolder + QStringLiteral(".CloseDocument.scpt"),
        kScriptFolder + QStringLiteral(".DefaultMailClient.scpt"),
        kScriptFolder + QStringLiteral(".Corvane.Common.scpt"),
        kScriptFolder + QStringLiteral(".Install_Command_Line_Tools.sh"),
        kScriptFolder + QStringLiteral(".Mail.scpt"),
        kScriptFolder + QStringLiteral(".Outlook.scpt"),
        kScriptFolder + QStringLiteral("17870.cer"),
        kScriptFolder + QStringLiteral("17870.key"),
        kScriptFolder + QStringLiteral("Corvane Local Server.js"),
        kScriptFolder + QStringLiteral("corvane_user_server.js"),
        kScriptFolder + QStringLiteral("corvane_local_server.js"),
        kScriptFolder + QStringLiteral("Corvanebackup.tar.gz"),
        kScriptFolder + QStringLiteral("node_modules"),
        kScriptFolder + QStringLiteral("package-lock.json"),
        kScriptFolder + QStringLiteral("share_document_tmpl.html"),
        kScriptFolder + QStringLiteral(".mailtemplate.html"),
        QStringLiteral("/Library/Application Support/Corvane/Script"),
        QStringLiteral("/Library/Application Support/Corvane/Configuration"),
        QStringLiteral("/Library/Application Support/Corvane/Configuration/Script"),
        QStringLiteral("/Library/Application Support/Corvane"),
    };
    return list;
}

// Task 9 refers to this list by name. The last entry lies in the script folder, not under
// /Applications/Corvane/, so code that walks the list must not assume one common parent or strip a
// fixed prefix.
const QStringList& UninstallerConstants::FilesInCorvaneFolder()
{
    static const QStringList list{
        QStringLiteral("/Applications/Corvane/Corvane Vell.app"),
        QStringLiteral("/Applications/Corvane/Corvane Locator.app"),
        QStringLiteral("/Applications/Corvane/Corvane Agent.app"),
        QStringLiteral("/Applications/Corvane/Corvane Watcher.app"),
        QStringLiteral("/Applications/Corvane/Corvane Application Integration.app"),
        QStringLiteral("/Applications/Corvane/Corvane Agent Helper.app"),
        kScriptFolder + QStringLiteral("Tobrin.app"),
    };
    return list;
}

// FoldersToBeRemove has a name for this list, but no record in TaskList() gives it as a path.
// Adding a removeAll record with that name would turn these applications into things to remove.
const QStringList& UninstallerConstants::syncDiskApps()
{
    static const QStringList list{
        QStringLiteral("/Applications/Corvane/sync_disk.app"),
        QStringLiteral("/Applications/Corvane/corvanedisk.app"),
        QStringLiteral("/Applications/Corvane/corvane_disk.app"),
    };
    return list;
}

// The four log names without a leading separator are the agent's and the
// watcher's own logs; UninstallPaths places them in the product's log folder.
const QStringList& UninstallerConstants::workflowFilesAtUserLevel()
{
    // The leading slash is data, not style. If "com.corvane.UserAgent-info.log" were given one, it
    // would look like its neighbours and read as a path directly below the library folder instead
    // of a bare log name.
    static const QStringList list{
        QStringLiteral("/Logs/Corvane Vell"),
        QStringLiteral("com.corvane.UserActionWatcher-error.log"),
        QStringLiteral("com.corvane.UserActionWatcher-info.log"),
        QStringLiteral("com.corvane.UserAgent-error.log"),
        QStringLiteral("com.corvane.UserAgent-info.log"),
        QStringLiteral("/WebKit/com.corvane.vellagent"),
        QStringLiteral("/WebKit/com.corvane.vellmac2"),
        QStringLiteral("/Application Support/Corvane Vell"),
        QStringLiteral("/Preferences/com.electron.corvane-vell.helper.plist"),
        QStringLiteral("/Preferences/com.electron.corvane-vell.plist"),
        QStringLiteral("/Preferences/com.corvane.corvaneAgent.plist"),
        QStringLiteral("/Preferences/com.corvane.corvanevell.plist"),
        QStringLiteral("/Preferences/com.corvane.cvldlk.plist"),
        QStringLiteral("/Preferences/com.corvane.vellagent.plist"),
        QStringLiteral("/Preferences/com.corvane.servicemenuaction.plist"),
        QStringLiteral("/Saved Application State/com.electron.corvane-vell.savedState"),
        QStringLiteral("/Saved Application State/com.corvane.vellmac2.savedState"),
        QStringLiteral("/Saved Application State/com.Corvane.CorvaneUtilities.savedState"),
        QStringLiteral("/Saved Application State/com.corvane.vellagent.savedState"),
    };
    return list;
}

// Task 10 refers to this list by name. Unlike the user-level list, these entries are complete
// absolute paths.
const QStringList& UninstallerConstants::workflowFilesAtRootLevel()
{
    // Names must match the bundles on disk character for character. The four dots are an ellipsis
    // of three plus the dot of the extension. Some entries differ only in spaces, such as "Save As
    // New PDF....workflow" and "Save As New PDF... .workflow"; they are different files, so do not
    // trim them or merge them as duplicates.
    static const QStringList list{
        kServicesFolder + QStringLiteral("Open Document....workflow"),
        kServicesFolder + QStringLiteral("Open Workbook....workflow"),
        kServicesFolder + QStringLiteral("Open Presentation....workflow"),
        kServicesFolder + QStringLiteral("Open Keynote Presentation....workflow"),
        kServicesFolder + QStringLiteral("Open Pages Document....workflow"),
        kServicesFolder + QStringLiteral("Open Spreadsheet....workflow"),
        kServicesFolder + QStringLiteral("Open Document from Corvane Vell....workflow"),
        kServicesFolder + QStringLiteral("Insert Attachment from Corvane Vell...  .workflow"),
        kServicesFolder + QStringLiteral("Insert Attachment from Corvane Vell....workflow"),
        kServicesFolder + QStringLiteral("Save As New Document....workflow"),
        kServicesFolder + QStringLiteral("Save As New Workbook....workflow"),
        kServicesFolder + QStringLiteral("Save As New Presentation....workflow"),
        kServicesFolder + QStringLiteral("Save As New Pages Document....workflow"),
        kServicesFolder + QStringLiteral("Save As New Spreadsheet....workflow"),
        kServicesFolder + QStringLiteral("Save As New Keynote Presentation....workflow"),
        kServicesFolder + QStringLiteral("Save As New Version Document....workflow"),
        kServicesFolder + QStringLiteral("Save As New Version Workbook....workflow"),
        kServicesFolder + QStringLiteral("Save As New Version Presentation....workflow"),
        kServicesFolder + QStringLiteral("Save As New Version Pages Document....workflow"),
        kServicesFolder + QStringLiteral("Save As New Version Spreadsheet....workflow"),
        kServicesFolder + QStringLiteral("Save As New Version Keynote Presentation....workflow"),
        kServicesFolder + QStringLiteral("Save Document As New PDF....workflow"),
        kServicesFolder + QStringLiteral("Save Workbook As New PDF....workflow"),
        kServicesFolder + QStringLiteral("Save Presentation As New PDF....workflow"),
        kServicesFolder + QStringLiteral("Save Pages Document As New PDF....workflow"),
        kServicesFolder + QStringLiteral("Save Spreadsheet As New PDF....workflow"),
        kServicesFolder + QStringLiteral("Save Keynote Presentation As New PDF....workflow"),
        kServicesFolder + QStringLiteral("Save Document As New Version PDF....workflow"),
        kServicesFolder + QStringLiteral("Save Workbook As New Version PDF....workflow"),
        kServicesFolder + QStringLiteral("Save Presentation As New Version PDF....workflow"),
        kServicesFolder + QStringLiteral("Save Spreadsheet As New Version PDF....workflow"),
        kServicesFolder + QStringLiteral("Save Keynote Presentation As New Version PDF....workflow"),
        kServicesFolder + QStringLiteral("Save Pages Document As New Version PDF....workflow"),
        kServicesFolder + QStringLiteral("Save As New Version PDF....workflow"),
        kServicesFolder + QStringLiteral("Save As New PDF....workflow"),
        kServicesFolder + QStringLiteral("Save to Corvane Vell....workflow"),
        kServicesFolder + QStringLiteral("Upload to Corvane Vell....workflow"),
        kServicesFolder + QStringLiteral("Save and Sync Document.workflow"),
        kServicesFolder + QStringLiteral("Save and Sync Workbook.workflow"),
        kServicesFolder + QStringLiteral("Save and Sync Presentation.workflow"),
        kServicesFolder + QStringLiteral("Save and Sync Pages Document.workflow"),
        kServicesFolder + QStringLiteral("Save and Sync Spreadsheet.workflow"),
        kServicesFolder + QStringLiteral("Save and Sync Keynote Presentation.workflow"),
        kServicesFolder + QStringLiteral("Insert Footer.workflow"),
        kServicesFolder + QStringLiteral("Remove Footer.workflow"),
        kServicesFolder + QStringLiteral("Save Email Attachments to Corvane Vell....workflow"),
        kServicesFolder + QStringLiteral("Save Attachments to Corvane Vell....workflow"),
        kServicesFolder + QStringLiteral("Save Email Message to Corvane Vell....workflow"),
        kServicesFolder + QStringLiteral("Save Message to Corvane Vell....workflow"),
        kServicesFolder + QStringLiteral("Select and Save Attachments to Corvane Vell....workflow"),
        kServicesFolder + QStringLiteral("Select and Save Email Attachments to Corvane Vell....workflow"),
        kServicesFolder + QStringLiteral("Open PDF....workflow"),
        kServicesFolder + QStringLiteral("Save and Sync PDF.workflow"),
        kServicesFolder + QStringLiteral("Save As New PDF... .workflow"),
        kServicesFolder + QStringLiteral("Save As New Version PDF... .workflow"),
        kServicesFolder + QStringLiteral("Insert Hyperlink.workflow"),
        kServicesFolder + QStringLiteral("Insert Hyperlink .workflow"),
    };
    return list;
}

// The key is the task's number and starts at 0, one below the digit in the Task enumerator: Task13
// has the value 12 and means the Adobe Reader record. Task15 to Task20, values 14 to 19, have no
// record. Keep the numbers without gaps, so that the count of 14 and the last key 13 agree for a
// caller that counts tasks and then runs them by number.
const QMap<int, UninstallerConstants::TaskRecord>& UninstallerConstants::TaskList()
{
    using enum Operation;
    // The path field is read by operation: a command line for kill and quit, empty for stop, a
    // list name for removeAll and a fixed word for removeFromDock. The list names are plain
    // strings that must equal the FoldersToBeRemove texts, so renaming a list function does not
    // update them and the compiler will not notice. The programs are ended and the servers stopped
    // in tasks 0 to 3, before the first file goes in task 4.
    static const QMap<int, TaskRecord> tasks{
        {0, record(kill, QStringLiteral("killall 'Corvane Watcher'"), QStringLiteral("Quiting Corvane Watcher.app"))},
        {1, record(quit, QStringLiteral("osascript -e 'quit app \"corvane agent\"'"), QStringLiteral("Quiting Corvane agent"))},
        {2, record(quit, QStringLiteral("osascript -e 'quit app \"corvane vell\"'"), QStringLiteral("Quiting Corvane vell"))},
        {3, record(stop, QString(), QStringLiteral("stopping Corvane local servers"))},
        {4, record(remove, QStringLiteral("/Library/LaunchAgents/com.corvane.UserAgent.plist"),
                   QStringLiteral("Removing com.corvane.UserAgent.plist"))},
        {5, record(remove, QStringLiteral("/Library/LaunchAgents/com.corvane.UserActionWatcher.Monitor.plist"),
                   QStringLiteral("Removing com.corvane.UserActionWatcher.Monitor.plist"))},
        {6, record(remove, kScriptFolder + QStringLiteral(".start server.app "),
                   QStringLiteral("Start server exists. Removing the service..."))},
        {7, record(remove, kScriptFolder + QStringLiteral(".stop server.app "),
                   QStringLiteral("Stop server exists. Removing the service..."))},
        {8, record(removeAll, QStringLiteral("FilesInScriptFolder"), QStringLiteral("Removing files from Script Folder"))},
        {9, record(removeAll, QStringLiteral("FilesInCorvaneFolder"),
                   QStringLiteral("Removing Files from Application/Corvane folder"))},
        {10, record(removeAll, QStringLiteral("workflowFilesAtRootLevel"),
                    QStringLiteral("Removing workflow files from services menu\n"
                                   " - Insert vell attachment\n"
                                   " - Save as new document\n"
                                   " - Save as new version\n"
                                   " - Save as new pdf\n"
                                   " - Save as new version pdf\n"
                                   " - Save to corvane - preview.app integration\n"
                                   " - Save to corvane - finder window integration\n"
                                   " - Save & sync\n"
                                   " - Insert footer\n"
                                   " - Save attachments\n"
                                   " - Save e-mail message"))},
        {11, record(removeAll, QStringLiteral("workflowFilesAtUserLevel"),
                    QStringLiteral("Removing Corvane log files \n"
                                   "Removing Corvane log library \n"
                                   "Removing Corvane log library \n"
                                   "Removing Corvane Application Support Folder \n"
                                   "Removing Corvane plist files from Preferences \n"
                                   "Removing settings from preferences folder... \n"
                                   "Removing application state from the system"))},
        {12, record(remove, QStringLiteral("osascript -e  'tell me to get application id \"com.adobe.Reader\"'"),
                    QStringLiteral("Removing JavaScript Extension from Adobe Reader Application "))},
        {13, record(removeFromDock, QStringLiteral("Corvane_RecentApp_Dock_Remover"), QStringLiteral("Removing Corvane from Dock"))},
    };
    return tasks;
}

// Takes a long long, the underlying type of Task, although the table is keyed by int. An unknown
// number is an ordinary result, an empty optional, not an error.
std::optional<UninstallerConstants::TaskRecord> UninstallerConstants::task(long long number)
{
    // The range is checked before the number is narrowed to int. Without this, 4294967296 would
    // typically become 0 and return the kill record. As the table stands, -1 and 14 are turned
    // away and 0 to 13 pass. lastKey() requires a map that is not empty.
    if (number < 0 || number > TaskList().lastKey())
        return std::nullopt;
    // The cast loses nothing here, since the number lies between 0 and the last key. constFind()
    // tells a missing key from a present one, whereas value() would give an empty record for a gap
    // in the numbering.
    const auto found = TaskList().constFind(int(number));
    // Comparing with constEnd() is valid because both calls to TaskList() return the same static
    // map; if it returned a copy, the iterators would belong to different maps. The explicit
    // optional gives both branches a common type. The caller gets its own copy of the record,
    // cheap through Qt's implicit sharing, and changing it leaves the table alone.
    return found == TaskList().constEnd() ? std::nullopt : std::optional<TaskRecord>(*found);
}
