#include "Engine/CheckInStateMachine.h"

#include "Engine/CheckInJournal.h"
#include "Engine/PersistentController.h"
#include "Foundation/Enumerations.h"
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

// ---- What a run does after a restart ----
// Each row: for whom, in this state and form (none: any), with the copy present or gone (none: either), the
// question asked and, for each answer, the action. The first row that matches counts. `damaged` rows are those
// of a journal row that cannot be read whole.
struct Row {
    TakenUpBy taker;
    bool damaged;
    std::optional<State> state;
    std::optional<Form> form;
    std::optional<Copy> copy;
    Question question;
    Action holds;
    Action lacks;
    Action unknown;
};

constexpr TakenUpBy Resumed = TakenUpBy::Resumption;
constexpr TakenUpBy AsVersion = TakenUpBy::ResolutionAsVersion;
constexpr TakenUpBy AsNewDocument = TakenUpBy::ResolutionAsNewDocument;
constexpr std::nullopt_t Any = std::nullopt;

constexpr std::array kTable{
    // ---- A resumed check-in ----
    // A new document's upload without a reply: nothing on the server tells which document it made, if any, and
    // sending again could make a second one.
    Row{Resumed, false, State::Uploading, Form::NewDocument, Copy::Present, Question::None, Action::LeaveToUser,
        Action::LeaveToUser, Action::LeaveToUser},
    // The copy leaves only after its release, but the steps after the upload reach the disk later than the
    // removal may: a power cut can leave this state with the copy gone and the server holding the bytes, which
    // settles it. Lacking them, the copy went some other way.
    Row{Resumed, false, State::Uploading, Form::Version, Copy::Gone, Question::SentBytes, Action::MarkUploaded,
        Action::NotTheCheckIns, Action::Wait},
    Row{Resumed, false, State::Uploading, Any, Copy::Gone, Question::None, Action::NotTheCheckIns,
        Action::NotTheCheckIns, Action::NotTheCheckIns},
    // An upload (a version, a replace or a sync's) without a reply: the server's latest version tells whether it
    // landed. Sending again without knowing could put the edits in twice.
    Row{Resumed, false, State::Uploading, Any, Copy::Present, Question::SentBytes, Action::MarkUploaded,
        Action::SendAgain, Action::Wait},
    // The reply named the new document, which holds the edits: only the source's release and the clean-up are left.
    Row{Resumed, false, State::Uploaded, Form::NewDocument, Any, Question::None, Action::ReleaseAndSettle,
        Action::ReleaseAndSettle, Action::ReleaseAndSettle},
    // The server took the bytes. Where the check-out is no longer the user's, whether they are still its latest
    // version tells whether the release that went was this check-in's; lacking them, another's version came
    // after, and the row decides (a conflict where the copy is not what the server holds).
    Row{Resumed, false, State::Uploaded, Any, Copy::Present, Question::SentBytes, Action::ReleaseAndSettle,
        Action::SendAgain, Action::Wait},
    // Cut off after the copy left, before the release step of this layout was written.
    Row{Resumed, false, State::Uploaded, Any, Copy::Gone, Question::SentBytes, Action::ReleaseAndSettle,
        Action::NotTheCheckIns, Action::Wait},
    Row{Resumed, false, State::Released, Any, Copy::Present, Question::None, Action::RemoveCopy, Action::RemoveCopy,
        Action::RemoveCopy},
    Row{Resumed, false, State::Released, Any, Copy::Gone, Question::None, Action::DropRow, Action::DropRow,
        Action::DropRow},
    // A file at the path of a copy that left is a save that landed during or after the removal.
    Row{Resumed, false, State::Settled, Any, Copy::Present, Question::None, Action::KeepLaterSave,
        Action::KeepLaterSave, Action::KeepLaterSave},
    Row{Resumed, false, State::Settled, Any, Copy::Gone, Question::None, Action::DropRow, Action::DropRow,
        Action::DropRow},
    // What a damaged row sent is not known: the local copy is compared with the server's latest version. The
    // server holding it, the check-in only ends; lacking it, sending it cannot put it in twice.
    Row{Resumed, true, Any, Any, Copy::Present, Question::LocalCopy, Action::MarkUploaded, Action::SendAgain,
        Action::Wait},
    Row{Resumed, true, Any, Any, Copy::Gone, Question::None, Action::NotTheCheckIns, Action::NotTheCheckIns,
        Action::NotTheCheckIns},

    // ---- A conflict's resolution as a new document ----
    // The reply named the document, which holds the edits: only the earlier resolution's end is left. Without a
    // name, the user, who saw the resolution fail, asked for it again: the upload goes.
    Row{AsNewDocument, false, State::Uploading, Form::NewDocument, Any, Question::None, Action::SendAgain,
        Action::SendAgain, Action::SendAgain},
    Row{AsNewDocument, false, Any, Form::NewDocument, Any, Question::None, Action::ReleaseAndSettle,
        Action::ReleaseAndSettle, Action::ReleaseAndSettle},
    Row{AsNewDocument, false, Any, Any, Any, Question::None, Action::SendAgain, Action::SendAgain, Action::SendAgain},
    Row{AsNewDocument, true, Any, Any, Any, Question::None, Action::SendAgain, Action::SendAgain, Action::SendAgain},

    // ---- A conflict's resolution as a version ----
    // An earlier upload as a new document is no version of this one.
    Row{AsVersion, false, Any, Form::NewDocument, Any, Question::None, Action::SendAgain, Action::SendAgain,
        Action::SendAgain},
    // An earlier version's upload: the server's latest version tells whether it landed; a damaged row leaves the
    // local copy to be compared.
    Row{AsVersion, false, Any, Any, Any, Question::SentBytes, Action::ReleaseAndSettle, Action::SendAgain,
        Action::Wait},
    Row{AsVersion, true, Any, Any, Any, Question::LocalCopy, Action::ReleaseAndSettle, Action::SendAgain,
        Action::Wait},
};

