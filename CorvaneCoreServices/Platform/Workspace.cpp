// GIO first: its headers name struct members "signals", which Qt defines as a keyword.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "Platform/Workspace.h"

#include "Platform/FileLock.h"
#include "Platform/PlistValue.h"
#include "Platform/PrivateFolder.h"
#include "Platform/ProcessProbe.h"
#include "Platform/PropertyList.h"
#include "Platform/TimingMarks.h"

#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

#include <cstring>
#include <memory>

#include <unistd.h>

namespace {

// Only the head of a document is read for the type guess, so its cost does not grow with the
// document.
constexpr qsizetype kSniffedBytes = 4096;

// These deleters let unique_ptr own what GLib hands out, each with the release call its kind
// needs. unique_ptr skips the deleter for a null pointer, so g_object_unref and g_error_free are
// not run on null here.
struct GFree {
    void operator()(void* pointer) const { g_free(pointer); }
};
struct GUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GStrvFree {
    void operator()(gchar** words) const { g_strfreev(words); }
};

// Empty when the private folder cannot be had; openFile() then starts nothing, since the launch
// could not be recorded.
QString launchesFile()
{
    const QString folder = PrivateFolder::ensure();
    return folder.isEmpty() ? QString() : folder + "/document-launches.plist";
}

// A file that cannot be read, or whose root is no dictionary, counts as no recorded launches.
QVariantMap readLaunches(const QString& file)
{
    const PropertyList::ReadResult read = PropertyList::readFile(file);
    return read.value ? PlistValue::asDictionary(*read.value).value_or(QVariantMap()) : QVariantMap();
}

// The recorded process, if it still runs. The pid alone is not enough: for an entry with pid 4200
// and start time 880000, a process 4200 that started at 990000 is a different one and gives
// nothing.
std::optional<Workspace::Process> liveProcess(const QVariant& recorded)
{
    const QVariantMap entry = PlistValue::asDictionary(recorded).value_or(QVariantMap());
    const Workspace::Process process{PlistValue::integerValue(entry, "pid").value_or(0),
                                     static_cast<quint64>(PlistValue::integerValue(entry, "startTime").value_or(0))};
    // An unknown start time is an empty optional, which differs from every number, so a process
    // that has ended fails here too.
    if (process.pid <= 0 || ProcessProbe::startTime(process.pid) != process.startTime) {
        return std::nullopt;
    }
    return process;
}

// The lock file that office programs keep beside a document they have open.
bool hasOfficeLockFile(const QFileInfo& document)
{
    // For "/home/u/a.odt" this looks for "/home/u/.~lock.a.odt#".
    return QFileInfo::exists(document.path() + "/.~lock." + document.fileName() + "#");
}

// The first process other than this one that has the file open. Its start time is 0 when it cannot
// be told, for instance because the process ended in between.
std::optional<Workspace::Process> processHolding(const QString& path)
{
    for (const qint64 pid : ProcessProbe::processesHoldingFile(path)) {
        if (pid != getpid()) {
            return Workspace::Process{pid, ProcessProbe::startTime(pid).value_or(0)};
        }
    }
    return std::nullopt;
}

// Goes from the most telling sign to the least. A recorded launch comes first because an editor
// may read a document and close it again, so it need not show among the holders. `launches` is
// keyed by the canonical path, which is why the document must be given by that path.
std::optional<Workspace::Process> editorAlreadyHolding(const QFileInfo& document, const QVariantMap& launches)
{
    if (const auto launched = liveProcess(launches.value(document.filePath()))) {
        return launched;
    }
    if (const auto holder = processHolding(document.filePath())) {
        return holder;
    }
    if (hasOfficeLockFile(document)) {
        // The lock file's content is not read, so the process stays unnamed: a pid of 0 inside a
        // filled optional, which still counts as open.
        return Workspace::Process{};
    }
    return std::nullopt;
}

// Guesses from the name and the first bytes together. A file that cannot be read leaves the bytes
// empty, and the name alone decides.
QString contentTypeOf(const QString& path)
{
    QFile file(path);
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(kSniffedBytes) : QByteArray();
    const QByteArray name = QFile::encodeName(path);
    const std::unique_ptr<gchar, GFree> type(g_content_type_guess(
        name.constData(), reinterpret_cast<const guchar*>(head.constData()), static_cast<gsize>(head.size()), nullptr));
    return QString::fromUtf8(type.get());
}

// The program that the desktop entry's command line runs: its first word, or where that is "env", the
// first word after env's settings and options (with the argument of an option that takes one); found on
// the path, with its links resolved.
QString programOf(GDesktopAppInfo* application)
{
    const std::unique_ptr<gchar, GFree> command(
        g_desktop_app_info_get_string(application, G_KEY_FILE_DESKTOP_KEY_EXEC));
    gchar** parsed = nullptr;
    if (!command || !g_shell_parse_argv(command.get(), nullptr, &parsed, nullptr))
        return {};
    // `words` keeps the start of the array for freeing while `word` walks along it.
    const std::unique_ptr<gchar*, GStrvFree> words(parsed);
    gchar** word = words.get();
    if (*word && QFileInfo(QString::fromLocal8Bit(*word)).fileName() == QLatin1String("env")) {
        ++word;
        // For "env -u LANG FOO=1 writer %U" the loop meets "-u" and steps over LANG with it, skips
        // FOO=1 for its equals sign and stops at "writer".
        for (; *word && (std::strchr(*word, '=') || **word == '-'); ++word) {
            if ((std::strcmp(*word, "-u") == 0 || std::strcmp(*word, "--unset") == 0 || std::strcmp(*word, "-C") == 0 ||
                 std::strcmp(*word, "--chdir") == 0) &&
                word[1])
                ++word;
        }
    }
    const std::unique_ptr<gchar, GFree> found(*word ? g_find_program_in_path(*word) : nullptr);
    return found ? QFileInfo(QString::fromLocal8Bit(found.get())).canonicalFilePath() : QString();
}

// The editor gets a session of its own: it outlives this program and no
// terminal or signal meant for this program reaches it.
void startInOwnSession(gpointer)
{
    // Runs in the child between fork and exec, where only async-signal-safe calls such as this one
    // may be made.
    setsid();
}

void rememberPid(GDesktopAppInfo*, GPid pid, gpointer started)
{
    *static_cast<qint64*>(started) = pid;
}

// Spawned without G_SPAWN_DO_NOT_REAP_CHILD, GLib starts the editor through an
// intermediate child it reaps at once, so the editor never becomes our zombie.
std::optional<Workspace::Process> launchDefaultApplication(const QString& path, QString& error, QString& name,
                                                           QString& program)
{
    const QString type = contentTypeOf(path);
    const std::unique_ptr<GAppInfo, GUnref> application(g_app_info_get_default_for_type(type.toUtf8().constData(), FALSE));
    // The launch call below exists only for desktop entries, so another kind of GAppInfo is
    // refused like a missing one.
    if (!application || !G_IS_DESKTOP_APP_INFO(application.get())) {
        error = QString("No application is set to open \"%1\" (type %2).").arg(QFileInfo(path).fileName(), type);
        return std::nullopt;
    }
    name = QString::fromUtf8(g_app_info_get_display_name(application.get()));
    program = programOf(G_DESKTOP_APP_INFO(application.get()));
    const std::unique_ptr<GFile, GUnref> file(g_file_new_for_path(QFile::encodeName(path).constData()));
    const std::unique_ptr<gchar, GFree> uri(g_file_get_uri(file.get()));
    // A one-element list on the stack: GLib only reads it during the call, and `uri` keeps owning
    // the text.
    GList uris{uri.get(), nullptr, nullptr};
    // Stays 0 when GLib reports no pid, as when the application is started by D-Bus activation.
    qint64 started = 0;
    GError* rawError = nullptr;
    const gboolean launched = g_desktop_app_info_launch_uris_as_manager(
        G_DESKTOP_APP_INFO(application.get()), &uris, nullptr, G_SPAWN_SEARCH_PATH, startInOwnSession, nullptr,
        rememberPid, &started, &rawError);
    const std::unique_ptr<GError, GErrorFree> launchError(rawError);
    if (!launched) {
        error = QString("The application for \"%1\" could not be started: %2")
                    .arg(QFileInfo(path).fileName(), launchError ? QString::fromUtf8(launchError->message) : QString());
        return std::nullopt;
    }
    return Workspace::Process{started, started > 0 ? ProcessProbe::startTime(started).value_or(0) : 0};
}

// Works on its own copy of the map and writes the whole of it back, so the caller must hold the
// lock from reading the file until this returns.
void recordLaunch(const QString& file, QVariantMap launches, const QString& path, const Workspace::Process& process)
{
    // Entries of ended editors are dropped at each launch, so the file does not grow with every
    // document ever opened. erase() gives the next entry, which keeps the iterator valid.
    for (auto entry = launches.begin(); entry != launches.end();) {
        entry = liveProcess(entry.value()) ? std::next(entry) : launches.erase(entry);
    }
    launches.insert(path, QVariantMap{{"pid", process.pid}, {"startTime", static_cast<qint64>(process.startTime)}});
    PropertyList::writeXmlFile(file, launches, 0600);
}

}  // namespace

