// Whether the server permits the signed-in user one operation on a document or a folder.
#include "RestV2/RestApiVersion2.h"

#include "Rest/RestReplyShape.h"
#include "Session/SourceLog.h"

namespace {

constexpr const char* kTag = "REST:V2";

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

// Sends one GET and reads a single boolean named by key from the reply's "data" object. Result
// must have the members allowed and state. The whole outcome is returned, not just the result,
// because addContentOperationAllowed has to look at how a refused call ended.
template <typename Result>
RestApiVersion2::FrameOutcome<Result> RestApiVersion2::permittedOperation(const QUrl& url, const char* key,
                                                                          const char* readLog, UrlLogging urlLogging,
                                                                          std::source_location where)
{
    return exchange<Result>(
        frameRequest(url, "GET", TokenForm::Header, urlLogging, where), {},
        [key, readLog, where](Result& result, const QJsonValue& json, const HTTPURLResponse&) {
            const std::optional<QJsonObject> data = RestReplyShape::dataObject(json);
            const std::optional<bool> allowed = data ? RestReplyShape::boolean(*data, key) : std::nullopt;
            // A reply without "data", or with a key that holds no boolean, leaves the result as it
            // began. That keeps an unread permission apart from one the server denied.
            if (!allowed)
                return;
            result.allowed = *allowed;
            // Success means the question was answered, not that the operation is permitted:
            // "unlock": false gives allowed false together with Success.
            result.state = ApiReturnState::Success;
            if (readLog)
                SourceLog::write(QLatin1String(readLog) + boolText(*allowed), LogLevel::Debug, kTag, where);
        },
        {200}, {}, where);
}

// Shared path of the two document queries, which differ in the key and the log texts. The end text
// is written once the exchange is over; the two early returns leave without it.
AllowedResult RestApiVersion2::documentOperationAllowed(const QString& documentID, const char* key,
                                                        const char* readLog, const char* endText,
                                                        std::source_location where)
{
    if (!validateParams())
        return failedPrecondition<AllowedResult>();
    const std::optional<QUrl> url = libraryScopedUrl(
        helper->getLibraryId(documentID), {QStringLiteral("documents"), documentID, QStringLiteral("operations")});
    if (!url)
        return invalidUrl<AllowedResult>();
    const AllowedResult result = permittedOperation<AllowedResult>(*url, key, readLog, {}, where).result;
    SourceLog::write(QString::fromLatin1(endText), LogLevel::Info, kTag, where);
    return result;
}

AllowedResult RestApiVersion2::isNewVersionAllowed(const QString& _documentID)
{
    CORVANE_LOG(QStringLiteral(" Begin IsNewVesionAllowed"), LogLevel::Info, kTag);
    return documentOperationAllowed(_documentID, "create_new_version", "create_new_version :- ", "End IsNewVesionAllowed");
}

AllowedResult RestApiVersion2::isUnLockAllowed(const QString& _documentID)
{
    CORVANE_LOG(QStringLiteral("Begin IsUnLockAllowed"), LogLevel::Info, kTag);
    return documentOperationAllowed(_documentID, "unlock", " Unlock :- ", " End IsUnLockAllowed");
}

AllowedWithMessageResult RestApiVersion2::addContentOperationAllowed(const QString& _folderID)
{
    CORVANE_LOG(QStringLiteral("REST:V2: Begin AddContentOperationAllowed"), LogLevel::Info, "");
    if (!validateParams())
        return failedPrecondition<AllowedWithMessageResult>();
    const std::optional<QUrl> url = libraryScopedUrl(
        helper->getLibId(_folderID), {QStringLiteral("folders"), _folderID, QStringLiteral("operations")});
    if (!url)
        return invalidUrl<AllowedWithMessageResult>();
    FrameOutcome<AllowedWithMessageResult> outcome =
        permittedOperation<AllowedWithMessageResult>(*url, "add_content", nullptr, UrlLogging{" REST API URL - "});
    // For these outcomes the error text is copied into message as well, so a caller that reads the
    // message alone still learns the reason. In the other cases message stays as the exchange left
    // it.
    if (refusedOtherwise(outcome))
        outcome.result.message = outcome.result.errorDescription;
    CORVANE_LOG(QStringLiteral("End AddContentOperationAllowed"), LogLevel::Info, kTag);
    return outcome.result;
}
