/*
 * Turns the outcome of a server call into the document's stored status and, for failures, a
 * notification. apiResultProccessing is the entry: it settles successes and expired logins itself
 * and sends the other states to ResultProccessor. That method picks a message and a mapping code
 * from the configured error map, derives from the code whether the failure is permanent or
 * temporary, notifies the user and writes the row. The stored status feeds back into later calls,
 * because a check-in step that succeeds does not overwrite an earlier failure.
 */
#include "Engine/CheckInAndCheckOutManager.h"

#include "Engine/PersistentController.h"
#include "Engine/PersistentQueries.h"
#include "Engine/PersistentSchema.h"
#include "Foundation/Constants.h"
#include "Platform/PlistValue.h"
#include "Session/CorvaneConfiguration.h"
#include "Session/Global.h"

namespace {

const QString kTag = QStringLiteral("CICOM");
// Stands in wherever the error map gives no code. It lies below the permanent range of
// checkFailType, so an error the map does not know counts as temporary.
constexpr long long kDefaultMappingCode = 3000;

QString mapKey(Constants::ErrorMapAttributes attribute)
{
    return rawValue(attribute);
}

// An entry that is missing or no dictionary reads as empty.
QVariantMap errorEntry(const QVariant& entry)
{
    return PlistValue::asDictionary(entry).value_or(QVariantMap());
}

// An entry without a message gives an empty string, which the callers read as "nothing found".
QString notificationMessageOf(const QVariantMap& entry)
{
    return PlistValue::stringValue(entry, mapKey(Constants::ErrorMapAttributes::notificationmessage))
        .value_or(QString());
}

long long mappingCodeOf(const QVariantMap& entry)
{
    return PlistValue::integerValue(entry, mapKey(Constants::ErrorMapAttributes::mappingcode))
        .value_or(kDefaultMappingCode);
}

// The release's action names the failure itself, without "failed".
const QString kKeptForCheckIn =
    QStringLiteral("The copy is kept: open the document again and close it to check it in.");

QString notificationText(const QString& action, const QString& message)
{
    // The comparison is exact, unlike the case-insensitive one for check-ins. With action "A" and
    // message "m" the general form below gives "A failed-m", and this branch gives "A-m".
    if (action == rawValue(NotificationAction::unlockFail)) {
        const QString text = action + QLatin1Char('-') + message;
        CORVANE_LOG(QStringLiteral("action unlockFail :") + text, LogLevel::Warning, kTag);
        return text;
    }
    const QString text = action + QStringLiteral(" failed-") + message;
    CORVANE_LOG(QStringLiteral("action not unlockFail :") + text, LogLevel::Warning, kTag);
    return text;
}

// A row whose check-in failed keeps its failure through the steps of a later
// check-in that go through (the session check of a retry, an upload before a
// refused release): only the check-in's end, its row gone or its failure
// written again, changes what it counts as. The count of pending check-ins,
// which the agent's badge shows, would else drop at each pass of the retries
// and come back with its failure.
bool keepsItsFailure(const QString& docid, const QString& action)
{
    // Other actions may replace a stored failure with success, so they skip the query.
    if (action.compare(rawValue(NotificationAction::checkin), Qt::CaseInsensitive) != 0)
        return false;
    PersistentQueries::Filter filter;
    filter.addEqual(PersistentAttribute::documentid, docid);
    QString error;
    const std::optional<QVariant> status =
        PersistentQueries::firstValue(PersistentSchema::column(PersistentAttribute::currentstatus), filter, error);
    // When no status can be read there is no failure to protect, so the caller goes on and writes
    // success.
    if (!status || !status->isValid())
        return false;
    const QString text = status->toString();
    return text == rawValue(Persistentresult::permanentfailed) || text == rawValue(Persistentresult::temporaryfailed);
}

}  // namespace

