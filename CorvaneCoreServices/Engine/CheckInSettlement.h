#pragma once

#include "Platform/FileIdentity.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// How a road that sent a local copy's content to the server ends, the same on
// every road. Its steps run in this order, each only where the one before
// lets it: the working file must still be the one whose content was sent; the
// check-out is released; the file leaves (to the Trash, or for good as the
// setting says), recorded in the journal as leaving with its check-in also
// where nothing was uploaded; the row goes. A file that changed before it could leave
// stays with its row, the row marked as changed, and the check-out is kept, so
// the next check-in sends the newer content.
struct CheckInSettlement {
    enum class Release {
        Ended,
        // The server shows no check-out of the user's to end.
        NothingHeld,
        Refused,
    };
    enum class IfNotReleased {
        // The file and the row stay for a retry of the release.
        Stop,
        // The edits went to the server as something new: the file and the row go all the same.
        Finish,
        // The file goes; the row keeps the failure that the release recorded.
        FinishKeepingRow,
    };
    enum class FileEnd {
        Remove,             // to the Trash or for good, as the setting says
        RemovePermanently,  // a plain upload's file
        // The file stays tracked and checked out (save and sync): its row
        // records what was sent, marked as changed where the file moved on.
        Keep,
        // The file already left, in a run cut off before its row went: only the row and side file are left.
        AlreadyGone,
    };

    QString docid{};  // the row; empty for a file that has none
    QString workingPath{};
    FileIdentity sent{};
    // Ends the check-out; none where there is nothing to release.
    std::function<Release()> release{};
    // What a refused release leads to.
    IfNotReleased ifNotReleased = IfNotReleased::Stop;
    // The upload itself checked the document in (a replace).
    bool releasedByUpload = false;
    FileEnd fileEnd = FileEnd::Remove;
};

// The file at the settlement's working path where it still holds what was sent: the very file in the same
// state, or one written again with exactly the sent bytes, which needs no second upload. None where it moved on.
std::optional<FileIdentity> sentCopyAt(const CheckInSettlement& settlement);

// Where a settlement ended.
enum class Settled {
    Finished,
    // The user saved again before the file could leave: the file and its row stay.
    ChangedMeanwhile,
    NotReleased,
    // The server holds the edits, but the file could not leave; the row waits for a retry.
    NotRemoved,
};

// Writes values of a row that record what the server already holds, trying
// again a few times before it gives up: a full disk or a busy store must not
// leave a row that later reads as edits still to send. False when it gave up.
bool recordWhatTheServerHolds(const QString& docid, const QVariantMap& values);

// Records the edits as on the server as a new version, with the mark that
// makes the next run of an unchanged copy only release (CheckInStateMachine's
// marks). Only the check-in writes "substatestatus", so the mark outlasts the
// release steps and restarts.
void markUploadedAsNewVersion(const QString& docid, const FileIdentity& sent);
