/*
 * Builds folder paths as plain text from two roots: the user's home, and a system root that the
 * environment can move. The other functions append fixed names to these, apart from downloads(),
 * which asks Qt first, and trash(), which prefers XDG_DATA_HOME. Nothing is created or checked for
 * existence here, so a returned path may name nothing yet.
 */
#include "Platform/Folders.h"

#include <QDir>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

namespace {

const QString kProductName = QStringLiteral("Corvane");

QString environmentPath(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    // An empty variable counts as unset. Cleaning drops a trailing slash, so "/home/a/" becomes
    // "/home/a" and names can be appended with a single "/".
    return value.isEmpty() ? QString() : QDir::cleanPath(value);
}

}  // namespace

QString Folders::home()
{
    const QString fromEnvironment = environmentPath("HOME");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    // Without HOME the password database decides, by the real user id; the root folder is the last
    // resort for a user with no entry there.
    if (const passwd* pw = ::getpwuid(::getuid()))
        return QDir::cleanPath(QString::fromLocal8Bit(pw->pw_dir));
    return QDir::rootPath();
}

QString Folders::systemRoot()
{
    const QString root = environmentPath("CORVANE_SYSTEM_ROOT");
    return root.isEmpty() ? QDir::rootPath() : root;
}

QString Folders::systemPath(const QString& absolutePath)
{
    const QString root = systemRoot();
    if (root == QDir::rootPath())
        return QDir::cleanPath(absolutePath);
    // With the root "/tmp/r", "/Library" first gives "/tmp/r//Library", which cleaning turns into
    // "/tmp/r/Library".
    return QDir::cleanPath(root + QLatin1Char('/') + absolutePath);
}

QString Folders::userLibrary() { return home() + "/Library"; }
QString Folders::userApplicationSupport() { return userLibrary() + "/Application Support"; }
QString Folders::userLogs() { return userLibrary() + "/Logs"; }
QString Folders::userPreferences() { return userLibrary() + "/Preferences"; }
QString Folders::documents() { return home() + "/Documents"; }
QString Folders::downloads()
{
    // Read afresh from the user's folders file, which may name it in the user's language.
    const QString named = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return named.isEmpty() ? home() + "/Downloads" : named;
}
QString Folders::desktop() { return home() + "/Desktop"; }

QString Folders::localLibrary() { return systemPath("/Library"); }
QString Folders::localApplicationSupport() { return localLibrary() + "/Application Support"; }
QString Folders::productSupport() { return localApplicationSupport() + '/' + kProductName; }
QString Folders::scriptFolder() { return productSupport() + "/Script"; }
QString Folders::productApplications() { return systemPath("/Applications/" + kProductName); }

QString Folders::trash()
{
    const QString dataHome = environmentPath("XDG_DATA_HOME");
    return (dataHome.isEmpty() ? home() + "/.local/share" : dataHome) + "/Trash";
}

QString Folders::trashFiles() { return trash() + "/files"; }
QString Folders::trashInfo() { return trash() + "/info"; }