// The state alone selects the branch. The substate flag matters for Success only: a failure is
// written to the row even when the call was a mere query.
void CheckInAndCheckOutManager::apiResultProccessing(const QString& docid, ApiReturnState state,
                                                     const QString& action, const QString& errorDescription,
                                                     const QString& errorCode, bool showNotification,
                                                     const QString& filename, bool substate)
{
    CORVANE_LOG(QStringLiteral("Begin apiResultProccessing"), LogLevel::Info, kTag);
    // There is no default branch, so a state added to the enum later would pass through with the
    // row unchanged until it gets a case here.
    switch (state) {
    case ApiReturnState::Success:
        CORVANE_LOG(QStringLiteral("apiResultProccessing Success"), LogLevel::Info, kTag);
        // Tested before keepsItsFailure, which spares a sub-step the database query.
        if (substate) {
            CORVANE_LOG(QStringLiteral("apiResultProccessing Success:substate"), LogLevel::Info, kTag);
        } else if (keepsItsFailure(docid, action)) {
            CORVANE_LOG(QStringLiteral("apiResultProccessing Success: the row keeps its failure until its check-in ends"),
                        LogLevel::Info, kTag);
        } else {
            PersistentController::updatePersistent(
                docid, {{rawValue(PersistentAttribute::currentstatus), rawValue(Persistentresult::success)}});
        }
        break;
    case ApiReturnState::UnAuthorized:
        CORVANE_LOG(QStringLiteral("apiResultProccessing UnAuthorized show login dialog"), LogLevel::Info, kTag);
        // A missing login counts as temporary whatever the error code says. The error map is not
        // consulted, the description is stored as it came, and the row's mappingcode keeps its
        // former value. The login dialog takes the place of a notification.
        PersistentController::updatePersistent(
            docid, {{rawValue(PersistentAttribute::currentstatus), rawValue(Persistentresult::temporaryfailed)},
                    {rawValue(PersistentAttribute::failedmessage), errorDescription}});
        Global::showLoginDialog();
        break;
    case ApiReturnState::Failure:
    case ApiReturnState::Error:
        CORVANE_LOG(QStringLiteral("apiResultProccessing Failure"), LogLevel::Warning, kTag);
        ResultProccessor(docid, action, false, errorDescription, errorCode, showNotification, filename);
        break;
    // A cancelled call, or one without a result, is handled like an error: the row gets a failed
    // status and the user is notified if showNotification is set.
    case ApiReturnState::None:
    case ApiReturnState::Cancelled:
        CORVANE_LOG(QStringLiteral("apiResultProccessing None"), LogLevel::Info, kTag);
        ResultProccessor(docid, action, false, errorDescription, errorCode, showNotification, filename);
        break;
    }
    CORVANE_LOG(QStringLiteral("End apiResultProccessing"), LogLevel::Info, kTag);
}

// Records a failure. With conflict set, the given description, the default mapping code and the
// permanent status stand as they are; otherwise all three are worked out from the error map.
void CheckInAndCheckOutManager::ResultProccessor(const QString& docid, const QString& action, bool conflict,
                                                 const QString& errorDescription, const QString& errorCode,
                                                 bool showNotification, const QString& filenameonly)
{
    CORVANE_LOG(QStringLiteral("Begin ResultProccessor"), LogLevel::Info, kTag);
    // The name shown to the user comes from the first source that has one: the caller's file name,
    // the cached data, then the formatted document id.
    QString displayName = filenameonly;
    if (!displayName.isEmpty()) {
        CORVANE_LOG(QStringLiteral("filenameonly is not Empty ") + displayName, LogLevel::Info, kTag);
    } else {
        displayName = getFileNameFromCacheData(docid);
        CORVANE_LOG(QStringLiteral("filenameonly is Empty,getFileNameFromCacheData ") + displayName, LogLevel::Info,
                    kTag);
        if (displayName.isEmpty()) {
            displayName = getFormattedDocid(docid);
            CORVANE_LOG(QStringLiteral("filenameonly is Empty,getFormattedDocid ") + displayName, LogLevel::Info,
                        kTag);
        }
    }

    QString failedMessage = errorDescription;
    long long mappingCode = kDefaultMappingCode;
    // Set directly for a conflict, since checkFailType would make the default code 3000 a
    // temporary failure.
    QString status = rawValue(Persistentresult::permanentfailed);
    if (conflict) {
        CORVANE_LOG(QStringLiteral("ResultProccessor conflict"), LogLevel::Warning, kTag);
    } else {
        CORVANE_LOG(QStringLiteral("ResultProccessor error"), LogLevel::Warning, kTag);
        // The weakest choice comes first and is replaced when something better exists: the map's
        // message for the code, or else the description from the API.
        failedMessage = Constants::unknownError();
        if (const QString mapped = getMessageFromErrorMap(errorCode); !mapped.isEmpty()) {
            CORVANE_LOG(QStringLiteral("ResultProccessor fetched error message from Map"), LogLevel::Info, kTag);
            failedMessage = mapped;
        } else if (!errorDescription.isEmpty()) {
            CORVANE_LOG(QStringLiteral("ResultProccessor error message returned from API"), LogLevel::Info, kTag);
            failedMessage = errorDescription;
        }
        CORVANE_LOG(QStringLiteral("ResultProccessor error message:") + failedMessage, LogLevel::Warning, kTag);
    }

    if (!conflict) {
        CORVANE_LOG(QStringLiteral("apiResultProccessing error code ") + errorCode, LogLevel::Warning, kTag);
        // The lookup gets the original errorDescription, not failedMessage, which may by now hold
        // the mapped or the unknown-error text.
        mappingCode = getMappingCodeFromErrorMap(errorCode, errorDescription);
        status = checkFailType(mappingCode);
    }
    // Built apart from failedMessage, so the action prefix and the check-in hint appended below
    // reach the notification but not the row.
    QString text = notificationText(action, failedMessage);
    // Without retries nothing tries the check-in again by itself: the user must
    // know that the edits wait in the copy, and how to send them.
    if (action.compare(rawValue(NotificationAction::checkin), Qt::CaseInsensitive) == 0 &&
        status == rawValue(Persistentresult::temporaryfailed) &&
        !Global::Config().EnableRetry())
        text += QLatin1Char('\n') + kKeptForCheckIn;
    if (showNotification) {
        CORVANE_LOG(QStringLiteral("showNotification is true"), LogLevel::Info, kTag);
        helper.showDetailedNotificationAlert(false, displayName, text);
    }
    // Status, message and mapping code go into one update, so that the row describes a single
    // failure. This happens even when the notification is suppressed.
    PersistentController::updatePersistent(docid, {{rawValue(PersistentAttribute::currentstatus), status},
                                                   {rawValue(PersistentAttribute::failedmessage), failedMessage},
                                                   {rawValue(PersistentAttribute::mappingcode), mappingCode}});
    CORVANE_LOG(QStringLiteral("End ResultProccessor"), LogLevel::Info, kTag);
}

