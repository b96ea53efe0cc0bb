#include "UninstallerTraces.h"

#include "Platform/PrivateFolder.h"
#include "Platform/RunningPrograms.h"
#include "Platform/UrlChannel.h"
#include "Session/SignInLocks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace UninstallerTraces {

QString logFolderName() { return QStringLiteral("uninstall"); }

QStringList missingAboveThePrivateFolder()
{
    QStringList missing;
    for (QString above = QFileInfo(PrivateFolder::path()).path(); !QFileInfo::exists(above) && !QDir(above).isRoot();
         above = QFileInfo(above).path())
        missing << above;
    return missing;
}

void remove(const QString& bundleIdentifier, const QStringList& madeAbove)
{
    const QString folder = PrivateFolder::path();
    // Only a folder that is still the user's own is walked: never through a link.
    if (!PrivateFolder::isTrusted(folder))
        return;
    QDir(folder + '/' + logFolderName()).removeRecursively();
    const QString socket = UrlChannel::socketPath(bundleIdentifier);
    QFile::remove(socket);
    // The lock file stays for a program that still runs; a removed suite's
    // uninstaller has no channel left to hand on.
    QFile::remove(socket + QStringLiteral(".lock"));
    // The sign-in's lock files are the suite's, whose programs have ended.
    QFile::remove(folder + '/' + SignInLocks::tokenTurnFileName);
    for (const QString& lock : QDir(folder).entryList({'*' + SignInLocks::windowFileSuffix}, QDir::Files | QDir::Hidden))
        QFile::remove(folder + '/' + lock);
    // Other programs' entries and files are theirs: these folders go only when empty.
    QDir().rmdir(RunningPrograms::registryFolder());
    QDir().rmdir(folder);
    for (const QString& above : madeAbove)
        QDir().rmdir(above);
}

}  // namespace UninstallerTraces
