/*
 * Asks the server about one document, either its check-out state or its profile, and hands the
 * caller the answer whether the call succeeded or not. On the way both queries pass the outcome to
 * apiResultProccessing with substate set, so a success leaves the row's currentstatus alone while
 * a failure is written to the row and shown to the user.
 */
#include "Engine/CheckInAndCheckOutManager.h"

#include "Engine/PersistentController.h"
#include "Foundation/DebugDescription.h"
#include "Session/Global.h"

namespace {

const QString kTag = QStringLiteral("CICOM");

QString describe(const CheckedOutRecord& record)
{
    // The texts go in through one arg call, so a percent sign with a digit inside an error
    // description is not taken for a placeholder.
    return QStringLiteral("state %1 status %2 inUseBy %3 access %4 errorDescription %5")
        .arg(QString::number(static_cast<long long>(record.state)),
             debugDescription(record.status), record.InUseBy,
             rawValue(record.access), record.errorDescription);
}

}  // namespace

CheckedOutRecord CheckInAndCheckOutManager::checkIfDocumentIsAlreadyCheckedOut(const QString& docid,
                                                                               const QString& action)
{
    CORVANE_LOG(QStringLiteral("Begin checkIfDocumentIsAlreadyCheckedOut"), LogLevel::Info, kTag);
    const CheckedOutResult answer = m_corvaneRestAPI.IsDocumentCheckedOut(docid);
    // The sub-state is written before the answer's state is looked at, so it records that the
    // question was asked, even when the call failed.
    PersistentController::updatePersistent(docid,
                                           {{rawValue(PersistentAttribute::subState), rawValue(PersistentState::isDocChekedOut)}});
    apiResultProccessing(docid, answer.state, action, answer.errorDescription, answer.errorCode, true, QString(),
                         true);
    // Designated initializers must keep the order in which the fields are declared. The answer's
    // errorCode is not copied here; it goes to apiResultProccessing above.
    const CheckedOutRecord record{
        .state = answer.state,
        .status = answer.isCheckedOut,
        .fullFileName = answer.fullFileName,
        .IsInUse = answer.IsInUse,
        .InUseBy = answer.InUseBy,
        .InUseByDescription = answer.InUseByDescription,
        .fileExt = answer.fileExt,
        .operatorName = answer.operatorName,
        .author = answer.author,
        .message = answer.message,
        .errorDescription = answer.errorDescription,
        .docProfile = answer.docProfile,
        .access = answer.access,
    };
    CORVANE_LOG(QStringLiteral("End checkIfDocumentIsAlreadyCheckedOut result:") + describe(record), LogLevel::Info,
                kTag);
    return record;
}

DocumentProfileResult CheckInAndCheckOutManager::GetDocumentProfile(const QString& docid)
{
    const DocumentProfileResult profile = m_corvaneRestAPI.GetDocumentProfile(docid);
    // A profile read is no outcome of the document's row: its success leaves a check-in that waits listed.
    apiResultProccessing(docid, profile.state, rawValue(NotificationAction::saveasnewversion),
                         profile.errorDescription, profile.errorCode, true, QString(), true);
    return profile;
}
