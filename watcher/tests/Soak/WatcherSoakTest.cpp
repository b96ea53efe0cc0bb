// A long run of the real watcher against the test server: many edits of
// several documents, each round's made in an editor of the editors' table
// that the watcher opens through the desktop, fault rules on the server's replies, saves while a
// check-in uploads, releases or removes the copy, and the watcher killed with
// SIGKILL at the journal's steps or at random moments, again during the run
// that resumes, and started again, with a fault kept across the restart.
// Rounds alternate between the shipped settings (no retry, the default
// interval) and quick retries. At the end, from the server, the store and the
// folders: every saved edit in exactly one version (but a save that the next
// one replaced while the server refused its upload, named apart), nothing checked out,
// no row, no journal entry, no copy set aside, nothing in the Trash that the
// server lacks, no failure told for an edit the server holds. The shipped rounds
// remove the checked-in copy as shipped, for good, so what the server holds of
// each saved edit is what shows a copy deleted too soon; the quick rounds move it
// to the Trash.
//
// Not part of the test run: scripts/soak builds and starts it, with
// CORVANE_SOAK_MINUTES (default 1), CORVANE_SOAK_SEED (default 1) and
// CORVANE_SOAK_SETTINGS (both, shipped or quick; default both);
// CORVANE_SOAK_KEEP_LOGS names a folder that receives the logs of a round that
// did not end.
#include "../Polling/WatcherEditorTable.h"
#include "../Polling/WatcherPollingSupport.h"

#include "Engine/CheckInJournal.h"
#include "Engine/PersistentStore.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <QThread>

#include <cstdio>
#include <map>
#include <set>

namespace {

using namespace WatcherPolling;
using CheckInStateMachine::State;

const char* const kDocuments[] = {"LIB!2001.1", "LIB!2002.1", "LIB!2003.1", "LIB!2004.1"};
// Their types, as the desktop tells them, each opened in the round's editor.
const QStringList kDocumentTypes{"text/plain", "application/vnd.oasis.opendocument.text",
                                 "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
                                 "application/octet-stream"};

struct Fault {
    const char* kind;
    QJsonObject rule;
    // A fault that the server answers for a moment only may stay across a restart: the resumed run meets it.
    bool outlastsRestart;
    // Under the shipped settings nothing retries a check-in the server refused before anything was recorded:
    // that one waits for the user, by design, and is left to the quick rounds.
    bool refusesUnrecorded;
};
// A held reply lets the server carry the request out; a cut one too.
const Fault kFaults[] = {
    {"none", {}, false, false},
    {"upload reply held", {{"method", "POST"}, {"path", "/versions$"}, {"delay_ms", 6000}}, false, false},
    {"upload reply cut", {{"method", "POST"}, {"path", "/versions$"}, {"truncate_after_bytes", 0}, {"times", 1}},
     true, false},
    {"upload refused for a moment", {{"method", "POST"}, {"path", "/versions$"}, {"status", 503}, {"times", 1}}, true,
     true},
    {"release reply held", {{"method", "DELETE"}, {"path", "/lock$"}, {"delay_ms", 6000}}, false, false},
    {"release reply cut", {{"method", "DELETE"}, {"path", "/lock$"}, {"truncate_after_bytes", 0}, {"times", 1}},
     true, false},
    {"permission reply held", {{"method", "GET"}, {"path", "/operations$"}, {"delay_ms", 6000}}, false, false},
    // Asked only by a run that takes a check-in up: it cannot tell, and asks again later.
    {"latest version refused twice", {{"method", "GET"}, {"path", "/versions/latest$"}, {"status", 503}, {"times", 2}},
     true, false},
};

// When in the round the user saves once more: the save must go in as the next version.
enum class SaveMoment { None, DuringUpload, DuringRelease, DuringRemoval };
const char* nameOf(SaveMoment moment)
{
    switch (moment) {
    case SaveMoment::None:
        return "none";
    case SaveMoment::DuringUpload:
        return "during the upload";
    case SaveMoment::DuringRelease:
        return "during the release";
    case SaveMoment::DuringRemoval:
        return "during the removal";
    }
    return "";
}

// When the watcher is killed: at a moment after the close, or once the journal reaches a step.
struct Kill {
    const char* name;
    std::optional<State> step;
    bool byTime;
};
const Kill kKills[] = {
    {"no kill", std::nullopt, false},   {"by time", std::nullopt, true}, {"at uploading", State::Uploading, false},
    {"at uploaded", State::Uploaded, false}, {"at released", State::Released, false},
    // The step lasts until the row goes: the copy's arrival in the Trash, or the deletion of the copy set aside,
    // is the moment to catch.
    {"at settled", State::Settled, false},
};

struct Settings {
    const char* name;
    QVariantMap values;
};
// The shipped settings leave "Permanently Delete" unset, as the shipped configuration does.
const Settings kShipped{"shipped", {{"Enable Retry", false}}};
const Settings kQuick{"quick",
                      {{"Enable Retry", true},
                       {"Interval between Retry Attempts", 1.0},
                       {"Maximum Retry Attempts", 1000},
                       {"Permanently Delete", false}}};

int minutes()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("CORVANE_SOAK_MINUTES", &ok);
    return ok && value > 0 ? value : 1;
}