Workspace::OpenResult Workspace::openFile(const QString& path)
{
    const TimingMarks::Span span("launch");
    // Links are resolved first, so two paths to one document share one record. The canonical path
    // of a missing file is empty, which fails the check below, as a folder does; the message
    // therefore takes the name from the path as given.
    const QFileInfo document(QFileInfo(path).canonicalFilePath());
    if (!document.isFile()) {
        const QString missing = QString("The file \"%1\" does not exist.").arg(QFileInfo(path).fileName());
        return {std::nullopt, false, missing, {}, {}};
    }
    const QString file = launchesFile();
    if (file.isEmpty()) {
        return {std::nullopt, false, QString("The private folder cannot be used to record the launch."), {}, {}};
    }
    // Held across the check and the launch, so two opens at once start one editor.
    const FileLock lock(file + ".lock");
    // Read only under the lock: a map read earlier could miss an editor another start has just
    // recorded, and recordLaunch() would then write that entry away.
    const QVariantMap launches = readLaunches(file);
    if (const auto holder = editorAlreadyHolding(document, launches)) {
        return {holder, true, {}, {}, {}};
    }
    QString error;
    QString name;
    QString program;
    const auto started = launchDefaultApplication(document.filePath(), error, name, program);
    if (!started) {
        return {std::nullopt, false, error, {}, {}};
    }
    // Without a pid there is nothing to recognise later, as liveProcess() rejects 0. The open
    // still counts as done.
    if (started->pid > 0) {
        recordLaunch(file, launches, document.filePath(), *started);
    }
    return {started, false, {}, name, program};
}
