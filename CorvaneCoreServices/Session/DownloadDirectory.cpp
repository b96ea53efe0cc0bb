/*
 * Settles which folder documents are checked out to, creates it where needed, and tells the user
 * when the system refuses access to it. An explicitly set folder, held in one string under a
 * mutex, wins; while that string is empty, the folder is worked out from the configuration at each
 * request. A request for the folder also applies the logging and deletion switches. The permission
 * check tries to list a folder and raises the alerts only on a refusal.
 */
#include "Session/Global.h"

#include "Foundation/AlertPresenter.h"
#include "Platform/Folders.h"
#include "Platform/OwnFiles.h"
#include "Platform/ProcessRunner.h"
#include "Platform/ScriptRunner.h"
#include "Session/ConfigurationFile.h"
#include "Session/SharedCredentialsPublisher.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <dirent.h>
#include <sys/stat.h>

namespace {

const QString kTag = QStringLiteral("CRE:GBL");
const QString kFileScheme = QStringLiteral("file://");

// Guards only the string below. It is not recursive, so the functions here release it before
// calling anything that may take it again.
std::mutex g_downloadDirectoryMutex;
QString g_downloadDirectory;

QString checkoutFolder(bool inHome)
{
    // With no known home the documents folder is used, since an empty home would put the folder at
    // the root as /Corvane.
    const QString home = Folders::home();
    return (inHome && !home.isEmpty() ? home : Folders::documents()) + QStringLiteral("/Corvane");
}

LogLevel configuredLogLevel(long long value)
{
    // Only 0 to 3 are levels; anything else keeps the quietest one.
    return fromRawValue<LogLevel>(value).value_or(LogLevel::Info);
}

void createLogFolder()
{
    const QString library = Folders::userLibrary();
    CORVANE_LOG(library, LogLevel::Debug, kTag);
    const QString logs = library + QStringLiteral("/Logs/Corvane");
    if (QFileInfo::exists(logs))
        return;
    if (!OwnFiles::makeFolder(logs))
        CORVANE_LOG(QStringLiteral("Failed to create Directory: cannot create %1").arg(logs), LogLevel::Error, kTag);
}

// The outcome of listing a folder: 0 when it could be listed, else the error number.
int listingError(const QString& folder)
{
    DIR* directory = ::opendir(QFile::encodeName(folder).constData());
    if (!directory)
        return errno;
    // readdir returns null both at the end of the folder and on an error, and only errno tells the
    // two apart, so it is cleared first. Reading to the end also catches a refusal that comes
    // after opendir succeeded.
    errno = 0;
    while (::readdir(directory) != nullptr) {
    }
    // Saved before closedir, which may change errno.
    const int error = errno;
    ::closedir(directory);
    return error;
}

AlertDescription privacyAlert(const QString& senderApp, const QString& text, const QStringList& buttons)
{
    AlertDescription alert;
    alert.style = AlertStyle::Informational;
    alert.messageText = senderApp;
    alert.informativeText = text;
    alert.buttons = buttons;
    return alert;
}

}  // namespace

QString Global::DownloadDirectory()
{
    const std::lock_guard lock(g_downloadDirectoryMutex);
    return g_downloadDirectory;
}

void Global::forgetDownloadDirectory()
{
    // Empty means that no folder was set, so the next getDownloadDirectory() goes back to the
    // configured one. The publisher is not told of this.
    const std::lock_guard lock(g_downloadDirectoryMutex);
    g_downloadDirectory.clear();
}

void Global::setDownloadDirectory(const QString& value)
{
    const QString stored = value.startsWith(kFileScheme) ? value.mid(kFileScheme.size()) : value;
    {
        // The lock ends with this block, before the publisher runs; a publisher that read the
        // folder back under it would deadlock.
        const std::lock_guard lock(g_downloadDirectoryMutex);
        g_downloadDirectory = stored;
    }
    if (const auto publisher = DownloadDirectoryPublisher::installed())
        publisher->NotifyDownDirectory(stored);
}

QString Global::getDownloadDirectory()
{
    // Every part of the session asks for the folder as it is made: one read of the configuration serves it all.
    const ConfigurationFile::CheckoutSwitches switches = ConfigurationFile::checkoutSwitches();
    // Applied before the choice of folder, so the switches take effect for an explicit folder as
    // well as for the configured one.
    setLoggingEnabled(switches.loggingEnabled);
    setLogLevel(configuredLogLevel(switches.logLevel));
    setPermanentlyDelete(switches.permanentlyDelete);

    if (const QString explicitFolder = DownloadDirectory(); !explicitFolder.isEmpty()) {
        // Callers get a path that ends in a slash: /tmp/x is stored as /tmp/x/. Going through the
        // setter publishes the new form too, and later calls find the slash in place.
        if (!explicitFolder.endsWith('/'))
            setDownloadDirectory(explicitFolder + '/');
        CORVANE_LOG(DownloadDirectory(), LogLevel::Debug, kTag);
        // The setter has already cut off one scheme, so this can only find one where the value was
        // given with two.
        if (const QString current = DownloadDirectory(); current.startsWith(kFileScheme))
            setDownloadDirectory(current.mid(kFileScheme.size()));
        const QString result = DownloadDirectory();
        CORVANE_LOG(result, LogLevel::Debug, kTag);
        return result;
    }

    // Intermediate folders too: a Linux home need not have a Documents folder.
    const QString folder = checkoutFolder(switches.checkoutInHome);
    OwnFiles::makeFolder(folder + '/' + BackupFolderName);
    createLogFolder();
    // The configured folder is not stored: DownloadDirectory() stays empty, and a changed checkout
    // setting can count at the next request.
    return folder + '/';
}