QList<const Settings*> settingsToRun()
{
    const QString chosen = qEnvironmentVariable("CORVANE_SOAK_SETTINGS", "both");
    if (chosen == "shipped")
        return {&kShipped};
    if (chosen == "quick")
        return {&kQuick};
    return {&kShipped, &kQuick};
}

// One save of a document, with the round it belongs to. A save that lands while the server refuses the upload
// of the save before it leaves that one's bytes off the server: the later bytes, which hold everything the
// user saved, go in its place.
struct SavedEdit {
    QByteArray bytes;
    QString round;
    QString what;
    bool mayBeSuperseded = false;
    const char* editor = "";
    const char* settings = "";
};

// Counts by name, printed as "name n, name n".
struct Tally {
    std::map<std::string, int> counts;
    void add(const std::string& name) { ++counts[name]; }
    QString line() const
    {
        QStringList parts;
        for (const auto& [name, count] : counts)
            parts << QStringLiteral("%1 %2").arg(QString::fromStdString(name)).arg(count);
        return parts.join(", ");
    }
};

// What the rounds of one setting did and left.
struct SettingsSummary {
    QString removal;
    int rounds = 0, edits = 0, lost = 0, superseded = 0, duplicated = 0, stranded = 0, falseFailures = 0, journal = 0;
    Tally editsByEditor, kills;
};

class WatcherSoak : public WatcherPollingServerTest {
protected:
    // Whether the watcher will delete checked-in copies for good, as the configuration written tells it.
    static bool useSettings(const Settings& settings)
    {
        writeUserConfiguration(settings.values);
        return Global::getPermanentlyDeleteFlag();
    }

