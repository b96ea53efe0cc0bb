#pragma once

#include "Engine/CheckInStateMachine.h"
#include "Platform/FileIdentity.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Where a check-in under way keeps its state (CheckInStateMachine), in the
// local store beside the document's row: what was sent, by size, times and
// content hash, and how far the check-in got. A run that is cut off leaves the
// entry; the next run reads it back before it sends anything again. The entry
// goes with the row, or once the row itself records what the server holds.
namespace CheckInJournal {

inline const QString TableName = QStringLiteral("CheckInJournal");
// What a run that finds the check-in held by another answers.
inline const QString HeldElsewhereMessage = QStringLiteral("Another check-in of the document is under way");

using CheckInStateMachine::Form;
using CheckInStateMachine::Recorded;
using CheckInStateMachine::State;

struct Entry {
    State state = State::Uploading;
    Form form = Form::Version;
    FileIdentity sent{};
    // SHA-256 of the bytes uploaded.
    QByteArray sha256{};
    // The new document the server made of the upload, once its reply named it.
    QString newDocument{};
};

// What the journal holds for a document.
struct Reading {
    enum class Kind {
        // Nothing was sent, or it is forgotten.
        None,
        Whole,
        // A row that exists but cannot be read whole: what it sent is not known.
        Damaged,
        // The store did not answer: whether a row exists is not known.
        Unreadable,
    };
    Kind kind = Kind::None;
    Entry entry{};
    QString problem{};
};

// The statements that bring the table from the store's layout `fromVersion` to the current one.
QStringList migrationSteps(int fromVersion);

struct Written {
    bool ok = false;
    QString error;
};

// Moves the entry to `to.state` in one transaction, where `allowed` accepts the state it is in now (none for
// a row that cannot be read whole). To Uploading the whole entry is written, synchronously to the disk with
// `durable`; to Uploaded the new document of `to` where it names one; to Claimed what was sent is forgotten.
// A move to Uploaded, Released or Settled of a document without an entry writes nothing.
Written move(const QString& docid, const Entry& to, const std::function<bool(const std::optional<Recorded>&)>& allowed,
             bool durable);
// Writes the whole entry over whatever the row holds.
bool record(const QString& documentID, const Entry& entry);
Reading read(const QString& documentID);

// A document whose check-in an earlier run left unfinished, with the path its row names.
struct Unfinished {
    QString documentID;
    QString path;
    // The editor's process the row records.
    qint64 processID = 0;
};
// The entries that record a step, of rows that no permanent failure has handed to the user.
QList<Unfinished> unfinished();

// The right to run the document's check-in, one run at a time across the
// programs and threads that share the store. A claim whose process is gone
// (or whose id now names a later process) is taken over.
class Claim {
public:
    explicit Claim(const QString& documentID);
    ~Claim();
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

    bool held() const { return m_held; }

private:
    QString m_documentID;
    bool m_held = false;
};

// Whether another run, here or in a live process, holds the document's check-in now.
bool heldByAnotherRun(const QString& documentID);

// SHA-256 of the file's bytes; none when it cannot be read through.
std::optional<QByteArray> sha256Of(const QString& path);

}  // namespace CheckInJournal