// Both ends of the range are included: 3004 and 3025 are permanent, while 3003, 3026 and the
// default 3000 are temporary. The result is the text stored as currentstatus, which
// keepsItsFailure later compares.
QString CheckInAndCheckOutManager::checkFailType(long long MapCode)
{
    const bool permanent = MapCode >= 3004 && MapCode <= 3025;
    return rawValue(permanent ? Persistentresult::permanentfailed : Persistentresult::temporaryfailed);
}

// Gives an empty string for a code that is not in the map or whose entry has no message;
// ResultProccessor then falls back to the description.
QString CheckInAndCheckOutManager::getMessageFromErrorMap(const QString& errorCode)
{
    return notificationMessageOf(errorEntry(Global::Config().ErrorCodeMap().value(errorCode)));
}

// Looks up by code if there is one, else by description. For example, an unknown code with a
// description that does match an entry still gives 3000, and so a temporary failure.
long long CheckInAndCheckOutManager::getMappingCodeFromErrorMap(const QString& errorCode,
                                                                const QString& errorDescription)
{
    CORVANE_LOG(QStringLiteral("Begin getMappingCodeFromErrorMap errorCode:") + errorCode +
                    QStringLiteral(" errorDescription: ") + errorDescription,
                LogLevel::Info, kTag);
    if (!errorCode.isEmpty()) {
        CORVANE_LOG(QStringLiteral("if case errorCode:") + errorCode + QStringLiteral(" not empty"), LogLevel::Info,
                    kTag);
        // A given code decides alone: its description is not looked up.
        const QVariantMap entry = errorEntry(Global::Config().ErrorCodeMap().value(errorCode));
        if (entry.isEmpty())
            return kDefaultMappingCode;
        CORVANE_LOG(QStringLiteral("if errorDetails ") + debugDescription(QVariant(entry)) +
                        QStringLiteral(" not empty"),
                    LogLevel::Info, kTag);
        return mappingCodeOf(entry);
    }
    // Without this exit an empty description would match the first entry that has no message,
    // since such a message also reads as empty.
    if (errorDescription.isEmpty())
        return kDefaultMappingCode;
    CORVANE_LOG(QStringLiteral("else if case errorDescription:") + errorDescription + QStringLiteral(" not empty"),
                LogLevel::Info, kTag);
    // The map is ordered by code, so a description shared by two entries always gives the lower code's.
    const QVariantMap map = Global::Config().ErrorCodeMap();
    const QString wanted = errorDescription.toLower();
    // Both iterators come from the one local map; asking the configuration for each of them could
    // pair iterators of two different copies.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QVariantMap entry = errorEntry(it.value());
        const QString message = notificationMessageOf(entry);
        // The whole text must agree apart from case; a description that merely contains the
        // message does not match.
        if (message.toLower() == wanted) {
            CORVANE_LOG(QStringLiteral("else if case errorDescriptionInMap:") + message +
                            QStringLiteral(" matches errorDescriptionInMap: ") + message,
                        LogLevel::Info, kTag);
            return mappingCodeOf(entry);
        }
    }
    // The description matched no entry, so the failure is treated as temporary.
    return kDefaultMappingCode;
}