    // What the round's editor saves: given to it as a file.
    static QString writeEditFile(const QByteArray& content)
    {
        const QString path = DesktopEditors::folder() + "/save.bytes";
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size());
        return path;
    }

    // The document opened through the desktop in an editor of the row, which saves the edit: the editor's
    // process id (or the name of the running instance that took the document), or what did not happen.
    struct Opened {
        QString editor;
        QString failed;
    };
    Opened openAndSave(const Document& document, const EditorRow& editorRow, const QByteArray& edit)
    {
        const QString editFile = writeEditFile(edit);
        sendOpen(document);
        if (editorRow.instance)
            return handedOverAndSaved(document, editorRow, editFile);
        if (!CorvaneTest::waitUntil([] { return DesktopEditors::starts().size() == 1; }, 30s))
            return {QString(), "the editor never started"};
        const QString editor = DesktopEditors::starts().first().section(' ', 0, 0);
        if (editorRow.ending == Ending::OnItsOwn)
            return {editor, QString()};
        if (!CorvaneTest::waitUntil([&] { return answered(editor, "ready"); }, 30s))
            return {editor, "the editor never got ready"};
        if (!waitForPoll(document))
            return {editor, "the watcher never polled the document"};
        if (!DesktopEditors::command(editor, "save " + editFile, "saved"))
            return {editor, "the editor never saved"};
        return {editor, QString()};
    }

    // The running instance takes the document from the desktop's process and saves the edit, in the
    // launcher's life where the row says so, after another program wrote the same bytes anew where it says that.
    Opened handedOverAndSaved(const Document& document, const EditorRow& editorRow, const QString& editFile)
    {
        const QString instance = QStringLiteral("instance");
        if (!CorvaneTest::waitUntil([&] { return answered(instance, "opened"); }, 30s))
            return {instance, "the instance never took the document"};
        if (editorRow.duringLaunch == DuringLaunch::SameBytesRewritten &&
            !saveByRename(document.path, fileBytes(document.path).value_or(QByteArray())))
            return {instance, "the same bytes could not be written anew"};
        if (editorRow.duringLaunch != DuringLaunch::InstanceSaves && !waitForPoll(document))
            return {instance, "the watcher never polled the document"};
        if (!DesktopEditors::command(instance, "save " + editFile, "saved"))
            return {instance, "the instance never saved"};
        return {instance, QString()};
    }

    static bool answered(const QString& editor, const QByteArray& answer)
    {
        return fileBytes(DesktopEditors::folder() + '/' + editor + ".out").value_or("").contains(answer);
    }

    // The user closes the document and quits the editor: a watcher started while an editor that closed the
    // document still runs cannot tell it closed until the editor ends.
    static void closeAndQuit(const QString& editor, const EditorRow& editorRow)
    {
        if (editorRow.ending == Ending::Quits)
            DesktopEditors::command(editor, "close", "");
        if (editorRow.ending == Ending::TabClosedThenQuits) {
            DesktopEditors::command(editor, "close-tab", "closed");
            DesktopEditors::command(editor, "close", "");
        }
        if (editorRow.ending != Ending::ClosesAndRuns)
            return;
        DesktopEditors::command(editor, "close", "closed");
        ::kill(pid_t(editor.toLongLong()), SIGTERM);
    }

    bool heldAtServer(const Document& document) const
    {
        return !serverState(document).value("checked_out_by").toString().isEmpty();
    }

    bool finished(const Document& document) const
    {
        return !QFileInfo::exists(document.path) && !PersistentController::isDocumentIDExistsInCache(document.id) &&
               !heldAtServer(document);
    }

    // A check-in whose changes the server lacked waits as a pending check-in, which the user sends with
    // Check In Documents: with retries off nothing else sends it.
    bool pendingCheckIn(const Document& document) const
    {
        return QFileInfo::exists(document.path) && !journalState(document.id) &&
               row(document, PersistentAttribute::currentstatus).toString() == "Temporary failure";
    }

    // Waits up to `limit` for the document's check-in to end; where no retry runs, a check-in that has waited
    // as pending for a while (not the moment a save during the removal keeps it for the next poll) is sent as
    // the user sends it. Notes a permanent failure told meanwhile.
    bool waitForEnd(const Document& document, bool retries, std::chrono::seconds limit, bool& toldFailed)
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point notPending = Clock::time_point::min();
        Clock::time_point pendingSince = notPending;
        // Looked at a few times a second: this process's own lines share the watcher's log.
        for (const auto end = Clock::now() + limit; Clock::now() < end;) {
            if (finished(document))
                return true;
            toldFailed = toldFailed || row(document, PersistentAttribute::currentstatus).toString() == "Permanent failure";
            if (retries || !pendingCheckIn(document)) {
                pendingSince = notPending;
            } else if (pendingSince == notPending) {
                pendingSince = Clock::now();
            } else if (Clock::now() - pendingSince > 20s) {
                CheckInAndCheckOutManager().checkInDocument(document.id, document.path);
                pendingSince = notPending;
            }
            QThread::msleep(250);
        }
        return finished(document);
    }

    void reportUnended(int round, const Document& document) const
    {
        ADD_FAILURE() << "round " << round << " of " << document.id.toStdString() << " did not end: copy "
                      << QFileInfo::exists(document.path) << ", row status '"
                      << row(document, PersistentAttribute::currentstatus).toString().toStdString() << "' state '"
                      << row(document, PersistentAttribute::currentstate).toString().toStdString() << "' message '"
                      << row(document, PersistentAttribute::failedmessage).toString().toStdString()
                      << "', journal " << journalName(document.id).toStdString() << ", held by '"
                      << serverState(document).value("checked_out_by").toString().toStdString() << "'";
    }

    // The status the server gave the first request of `method` to a path ending in `pathEnd`, once one came.
    std::optional<int> arrivedWith(const QString& method, const QString& pathEnd) const
    {
        for (const QJsonValue& value : server.requestLog()) {
            const QJsonObject entry = value.toObject();
            if (entry.value("method").toString() == method &&
                entry.value("target").toString().section('?', 0, 0).endsWith(pathEnd))
                return entry.value("status").toInt();
        }
        return std::nullopt;
    }

    static std::optional<State> journalState(const QString& documentID)
    {
        const CheckInJournal::Reading reading = CheckInJournal::read(documentID);
        return reading.kind == CheckInJournal::Reading::Kind::Whole ? std::optional(reading.entry.state) : std::nullopt;
    }

    static QString journalName(const QString& documentID)
    {
        const std::optional<State> state = journalState(documentID);
        return state ? CheckInStateMachine::nameOf(*state) : QStringLiteral("no entry");
    }

    // Kills the watcher the moment the journal of the document reaches `step`, or for the settled one the
    // moment the copy is removed: when it reaches the Trash, or when the copy set aside is deleted for good;
    // false when the check-in never got there.
    bool killAt(const Document& document, State step, bool permanently)
    {
        const pid_t pid = pid_t(watcher->processId());
        std::unique_ptr<OnArrival> removed;
        const auto killNow = [pid] { ::kill(pid, SIGKILL); };
        if (step == State::Settled && permanently)
            removed = std::make_unique<OnArrival>(
                checkoutFolder(), [&](const QString& name) { return isSetAside(name, document.path); }, killNow,
                IN_DELETE);
        else if (step == State::Settled)
            removed = std::make_unique<OnArrival>(
                trashFolder(), [&](const QString& name) { return name.startsWith(QFileInfo(document.path).baseName()); },
                killNow);
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (removed ? removed->happened() : journalState(document.id) == step) {
                ::kill(pid, SIGKILL);
                reap();
                return true;
            }
            if (!watcher->running())
                return false;
            QThread::usleep(500);
        }
        return false;
    }

    // The killed watcher's end, as the process table shows it.
    void reap()
    {
        watcher->waitForExit(10s);
        watcher.reset();
    }

    // Every file in the Trash whose bytes no version of any document holds.
    int trashedButNotOnServer() const
    {
        std::set<QByteArray> held;
        for (const char* id : kDocuments) {
            for (const QJsonValue& version : serverState({id, QString()}).value("versions").toArray())
                held.insert(QByteArray::fromBase64(version.toObject().value("content_base64").toString().toLatin1()));
        }
        int missing = 0;
        for (const QString& name : QDir(trashFolder()).entryList(QDir::Files))
            missing += held.count(fileBytes(trashFolder() + name).value_or(QByteArray())) == 0;
        return missing;
    }

    static int journalRows()
    {
        std::optional<QSqlDatabase> connection = PersistentStore::connection();
        if (!connection)
            return -1;
        QSqlQuery count(*connection);
        return count.exec("SELECT COUNT(*) FROM \"CheckInJournal\"") && count.next() ? count.value(0).toInt() : -1;
    }

    static QStringList leftInCheckoutFolder()
    {
        return QDir(checkoutFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
};

TEST_F(WatcherSoak, EverySavedEditIsOnTheServerOnceAndNothingIsLeft)
{
    bool seeded = false;
    const quint32 seed = quint32(qEnvironmentVariableIntValue("CORVANE_SOAK_SEED", &seeded));
    QRandomGenerator random(seeded ? seed : 1);
    const QList<const Settings*> settingsList = settingsToRun();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(minutes());
    std::map<QString, QList<SavedEdit>> saved;  // per document, every edit in the order saved
    Tally faults, saves, kills, roundsBySettings, editors;
    int secondKills = 0, keptFaults = 0, stuck = 0, falseFailures = 0, notRun = 0;
    std::map<std::string, SettingsSummary> bySettings;
    std::map<QString, const char*> settingsOfDocument;  // the settings of each document's last round
    struct Open {
        int round;
        Document document;
        bool retries;
        const char* settings;
    };
    std::map<QString, Open> open;  // the rounds that had not ended when their time was up
    // The Trash is watched from the first round on.
    QDir().mkpath(trashFolder());
    // A round takes a few seconds, up to half a minute where the server could not tell: none starts so late
    // that the run would outlast its minutes by much.
    const auto lastStart = deadline - 15s;
    for (int round = 0; round == 0 || std::chrono::steady_clock::now() < lastStart; ++round) {
        const Settings& settings = *settingsList[round % settingsList.size()];
        const bool shipped = &settings == &kShipped;
        // A document whose check-in has not ended is the user's still: checked out again, its copy would go.
        if (open.count(kDocuments[round % std::size(kDocuments)])) {
            QThread::msleep(100);
            continue;
        }
        const bool permanently = useSettings(settings);
        SettingsSummary& summary = bySettings[settings.name];
        summary.removal = permanently ? "deleted for good" : "moved to the Trash";
        const Document document = checkOut(kDocuments[round % std::size(kDocuments)]);
        if (document.path.isEmpty()) {
            ADD_FAILURE() << "round " << round << ": " << kDocuments[round % std::size(kDocuments)]
                          << " could not be checked out";
            ++notRun;
            continue;
        }
        roundsBySettings.add(settings.name);
        ++summary.rounds;
        settingsOfDocument[document.id] = settings.name;
        const Fault* fault = nullptr;
        do {
            fault = &kFaults[random.bounded(int(std::size(kFaults)))];
        } while (shipped && fault->refusesUnrecorded);
        faults.add(fault->kind);
        const EditorRow& editorRow = kEditors[random.bounded(int(std::size(kEditors)))];
        editors.add(editorRow.name);
        // Only this round's editors are started from the list, and answer in their channels.
        for (const char* file : {"/starts.log", "/instance.out"})
            QFile::remove(DesktopEditors::folder() + file);
        const DesktopEditors desktopEditors(editorRow.mode, kDocumentTypes);
        const auto instance = editorRow.instance ? desktopEditors.runningInstance(editorRow.instance) : nullptr;
        if (!fault->rule.isEmpty())
            server.addFault(fault->rule);
        startTheWatcher();
        const QByteArray edit = QStringLiteral("edit %1 of %2, seed %3\n").arg(round).arg(document.id).arg(seed).toUtf8()
                                + QByteArray(int(random.bounded(64 * 1024)), char('a' + round % 26));
        const Opened opened = openAndSave(document, editorRow, edit);
        if (!opened.failed.isEmpty()) {
            ADD_FAILURE() << "round " << round << ", " << editorRow.name << " with " << document.id.toStdString()
                          << ": " << opened.failed.toStdString();
            ++notRun;
            watcher.reset();
            continue;
        }
        QList<SavedEdit>& history = saved[document.id];
        // This round's saves start here; an editor closed at a glance saves nothing of its own.
        const qsizetype first = history.size();
        if (editsDocument(editorRow))
            history << SavedEdit{edit, QString(), QStringLiteral("the first save")};

        // One more save while the check-in is under way, with the reply of its step held for a moment.
        const auto moment = SaveMoment(random.bounded(4));
        saves.add(nameOf(moment));
        const QByteArray later = "saved " + QByteArray(nameOf(moment)) + QStringLiteral(", round %1\n").arg(round).toUtf8();
        const SavedEdit laterEdit{later, QString(), QStringLiteral("the save ") + nameOf(moment)};
        if (moment == SaveMoment::DuringUpload)
            server.addFault({{"method", "POST"}, {"path", "/versions$"}, {"delay_ms", 1500}, {"times", 1}});
        if (moment == SaveMoment::DuringRelease)
            server.addFault({{"method", "DELETE"}, {"path", "/lock$"}, {"delay_ms", 1500}, {"times", 1}});
        std::atomic<bool> savedAside{false};
        std::unique_ptr<OnArrival> saveWhileAside;
        if (moment == SaveMoment::DuringRemoval)
            saveWhileAside = std::make_unique<OnArrival>(
                checkoutFolder(), [&](const QString& name) { return isSetAside(name, document.path); },
                [&] { savedAside = saveByRename(document.path, later); });
        server.control("DELETE", "/_test/requests");
        closeAndQuit(opened.editor, editorRow);

        const Kill& kill = kKills[random.bounded(int(std::size(kKills)))];
        bool killed = false;
        // The status of the request the save landed during, none when it never came or the save failed.
        const auto saveOnArrival = [&](const QString& method, const QString& pathEnd) -> std::optional<int> {
            if (!CorvaneTest::waitUntil([&] { return arrivedWith(method, pathEnd).has_value(); }, 30s) ||
                !saveByRename(document.path, later))
                return std::nullopt;
            return arrivedWith(method, pathEnd);
        };
        if (moment == SaveMoment::DuringUpload || moment == SaveMoment::DuringRelease) {
            const bool upload = moment == SaveMoment::DuringUpload;
            const std::optional<int> status =
                saveOnArrival(upload ? "POST" : "DELETE", upload ? "/versions" : "/lock");
            if (status) {
                if (first < history.size())
                    history[first].mayBeSuperseded = upload && *status >= 400;
                history << laterEdit;
            }
        }
        if (kill.byTime) {
            QThread::msleep(random.bounded(3000));
            killTheWatcher();
            killed = true;
        } else if (kill.step) {
            killed = killAt(document, *kill.step, permanently);
        }
        saveWhileAside.reset();
        if (savedAside)
            history << laterEdit;
        const std::string killName =
            killed ? QStringLiteral("%1 (journal %2)").arg(kill.name, journalName(document.id)).toStdString()
                   : kill.byTime || kill.step ? std::string(kill.name) + " (never reached)" : "no kill";
        kills.add(killName);
        summary.kills.add(killName);

        if (killed) {
            // The held replies end with the kill; a fault of a moment may meet the run that resumes.
            const bool keep = fault->outlastsRestart && random.bounded(2) == 0;
            keptFaults += keep;
            if (!keep)
                server.control("DELETE", "/_test/faults");
            startTheWatcher();
            // Killed again while it takes the check-in up.
            if (random.bounded(3) == 0) {
                QThread::msleep(random.bounded(2000));
                if (watcher->running()) {
                    killTheWatcher();
                    ++secondKills;
                    startTheWatcher();
                }
            }
        }
        if (watcher == nullptr)
            startTheWatcher();
        bool toldFailed = false;
        // A journal entry the server could not tell of waits for the next look, twice a minute at most.
        const bool ended = waitForEnd(document, !shipped, 90s, toldFailed);
        falseFailures += toldFailed;
        summary.falseFailures += toldFailed;
        server.control("DELETE", "/_test/faults");
        const QString described = QString::asprintf(
            "round %d, %s settings (copy %s), %s in %s, fault %s, save %s, %s", round, settings.name,
            qPrintable(summary.removal), qPrintable(document.id), editorRow.name, fault->kind, nameOf(moment),
            killed ? kill.name : "not killed");
        for (qsizetype i = first; i < history.size(); ++i) {
            history[i].round = described;
            history[i].editor = editorRow.name;
            history[i].settings = settings.name;
        }
        std::fprintf(stderr, "soak: %s, %s\n", qPrintable(described), ended ? "ended" : "not ended yet");
        if (!ended) {
            // The logs of the programs, for a look after the run.
            if (const QString keep = qEnvironmentVariable("CORVANE_SOAK_KEEP_LOGS"); !keep.isEmpty())
                QProcess::execute("cp", {"-r", Log::defaultDirectory(), keep + "/round-" + QString::number(round)});
            open[document.id] = {round, document, !shipped, settings.name};
        }
        watcher.reset();
    }

    // What had not ended gets the time a user gives it, the server's faults gone: ended, or a round that did not.
    if (!open.empty() && watcher == nullptr)
        startTheWatcher();
    for (const auto& [id, unended] : open) {
        bool toldFailed = false;
        if (!waitForEnd(unended.document, unended.retries, 120s, toldFailed)) {
            ++stuck;
            reportUnended(unended.round, unended.document);
        }
        falseFailures += toldFailed;
        bySettings[unended.settings].falseFailures += toldFailed;
    }
    watcher.reset();

    int edits = 0, lost = 0, superseded = 0, duplicated = 0, stranded = 0;
    Tally editsByEditor;
    const auto tell = [](const char* what, const SavedEdit& edit) {
        std::fprintf(stderr, "soak: %s: %s of %s\n", what, qPrintable(edit.what), qPrintable(edit.round));
    };
    for (const auto& [id, documentEdits] : saved) {
        const Document document{id, QString()};
        QList<QByteArray> versions;
        for (const QJsonValue& version : serverState(document).value("versions").toArray())
            versions << QByteArray::fromBase64(version.toObject().value("content_base64").toString().toLatin1());
        edits += int(documentEdits.size());
        for (const SavedEdit& edit : documentEdits) {
            SettingsSummary& summary = bySettings[edit.settings];
            ++summary.edits;
            editsByEditor.add(edit.editor);
            summary.editsByEditor.add(edit.editor);
            const qsizetype times = versions.count(edit.bytes);
            if (times == 0 && edit.mayBeSuperseded) {
                ++superseded;
                ++summary.superseded;
                tell("superseded", edit);
            } else if (times == 0) {
                ++lost;
                ++summary.lost;
                tell("lost", edit);
            } else if (times > 1) {
                ++duplicated;
                ++summary.duplicated;
                tell("duplicated", edit);
            }
        }
        const bool isStranded = heldAtServer(document) || PersistentController::isDocumentIDExistsInCache(id);
        stranded += isStranded;
        SettingsSummary& summary = bySettings[settingsOfDocument[id]];
        summary.stranded += isStranded;
        summary.journal += CheckInJournal::read(id).kind != CheckInJournal::Reading::Kind::None;
    }
    const int journal = journalRows();
    const QStringList left = leftInCheckoutFolder();
    const int trashedMissing = trashedButNotOnServer();
    std::printf("soak: edits by editor: %s; rounds by editor: %s\n", qPrintable(editsByEditor.line()),
                qPrintable(editors.line()));
    for (const auto& [name, summary] : bySettings) {
        std::printf("soak: %s settings, checked-in copy %s: %d rounds, %d edits (%s), kills: %s, %d lost, %d "
                    "superseded, %d duplicated, %d stranded, %d false failures, %d journal entries left\n",
                    name.c_str(), qPrintable(summary.removal), summary.rounds, summary.edits,
                    qPrintable(summary.editsByEditor.line()), qPrintable(summary.kills.line()), summary.lost,
                    summary.superseded, summary.duplicated, summary.stranded, summary.falseFailures, summary.journal);
    }
    std::printf("soak: seed %u, %d minutes, settings %s, %d edits (%s), saves: %s, faults: %s (%d kept across a "
                "restart), kills: %s, %d kills during the resume, %d lost, %d superseded by a save during their refused upload, "
                "%d duplicated, %d stranded, %d false "
                "failures, %d rounds that did not end, %d rounds that could not run, %d journal rows at the end, "
                "%lld files left in the checkout folder, %d trashed copies the server lacks\n",
                seeded ? seed : 1, minutes(), qPrintable(qEnvironmentVariable("CORVANE_SOAK_SETTINGS", "both")), edits,
                qPrintable(roundsBySettings.line()), qPrintable(saves.line()), qPrintable(faults.line()), keptFaults,
                qPrintable(kills.line()), secondKills, lost, superseded, duplicated, stranded, falseFailures, stuck, notRun,
                journal, qlonglong(left.size()), trashedMissing);
    std::fflush(stdout);
    EXPECT_GT(edits, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(duplicated, 0);
    EXPECT_EQ(stranded, 0);
    EXPECT_EQ(falseFailures, 0);
    EXPECT_EQ(journal, 0);
    EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
    EXPECT_EQ(trashedMissing, 0);
}

}  // namespace
