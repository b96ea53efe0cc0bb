#pragma once

#include "Platform/ProcessProbe.h"
#include "Session/ApiHelper.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <mutex>
#include <optional>

// Whether an editor still has a tracked document. Editors on this desktop
// show it in different ways: an owner file beside the document (Word's "~$"
// file, LibreOffice's lock file), a descriptor of the document kept open, or
// only their running process, often after saving by rename to a new file.
// So the document counts as held while any of these signals holds, cheapest
// first. A running process counts only when nothing else was ever seen for the
// document: an editor that shows a signal shows it for as long as it has the
// document. Shared by the polling and retry threads and the main thread.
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
    void recorded(const QString& path, const QDateTime& at);
    void forget(const QString& path);

    Holding holding(qint64 pid, const QString& path);
    // Whether an owner file or LibreOffice's lock file lies beside the document.
    bool hasOwnerFile(const QString& path) const;
    // The Office owner file of the document, or its own path (UserActionWatcher::getTemporaryFile).
    QString ownerFileOf(const QString& path) const { return m_helper.getTemporaryFile(path); }

    // One of this user's processes that holds the document by device and
    // inode, looked for once per recorded process that let it go or ended.
    std::optional<qint64> refreshedHolder(qint64 pid, const QString& path);

private:
    struct Document {
        std::optional<QDateTime> recordedAt;
        bool signalSeen = false;
        QSet<qint64> refreshedFor;
        // The last search of its recorded process for the document's name.
        ProcessProbe::NameSearch nameSearch;
    };

    bool holdsDescriptor(qint64 pid, const QString& path);
    void noteSignal(const QString& path);

    // Made once: making one reads the configuration.
    const ApiHelper m_helper;
    std::mutex m_lock;
    QHash<QString, Document> m_documents;
};