template <typename Value>
bool fits(const std::optional<Value>& wanted, const Value& value)
{
    return !wanted || *wanted == value;
}

const Row* rowFor(const std::optional<Recorded>& recorded, Copy copy, TakenUpBy taker)
{
    for (const Row& row : kTable) {
        const bool sameState = row.damaged ? !recorded
                                           : recorded && fits(row.state, recorded->state) &&
                                                 fits(row.form, recorded->form);
        if (row.taker == taker && sameState && fits(row.copy, copy))
            return &row;
    }
    return nullptr;
}

// ---- What a row's mark makes a later run do ----
struct MarkRow {
    Mark mark;
    MarkRule rule;
};

constexpr std::array kMarks{
    // The date and size decide; the check-in releases as it sends.
    MarkRow{Mark::None, {.onceFoundUploaded = Mark::UploadedAsNewVersion}},
    // Only the release is left, the next run finding the copy unchanged against what was sent.
    MarkRow{Mark::UploadedAsNewVersion, {.onlyReleases = true, .onceFoundUploaded = Mark::UploadedAsNewVersion}},
    // A save after the upload keeps its mark, so the change test still sees it.
    MarkRow{Mark::ChangedAfterUpload,
            {.sendsWhateverItsDates = true, .tracksAgain = true, .onceFoundUploaded = Mark::ChangedAfterUpload}},
};

const QString kChangedAfterUpload = QStringLiteral("changedAfterUpload");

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

Question question(const std::optional<Recorded>& recorded, Copy copy, TakenUpBy taker)
{
    const Row* row = rowFor(recorded, copy, taker);
    return row ? row->question : Question::None;
}

Action action(const std::optional<Recorded>& recorded, Copy copy, Answer answer, TakenUpBy taker)
{
    const Row* row = rowFor(recorded, copy, taker);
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

MarkRule ruleOf(Mark mark)
{
    for (const MarkRow& row : kMarks) {
        if (row.mark == mark)
            return row.rule;
    }
    return {};
}

QString textOf(Mark mark)
{
    switch (mark) {
    case Mark::None:
        break;
    case Mark::UploadedAsNewVersion:
        return rawValue(PersistentState::uploadedAsNewVersion);
    case Mark::ChangedAfterUpload:
        return kChangedAfterUpload;
    }
    return QString();
}

Mark markOf(const QString& docid)
{
    const QString text = PersistentController::GetState(docid, PersistentAttribute::subStateStatus).toString();
    for (const Mark mark : {Mark::UploadedAsNewVersion, Mark::ChangedAfterUpload}) {
        if (text == textOf(mark))
            return mark;
    }
    return Mark::None;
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

Moved recordLeaving(const QString& docid, const FileIdentity& copy, const QString& path)
{
    if (CheckInJournal::read(docid).kind != CheckInJournal::Reading::Kind::None)
        return {true, QString()};
    CORVANE_LOG(QStringLiteral("The check-in of ") + docid + QStringLiteral(" sent nothing; its copy leaves"),
                LogLevel::Info, kTag);
    const std::optional<QByteArray> sha256 = CheckInJournal::sha256Of(path);
    const CheckInJournal::Entry leaving{
        .state = State::Released, .sent = copy, .sha256 = sha256.value_or(QByteArray())};
    const bool recorded = CheckInJournal::record(docid, leaving);
    return {recorded, recorded ? QString() : QStringLiteral("the journal could not be written")};
}

}  // namespace CheckInStateMachine
