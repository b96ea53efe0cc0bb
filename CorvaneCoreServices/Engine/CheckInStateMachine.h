#pragma once

#include "Platform/FileIdentity.h"

#include <QString>

#include <optional>

// The steps of a check-in, one state machine for every road that sends a
// tracked copy's content (the check-in itself, the retry, the sync, the
// resolution of a conflict, the save as a new version). Its state lives in
// the document's journal row (CheckInJournal), written before each step is
// taken, so a run that is cut off anywhere (a kill, a power cut, a full disk)
// leaves a state that the next run reads back:
//
//   Claimed ──▶ Uploading ──▶ Uploaded ──▶ Released ──▶ Settled ──▶ the row goes
//      ▲            │             │            │            │
//      └────────────┴─────────────┴────────────┴────────────┘  forgotten: refused, lacking, or a later save kept
//
// A check-in that sends nothing (a release alone) enters at Released as its
// copy leaves (recordLeaving).
//
// A run that finds a state it did not write asks the table in
// CheckInStateMachine.cpp what to do, after at most one question to the
// server; what the row's marks make a later run do stands beside it. No road
// decides a resumption on its own.
namespace CheckInStateMachine {

enum class State {
    // A run holds the check-in; nothing is recorded as sent.
    Claimed,
    // The bytes are about to go out, or went out without a reply.
    Uploading,
    // The server answered the upload: it holds the bytes; the release is ahead.
    Uploaded,
    // The check-out is ended; the local copy's removal is ahead.
    Released,
    // The local copy left; only its row is left to go.
    Settled,
};

enum class Form {
    // A new version, or the replaced content of the document itself.
    Version,
    // A new document made of the copy, named once the server's reply came.
    NewDocument,
    // A save and sync: the copy stays, checked out.
    Sync,
};

// Whether the local copy is at its path when a run takes the check-in up.
enum class Copy { Present, Gone };

// The one question a resumed run may ask before it acts.
enum class Question {
    None,
    // Does the server's latest version hold the bytes the journal says were sent? Where the server already
    // took them, the copy is still there and the check-out is still the user's, it does without a download:
    // the bytes are on the server whatever came after them, and the copy is still the user's to check in.
    SentBytes,
    // Does the server's latest version hold the local copy? (A journal row that cannot be read whole.)
    LocalCopy,
};

enum class Answer { Holds, Lacks, Unknown, NotAsked };

// What a resumed run does.
enum class Action {
    // Forget what was sent: the check-in goes on from the row, whose change test decides what goes out.
    // Where no check-in runs (the watcher's start), the row waits as a pending check-in the user sees.
    SendAgain,
    // The row records the sent bytes as the server's; on to Uploaded.
    MarkUploaded,
    // Release the check-out where it is still the user's; then the copy leaves and the row goes. A copy saved
    // again since it was sent is a later edit: on a check-in of the copy it is sent now, on the check-out it
    // still holds; elsewhere it stays, its row marked as changed.
    ReleaseAndSettle,
    // The release is done: the copy leaves and the row goes; a later save at its path stays, with the check-out.
    RemoveCopy,
    // The copy left with its check-in: only the row goes.
    DropRow,
    // The copy left with its check-in, and a file at its path is a later save: it stays, with its row marked
    // and the check-out taken again.
    KeepLaterSave,
    // Not known yet: ask again later. Not a failed attempt.
    Wait,
    // Nothing tells what became of the upload: the user is told, nothing is sent.
    LeaveToUser,
    // No check-in took the copy away: the user's file is gone.
    NotTheCheckIns,
};

// A journal row's state and form where it can be read whole; none for a damaged row.
struct Recorded {
    State state = State::Claimed;
    Form form = Form::Version;
};

// Who takes an entry up after a restart: a resumed check-in (the check-in, the retry, the watcher's start), or
// a conflict's resolution that finds an earlier one's entry, as a version or as a new document. For a
// resolution, ReleaseAndSettle is the end of the earlier one's upload and SendAgain its own upload.
enum class TakenUpBy { Resumption, ResolutionAsVersion, ResolutionAsNewDocument };

// The question a run asks in that state; `recorded` none for a damaged row.
Question question(const std::optional<Recorded>& recorded, Copy copy, TakenUpBy taker = TakenUpBy::Resumption);
// The table: what a run does in that state with that answer.
Action action(const std::optional<Recorded>& recorded, Copy copy, Answer answer,
              TakenUpBy taker = TakenUpBy::Resumption);

// The mark a document's row keeps in its "substatestatus", which outlasts the journal's entry: a check-in that
// ends with the row kept forgets what it sent, and the mark is all a later run reads of it.
enum class Mark {
    None,
    // The edits are on the server as a new version; the copy is what went.
    UploadedAsNewVersion,
    // The copy moved on from what the server last got.
    ChangedAfterUpload,
};

// What a later run does with a copy by its row's mark.
struct MarkRule {
    // The change test counts the copy as changed whatever its date and size say: it is sent.
    bool sendsWhateverItsDates = false;
    // The check-in of a copy that the change test finds unchanged only releases: its edits are on the server.
    bool onlyReleases = false;
    // A copy whose check-in was taken up and waits holds a later save: the watcher tracks it again.
    bool tracksAgain = false;
    // The mark a resumed run writes once it finds the server holding what was sent.
    Mark onceFoundUploaded = Mark::None;
};
MarkRule ruleOf(Mark mark);
// The mark the document's row holds; None where it holds none.
Mark markOf(const QString& docid);
// The row's text for the mark.
QString textOf(Mark mark);

// What a move records beside the state.
struct Details {
    // To Uploading: the form, the local copy the bytes stand for, and the bytes that go out (hashed into the row).
    Form form = Form::Version;
    FileIdentity sent{};
    QString uploadPath{};
    // To Uploaded, for a new document: the id that the server's reply named.
    QString newDocument{};
};

struct Moved {
    bool ok = false;
    QString error;
};

// The one function that moves a document's check-in to `to`, in one
// transaction: only a move that the transition table allows from the recorded
// state is written (a refused move changes nothing and says why). To
// Uploading, the row reaches the disk before the call returns: a power cut
// after the upload must still find it. To Claimed, what was sent is forgotten.
// A move to Released or Settled of a check-in that sent nothing writes nothing
// and succeeds: such a check-in has nothing to resume but its copy's removal,
// which recordLeaving records.
Moved move(const QString& docid, State to, const Details& details = {});
// Records that the copy at `path`, as `copy` identifies it, leaves with a check-in that sent nothing: an entry
// at Released, its bytes hashed (nothing of the user's is in it, so they stand for what the server holds), so a
// run cut off after the copy left finds it gone with its check-in, not lost. A check-in with an entry keeps it.
Moved recordLeaving(const QString& docid, const FileIdentity& copy, const QString& path);

QString nameOf(State state);

}  // namespace CheckInStateMachine
