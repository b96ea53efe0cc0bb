#pragma once

#include "Platform/FileIdentity.h"
#include "Platform/ProcessProbe.h"
#include "Session/ApiHelper.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

// Whether an editor still has a tracked document. Editors on this desktop
// show it in different ways: an owner file beside the document (Word's "~$"
// file, LibreOffice's lock file), a descriptor of the document kept open, or
// only their running process, often after saving by rename to a new file.
// So the document counts as held while any of these signals holds, cheapest
// first. Once a signal is learnt as the editor's way of showing the document,
// the running process no longer counts, and the document is let go once no
// signal was seen on two polls in a row. Until then the running process
// decides. An owner file seen on two polls in a row is learnt. A descriptor is
// learnt only when it was held over the unchanged file on several polls
// spanning longer than a load or a save takes: an editor that opens the
// document just to read or write it holds its descriptor for that long, which
// may span a few polls, and is no sign that it keeps the document open between
// saves. A change of the file starts that count anew; a single poll without the
// descriptor neither counts nor breaks it, as an editor may drop its
// descriptor for a moment.
// Shared by the polling and retry threads and the main thread.
class DocumentHolding {
public:
    enum class Holding {
        None,
        // The recorded process runs, but not yet long enough to tell an
        // editor from a launcher that hands the document on and ends.
        Young,
        Held,
    };

    // The moment the document's record was made, for telling its process from a later one of the same id.
    // `signalLearnt` is what an earlier watcher learnt of the document (its cache file).
    void recorded(const QString& path, const QDateTime& at, bool signalLearnt = false);
    // Starts the decision afresh for a new editor of the document, recorded at `at`.
    void restarted(const QString& path, const QDateTime& at);
    // Called, outside any lock, when a document's signal was first learnt.
    void onLearnt(std::function<void(const QString& path)> learnt) { m_learnt = std::move(learnt); }
    void forget(const QString& path);

    // Starts a poll of all documents: each document's signals count once per poll.
    void beginPoll();
    // Whether the document is held. `counted` false asks between polls (the
    // retry's question): it answers from what the polls learnt and changes nothing.
    Holding holding(qint64 pid, const QString& path, bool counted = true);
    // The same decision for the retry of a document no longer tracked, by what
    // the polls learnt of it before its check-in; with nothing learnt (a
    // watcher started since), a running recorded process holds it.
    bool heldForRetry(qint64 pid, const QString& path);
    // Whether an owner file or LibreOffice's lock file lies beside the document.
    bool hasOwnerFile(const QString& path);
    // The Office owner file of the document, or its own path (UserActionWatcher::getTemporaryFile).
    QString ownerFileOf(const QString& path) { return sideFilesOf(path).ownerFile; }
    // The files an editor keeps beside the document: its Office owner file where it has one, and LibreOffice's
    // lock file.
    QStringList sideFilePaths(const QString& path);

    // One of this user's processes that holds the document by device and
    // inode, looked for once per recorded process that let it go or ended.
    std::optional<qint64> refreshedHolder(qint64 pid, const QString& path);

    // The process that took the document from `launcher`, the process the desktop started for it, which
    // ended: one of this user and session that runs the document's program (`program`, an executable's
    // real path), the running instance that a launcher hands a document to, the one that holds the
    // document or a file an editor keeps beside it first, else the oldest; else another of this user's
    // processes that holds one of them. None when nothing took it.
    struct Taker {
        // 0 for a file beside the document that shows it taken by a process this user cannot name.
        qint64 pid = 0;
        // It shows that it has the document: its letting go is the close, not only its end.
        bool showsDocument = false;
    };
    std::optional<Taker> takerOf(const QString& path, const QString& program, qint64 launcher);

private:
    // The names of what an editor writes beside the document.
    struct SideFiles {
        QString ownerFile;
        QString lockFile;
    };

    struct Document {
        std::optional<QDateTime> recordedAt;
        // A signal learnt: the signals decide, not the process.
        bool signalLearnt = false;
        int ownerFilePolls = 0;  // in a row, with an owner file
        // The polls that saw a descriptor over the file as `heldFile` is, since `heldSince`.
        int heldPolls = 0;
        std::optional<FileIdentity> heldFile;
        std::chrono::steady_clock::time_point heldSince;
        int missedPolls = 0;  // in a row, without a signal
        int absentPolls = 0;  // in a row, without one, once learnt
        quint64 countedPoll = 0;
        QSet<qint64> refreshedFor;
        // The last search of its recorded process for the document's name.
        ProcessProbe::NameSearch nameSearch;
        std::optional<SideFiles> sideFiles;
    };

    // Made once for a tracked document: every poll asks for them.
    SideFiles sideFilesOf(const QString& path);

    // `startTicks` gets the process's start when the search read it.
    bool holdsDescriptor(qint64 pid, const QString& path, std::optional<quint64>* startTicks = nullptr);
    Holding processHolding(qint64 pid, const std::optional<QDateTime>& recordedAt,
                           std::optional<quint64> startTicks = {}) const;
    // Counts this poll's finding; whether the signals decide, and whether they let it go.
    struct Learnt {
        bool signalsDecide = false;
        bool released = false;
        std::optional<QDateTime> recordedAt;
        bool tracked = false;
        bool newlyLearnt = false;
    };
    // What one look saw: a signal, and where it is a descriptor alone, the file as it was then.
    struct Sighting {
        bool signal = false;
        bool ownerFile = false;
        std::optional<FileIdentity> file;
    };
    Learnt count(const QString& path, const Sighting& sighting, bool counted);
    // Counts one poll's sighting of a descriptor alone, or of no signal; whether it teaches the descriptor.
    static bool countDescriptor(Document& document, const Sighting& sighting);

    // Made once: making one reads the configuration.
    const ApiHelper m_helper;
    std::mutex m_lock;
    QHash<QString, Document> m_documents;
    // What the polls had learnt of documents whose tracking ended, for their retry.
    struct Released {
        std::optional<QDateTime> recordedAt;
        bool signalLearnt = false;
    };
    QHash<QString, Released> m_released;
    quint64 m_poll = 1;
    std::function<void(const QString&)> m_learnt;
};
