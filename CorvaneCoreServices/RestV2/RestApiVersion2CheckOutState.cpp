// A document's latest version, and whether it is checked out or in use.
#include "RestV2/RestApiVersion2.h"

#include "Foundation/Constants.h"
#include "Rest/RestCheckOutState.h"
#include "Rest/RestReplyShape.h"
#include "Session/SourceLog.h"

namespace {

// Asks the server for a document's latest version and for its check-out state, blocking until each
// reply is in. Both public calls check the parameters and build a URL in the document's own
// library before anything is sent. The version query leaves reply handling to the general frame.
// The check-out query runs its own exchange, because a 404 there has to be answered before the
// body is read as JSON.
constexpr const char* kTag = "REST:V2";

// The entries are matched by position. Several are plain strings of the same type, so swapping two
// would still compile and only show up as wrong log text.
const RestCheckOutState::Reading kCheckOutReading{kTag,
                                                  "is_in_use",
                                                  QStringLiteral("assigning values begin"),
                                                  QStringLiteral("assigning values ends"),
                                                  QStringLiteral("begin is_in_use true "),
                                                  QStringLiteral("End is_in_use true "),
                                                  QStringLiteral("InUseByDescription - ")};

}  // namespace

LatestVersionResult RestApiVersion2::getLatestVersion(const QString& _documentID)
{
    CORVANE_LOG(QStringLiteral(" Begin getLatestVersion"), LogLevel::Info, kTag);
    if (!validateParams())
        return failedPrecondition<LatestVersionResult>();
    const std::optional<QUrl> url =
        libraryScopedUrl(helper->getLibraryId(_documentID),
                         {QStringLiteral("documents"), _documentID, QStringLiteral("versions"), QStringLiteral("latest")});
    if (!url)
        return invalidUrl<LatestVersionResult>();

    const LatestVersionResult result = runFrame<LatestVersionResult>(
        frameRequest(*url, "GET", TokenForm::Header), {},
        [](LatestVersionResult& result, const QJsonValue& json, const HTTPURLResponse&) {
            const std::optional<QJsonObject> data = RestReplyShape::dataObject(json);
            const std::optional<QString> id = data ? RestReplyShape::text(*data, "id") : std::nullopt;
            // A reply without a data object or a text "id" leaves the result untouched, so Success
            // is set only together with a version.
            if (!id)
                return;
            result.latestVersion = *id;
            result.state = ApiReturnState::Success;
        });
    CORVANE_LOG(QStringLiteral(" End getLatestVersion"), LogLevel::Info, kTag);
    return result;
}

CheckedOutResult RestApiVersion2::isDocumentCheckedOut(const QString& _documentID)
{
    CORVANE_LOG(QStringLiteral("Begin IsDocumentCheckedOut"), LogLevel::Info, kTag);
    if (!validateParams())
        return failedPrecondition<CheckedOutResult>();
    const std::optional<QUrl> url =
        libraryScopedUrl(helper->getLibraryId(_documentID), {QStringLiteral("documents"), _documentID});
    if (!url)
        return invalidUrl<CheckedOutResult>();

    const CheckedOutResult result = checkedOutState(frameRequest(*url, "GET", TokenForm::Header));
    CORVANE_LOG(QStringLiteral("End IsDocumentCheckedOut"), LogLevel::Info, kTag);
    return result;
}

// Replies split three ways: 404 becomes a fixed "not found" failure, 200 is read for the check-out
// state, and any other status with a JSON body is mapped as a refusal.
CheckedOutResult RestApiVersion2::checkedOutState(const URLRequest& request, std::source_location where)
{
    // The handler holds its own share of the result and copies the source location, so neither
    // depends on this function's stack frame.
    const auto box = std::make_shared<CheckedOutResult>();
    RestExchange::sendAndWait(
        *session, request,
        [this, box, where](std::optional<QByteArray> data, std::optional<HTTPURLResponse> response,
                    std::optional<URLError> error) {
            CheckedOutResult& result = *box;
            // This test must come before the JSON reading, and it needs a body to be present, even
            // an empty one. A 404 delivered without data falls through to the general path.
            if (data && response && response->statusCode == 404) {
                // Whatever the body holds (a proxy's page, say), the document is not there for this user.
                readBody(stateOf(result), std::nullopt, response, error, {}, where);
                SourceLog::write(QStringLiteral("Http Response == 404"), LogLevel::Debug, kTag, where);
                // These assignments come after readBody so that they replace whatever it stored.
                // Clearing the code keeps an earlier one from being paired with the not-found
                // text.
                result.state = ApiReturnState::Failure;
                result.errorCode.clear();
                result.errorDescription = Constants::DocumentNotFoundError();
                return;
            }
            const std::optional<QJsonValue> json = readBody(stateOf(result), data, response, error, {}, where);
            if (!json)
                return;
            // Valid JSON alone is not enough: an error reply may be JSON too, and reading it as a
            // document would give a false check-out state.
            if (response && response->statusCode == 200)
                RestCheckOutState::read(result, *json, kCheckOutReading);
            else
                mapRefusal(stateOf(result), response, *json, where);
        });
    return *box;
}