// Unlike getDownloadDirectory(), this creates nothing and gives the path without a trailing slash.
QString Global::defaultCheckoutFolder() { return checkoutFolder(getCheckoutDocumentsInHomeDirectory()); }

bool Global::checkPermission(const QString& sendingApp, const QString& path)
{
    // An empty path stands for the default checkout folder, which the alert then calls Documents.
    const QString folder = path.isEmpty() ? defaultCheckoutFolder() : path;
    const QString displayName = path.isEmpty() ? QStringLiteral("Documents") : getFolder(path);
    CORVANE_LOG(QStringLiteral("Get the contents of directory %1 to check the Files and Folders access permission ")
                    .arg(folder),
                LogLevel::Debug, kTag);
    const int error = listingError(folder);
    if (error == 0)
        return true;
    CORVANE_LOG(QStringLiteral("Error is %1 ").arg(QString::fromLocal8Bit(std::strerror(error))), LogLevel::Debug,
                kTag);
    // Only a refusal to read is a missing permission; a folder that does not exist yet passes.
    if (error != EACCES && error != EPERM)
        return true;
    CORVANE_LOG(QStringLiteral("Show Corvane Alert to user for getting access permission to %1 ").arg(displayName),
                LogLevel::Debug, kTag);
    // The alert's return value says nothing about access, so it is ignored. The answer is false
    // whatever the user clicks, and the action has to be tried again once access is granted.
    showCorvaneAlert(QString(), sendingApp, displayName);
    return false;
}

// Gives the short name for the alert text. With documents at /home/a/Documents, the path
// /home/a/Documents/Corvane gives Documents; a path that contains none of the three folders comes
// back whole.
QString Global::getFolder(const QString& path)
{
    for (const auto& [folder, name] : {std::pair{Folders::documents(), QStringLiteral("Documents")},
                                       std::pair{Folders::downloads(), QStringLiteral("Downloads")},
                                       std::pair{Folders::desktop(), QStringLiteral("Desktop")}}) {
        if (path.contains(folder))
            return name;
    }
    return path;
}

bool Global::showCorvaneAlert(const QString& message, const QString& senderApp, const QString& targetFolder)
{
    Q_UNUSED(message);
    // All values go in through one arg call, so a percent sign and digit inside an application's
    // name are not taken for a place marker.
    const QString firstText =
        QStringLiteral("To perform this action, '%1' requires permission to access the %2 folder.\n\n"
                       "Follow these steps and try again:\n\n"
                       "1. Click the 'Open System Preferences' button to access System Preferences > Security & "
                       "Privacy > Privacy tab \n"
                       "2. Find \"Files and Folders\" in the left navigation pane. \n"
                       "3. Check '%2' under %1.")
            .arg(senderApp, targetFolder);
    const AlertAnswer answer = AlertPresenter::presentOnMainThread(
        privacyAlert(senderApp, firstText, {QStringLiteral("Open SystemPreferences"), QStringLiteral("Cancel")}));
    // Only Cancel, the second button, leads on to the reminder with the manual steps.
    if (answer.response != AlertPresenter::SecondButtonResponse)
        return true;
    // Fills each %3 below, so that a line does not break at those places.
    const QChar noBreak(0x00A0);
    const QString secondText =
        QStringLiteral("Until you allow%3\"%1\"%3to access \"%2\" folder, you cannot perform the service action.\n\n"
                       "Follow these steps and try again:\n\n"
                       "1. Open%3System Preferences > Security & Privacy  > Privacy%3tab.\n"
                       "2. Find%3'Files and Folders'%3in the left navigation pane.\n"
                       "3. Check '%2'%3under %1.")
            .arg(senderApp, targetFolder, QString(noBreak));
    AlertPresenter::presentOnMainThread(privacyAlert(senderApp, secondText, {QStringLiteral("Close")}));
    return true;
}

// The alert comes from a separate helper program, not from this process. The result tells whether
// the helper is there to run; a failed start is logged and still gives true.
bool Global::showWatcherAlert()
{
    const QString tag = QStringLiteral("MENULET:SHOW:WATCHERALERT");
    CORVANE_LOG(QStringLiteral("Showing CorvaneWatcher Alert requesting access to Documents folder"), LogLevel::Info, tag);
    const QString helper = ScriptRunner::scriptPath(QStringLiteral("Tobrin.app"));
    const bool installed = QFileInfo(helper).isExecutable();
    if (installed && !ProcessRunner::startDetached(helper, {QStringLiteral("alert")}))
        CORVANE_LOG("Cannot start " + helper, LogLevel::Error, QStringLiteral("MENULET:START:ERROR"));
    CORVANE_LOG(QStringLiteral("End showCorvaneWatcherAlert"), LogLevel::Info, tag);
    return installed;
}

// The path comes back with a trailing slash whether or not the folder could be made. For a folder
// that already exists mkdir fails and changes nothing, so repeated calls are fine.
QString Global::createsubDirectory(const QString& subDirName)
{
    QString path = defaultCheckoutFolder() + "/" + subDirName;
    // Only the last folder is made: a missing checkout folder is not created here.
    ::mkdir(QFile::encodeName(path).constData(), OwnFiles::FolderMode);
    if (!path.endsWith('/'))
        path += '/';
    return path;
}
