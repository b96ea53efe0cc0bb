#pragma once

#include "Platform/FileIdentity.h"
#include "Platform/ProcessProbe.h"
#include "Session/ApiHelper.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

// Whether an editor still has a tracked document. Editors on this desktop
// show it in different ways: an owner file beside the document (Word's "~$"
// file, LibreOffice's lock file), a descriptor of the document kept open, or
// only their running process, often after saving by rename to a new file.
// So the document counts as held while any of these signals holds, cheapest
// first. A signal seen on two polls in a row is the editor's way of showing the
// document: from then on the running process no longer counts, and the
// document is let go once no signal was seen on two polls in a row. One poll
// is not enough either way: an editor's save shows a passing file, and it may
// drop its descriptor for a moment. Until then the running process decides.
// A descriptor counts towards that only while the file stays as it was: an
// editor that opens the document just to write it holds its descriptor for as
// long as a save takes, which may span two polls, and is no sign that it keeps
// the document open between saves.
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
    // Called, outside any lock, when a document's signal was first seen on two polls in a row.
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

    // One of this user's processes that holds the document by device and
    // inode, looked for once per recorded process that let it go or ended.
    std::optional<qint64> refreshedHolder(qint64 pid, const QString& path);

private:
    // The names of what an editor writes beside the document.
    struct SideFiles {
        QString ownerFile;
        QString lockFile;
    };

    struct Document {
        std::optional<QDateTime> recordedAt;
        // A signal seen on two polls in a row: the signals decide, not the process.
        bool signalLearnt = false;
        int signalPolls = 0;  // in a row, with a signal
        int absentPolls = 0;  // in a row, without one, once learnt
        // The file as the last poll that saw only a descriptor found it.
        std::optional<FileIdentity> heldFile;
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
