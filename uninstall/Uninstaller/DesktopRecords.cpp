/*
 * Cleans the user's desktop registrations after an uninstall by editing text lists and then
 * running the system's update tools. registeredEntries() reduces the install record to bare
 * desktop file names, which forget() expects as its input. forget() filters both
 * default-application lists through withoutEntries(), a pure function on the text, and then
 * refreshes the two databases. The steps don't depend on each other's success: one that fails
 * leaves the next to run.
 */
#include "DesktopRecords.h"

#include "Platform/AtomicFile.h"
#include "Platform/Folders.h"
#include "Platform/ProcessRunner.h"
#include "Session/Global.h"
#include "UninstallPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <chrono>

#include <sys/stat.h>

namespace {

const QString kTag = QStringLiteral("UI:TR");
constexpr std::chrono::seconds kToolDeadline(60);

QStringList defaultApplicationLists()
{
    // Associations can stand in the config folder or in the older place under the data folder, so
    // both lists are edited.
    return {QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/mimeapps.list",
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/applications/mimeapps.list"};
}

void forgetIn(const QString& list, const QStringList& entries)
{
    QFile file(list);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        CORVANE_LOG("Cannot read " + list + ": " + file.errorString(), LogLevel::Error, kTag);
        return;
    }
    const QByteArray before = file.readAll();
    const QByteArray after = DesktopRecords::withoutEntries(before, entries);
    if (after == before)
        return;
    struct stat status;
    // The new file gets the old one's permission bits, so a list with mode 0600 does not become
    // readable to others. The mask drops the file type: 0100600 gives 0600.
    const mode_t mode = ::stat(QFile::encodeName(list).constData(), &status) == 0 ? status.st_mode & 07777 : 0644;
    const QString error = AtomicFile::write(list, after, mode);
    if (error.isEmpty())
        CORVANE_LOG("Took the suite's entries out of " + list, LogLevel::Info, kTag);
    else
        CORVANE_LOG("Cannot rewrite " + list + ": " + error, LogLevel::Error, kTag);
}

void refresh(const QString& tool, const QString& folder, const QStringList& options)
{
    if (!QFileInfo(folder).isDir())
        return;
    const QString path = QStandardPaths::findExecutable(tool);
    if (path.isEmpty()) {
        CORVANE_LOG(tool + " is not installed: " + folder + " stays as it is", LogLevel::Error, kTag);
        return;
    }
    const ProcessResult result = ProcessRunner::run(path, options + QStringList{folder}, kToolDeadline);
    if (result.succeeded())
        CORVANE_LOG(tool + " brought " + folder + " up to date", LogLevel::Info, kTag);
    else
        CORVANE_LOG(tool + " could not bring " + folder + " up to date: " + QString::fromLocal8Bit(result.standardError),
                    LogLevel::Error, kTag);
}

}  // namespace

QStringList DesktopRecords::registeredEntries()
{
    const QString record = UninstallPaths::absolute(UninstallPaths::registeredFilesRecord(), {Folders::systemRoot(), Folders::home()});
    QFile file(record);
    QStringList entries;
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QFileInfo path(QFile::decodeName(line));
        // Only a file directly inside a folder named applications counts: applications/a.desktop
        // gives a.desktop, applications/x/a.desktop gives nothing. The empty piece after the last
        // newline has no suffix and falls out here too.
        if (path.suffix() == QLatin1String("desktop") && path.dir().dirName() == QLatin1String("applications") &&
            !entries.contains(path.fileName()))
            entries << path.fileName();
    }
    return entries;
}

void DesktopRecords::forget(const QStringList& entries)
{
    for (const QString& list : defaultApplicationLists())
        forgetIn(list, entries);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    refresh(QStringLiteral("update-desktop-database"), data + "/applications", {QStringLiteral("-q")});
    // The database is made from the packages folder: with the suite's package
    // and its folder gone, it is made from none, so nothing names the suite.
    const QString packages = data + "/mime/packages";
    // mkdir() returns false for a folder that already exists, so the flag is true only for a
    // folder made here, and a packages folder of the user's is never removed below.
    const bool madeForTheRefresh = QFileInfo(data + "/mime").isDir() && QDir().mkdir(packages);
    refresh(QStringLiteral("update-mime-database"), data + "/mime", {});
    if (madeForTheRefresh)
        QDir().rmdir(packages);
}

QByteArray DesktopRecords::withoutEntries(const QByteArray& list, const QStringList& entries)
{
    QByteArrayList lines;
    for (const QByteArray& line : list.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        // Group headers, comments and blank lines pass unchanged, as does the empty piece after a
        // final newline, so the join gives that newline back.
        if (line.startsWith('[') || line.startsWith('#') || equals < 0) {
            lines << line;
            continue;
        }
        QByteArrayList kept;
        for (const QByteArray& entry : line.mid(equals + 1).split(';')) {
            if (!entry.trimmed().isEmpty() && !entries.contains(QString::fromUtf8(entry.trimmed())))
                kept << entry;
        }
        // Without a.desktop, "text/html=a.desktop;b.desktop;" becomes "text/html=b.desktop;". The
        // split drops the empty piece after the last semicolon, so the semicolon is added again.
        if (!kept.isEmpty())
            lines << line.left(equals + 1) + kept.join(';') + (line.endsWith(';') ? ";" : "");
    }
    return lines.join('\n');
}
