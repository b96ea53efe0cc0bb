#include "Engine/CheckInStateMachine.h"

#include "Engine/CheckInJournal.h"
#include "Session/Global.h"

#include <array>

namespace CheckInStateMachine {

namespace {

const QString kTag = QStringLiteral("CICOM:Journal");

// ---- The moves a check-in makes ----
struct Transition {
    State from;
    State to;
};

// A move not listed here is refused. Forgetting (to Claimed) is allowed from every state.
constexpr std::array kTransitions{
    // A new upload: after a claim, or over an earlier upload that its road settled or a sync replaces.
    Transition{State::Claimed, State::Uploading},
    Transition{State::Uploading, State::Uploading},
    Transition{State::Uploaded, State::Uploading},
    // The server's reply came, or a resumed run found the server holding the bytes.
    Transition{State::Uploading, State::Uploaded},
    // The check-out ended (or the upload ended it, or the road finishes without it): the copy may leave.
    Transition{State::Uploaded, State::Released},
    Transition{State::Released, State::Released},
    // The copy left; an earlier layout's run left it at the release step, whose copy may already be gone.
    Transition{State::Released, State::Settled},
    Transition{State::Uploaded, State::Settled},
    Transition{State::Settled, State::Settled},
};

bool allowed(const std::optional<Recorded>& from, State to)
{
    if (to == State::Claimed)
        return true;
    // A row that cannot be read whole is forgotten first; nothing is built on it.
    if (!from)
        return false;
    for (const Transition& transition : kTransitions) {
        if (transition.from == from->state && transition.to == to)
            return true;
    }
    return false;
}

// ---- What a resumed run does ----
// Each row: in this state and form (none: any), with the copy present or gone (none: either), the question asked
// and, for each answer, the action. The first row that matches counts. `damaged` rows are those of a journal row
// that cannot be read whole.
struct Row {
    bool damaged;
    State state;
    std::optional<Form> form;
    std::optional<Copy> copy;
    Question question;
    Action holds;
    Action lacks;
    Action unknown;
};

constexpr std::array kTable{
    // A new document's upload without a reply: nothing on the server tells which document it made, if any, and
    // sending again could make a second one.
    Row{false, State::Uploading, Form::NewDocument, Copy::Present, Question::None, Action::LeaveToUser,
        Action::LeaveToUser, Action::LeaveToUser},
    // The copy leaves only after its release: a copy gone before that went some other way.
    Row{false, State::Uploading, std::nullopt, Copy::Gone, Question::None, Action::NotTheCheckIns,
        Action::NotTheCheckIns, Action::NotTheCheckIns},
    // An upload (a version, a replace or a sync's) without a reply: the server's latest version tells whether it
    // landed. Sending again without knowing could put the edits in twice.
    Row{false, State::Uploading, std::nullopt, Copy::Present, Question::SentBytes, Action::MarkUploaded,
        Action::SendAgain, Action::Wait},
    // The reply named the new document, which holds the edits: only the source's release and the clean-up are left.
    Row{false, State::Uploaded, Form::NewDocument, std::nullopt, Question::None, Action::ReleaseAndSettle,
        Action::ReleaseAndSettle, Action::ReleaseAndSettle},
    // The server took the bytes. Where the check-out is no longer the user's, whether they are still its latest
    // version tells whether the release that went was this check-in's; lacking them, another's version came
    // after, and the row decides (a conflict where the copy is not what the server holds).
    Row{false, State::Uploaded, std::nullopt, Copy::Present, Question::SentBytes, Action::ReleaseAndSettle,
        Action::SendAgain, Action::Wait},
    // Cut off after the copy left, before the release step of this layout was written.
    Row{false, State::Uploaded, std::nullopt, Copy::Gone, Question::SentBytes, Action::ReleaseAndSettle,
        Action::NotTheCheckIns, Action::Wait},
    Row{false, State::Released, std::nullopt, Copy::Present, Question::None, Action::RemoveCopy, Action::RemoveCopy,
        Action::RemoveCopy},
    Row{false, State::Released, std::nullopt, Copy::Gone, Question::None, Action::DropRow, Action::DropRow,
        Action::DropRow},
    // A file at the path of a copy that left is a save that landed during or after the removal.
    Row{false, State::Settled, std::nullopt, Copy::Present, Question::None, Action::KeepLaterSave,
        Action::KeepLaterSave, Action::KeepLaterSave},
    Row{false, State::Settled, std::nullopt, Copy::Gone, Question::None, Action::DropRow, Action::DropRow,
        Action::DropRow},
    // What a damaged row sent is not known: the local copy is compared with the server's latest version. The
    // server holding it, the check-in only ends; lacking it, sending it cannot put it in twice.
    Row{true, State::Claimed, std::nullopt, Copy::Present, Question::LocalCopy, Action::MarkUploaded,
        Action::SendAgain, Action::Wait},
    Row{true, State::Claimed, std::nullopt, Copy::Gone, Question::None, Action::NotTheCheckIns,
        Action::NotTheCheckIns, Action::NotTheCheckIns},
};

const Row* rowFor(const std::optional<Recorded>& recorded, Copy copy)
{
    for (const Row& row : kTable) {
        const bool sameState = row.damaged ? !recorded : recorded && row.state == recorded->state &&
                                                             (!row.form || *row.form == recorded->form);
        if (sameState && (!row.copy || *row.copy == copy))
            return &row;
    }
    return nullptr;
}

}  // namespace

QString nameOf(State state)
{
    switch (state) {
    case State::Claimed:
        return QStringLiteral("claimed");
    case State::Uploading:
        return QStringLiteral("uploading");
    case State::Uploaded:
        return QStringLiteral("uploaded");
    case State::Released:
        return QStringLiteral("released");
    case State::Settled:
        return QStringLiteral("settled");
    }
    return QString();
}

Question question(const std::optional<Recorded>& recorded, Copy copy)
{
    const Row* row = rowFor(recorded, copy);
    return row ? row->question : Question::None;
}

Action action(const std::optional<Recorded>& recorded, Copy copy, Answer answer)
{
    const Row* row = rowFor(recorded, copy);
    // A state without a row of its own (a claim) has nothing to resume.
    if (!row)
        return Action::SendAgain;
    switch (answer) {
    case Answer::Holds:
    case Answer::NotAsked:
        return row->holds;
    case Answer::Lacks:
        return row->lacks;
    case Answer::Unknown:
        break;
    }
    return row->unknown;
}

Moved move(const QString& docid, State to, const Details& details)
{
    CheckInJournal::Entry entry{.state = to, .form = details.form, .sent = details.sent,
                                .newDocument = details.newDocument};
    if (to == State::Uploading) {
        const std::optional<QByteArray> sha256 = CheckInJournal::sha256Of(details.uploadPath);
        if (!sha256)
            return {false, QStringLiteral("the bytes to send could not be read: ") + details.uploadPath};
        entry.sha256 = *sha256;
    }
    CORVANE_LOG(QStringLiteral("The check-in of ") + docid + QStringLiteral(" moves to ") + nameOf(to) +
                    (to == State::Uploading ? QStringLiteral(", sending %1 bytes ").arg(details.sent.size) +
                                                  QString::fromLatin1(entry.sha256.toHex())
                                            : QString()),
                LogLevel::Info, kTag);
    const CheckInJournal::Written written = CheckInJournal::move(
        docid, entry, [to](const std::optional<Recorded>& from) { return allowed(from, to); },
        to == State::Uploading);
    return {written.ok, written.error};
}

}  // namespace CheckInStateMachine
