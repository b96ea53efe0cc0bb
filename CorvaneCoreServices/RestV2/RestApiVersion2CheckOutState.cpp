// A document's latest version, and whether it is checked out or in use.
#include "RestV2/RestApiVersion2.h"

#include "Foundation/Constants.h"
#include "Rest/RestReplyShape.h"

namespace {

constexpr const char* kTag = "REST:V2";

// Who has the document in use; the result stands as it is when the reply names no one.
void readInUse(CheckedOutResult& result, const QJsonObject& data)
{
    CORVANE_LOG(QStringLiteral("begin is_in_use true "), LogLevel::Debug, kTag);
    const std::optional<QString> user = RestReplyShape::text(data, "in_use_by");
    if (!user)
        return;
    CORVANE_LOG(QStringLiteral("in_use_by: ") + *user, LogLevel::Debug, kTag);
    const QString description = RestReplyShape::text(data, "in_use_by_description").value_or(QString());
    CORVANE_LOG(QStringLiteral("in_use_by_description: ") + description, LogLevel::Debug, kTag);
    result.InUseBy = *user;
    result.InUseByDescription = description;
    CORVANE_LOG(QStringLiteral("InUseByDescription - ") + description, LogLevel::Debug, kTag);
    CORVANE_LOG(QStringLiteral("End is_in_use true "), LogLevel::Debug, kTag);
}

// All seven members with their types, or nothing is taken.
void readCheckedOut(CheckedOutResult& result, const QJsonValue& json)
{
    CORVANE_LOG(QStringLiteral("assigning values begin"), LogLevel::Debug, kTag);
    const std::optional<QJsonObject> data = RestReplyShape::dataObject(json);
    if (!data)
        return;
    const std::optional<bool> checkedOut = RestReplyShape::boolean(*data, "is_checked_out");
    const std::optional<QString> name = RestReplyShape::text(*data, "name");
    const std::optional<bool> inUse = RestReplyShape::boolean(*data, "is_in_use");
    const std::optional<QString> extension = RestReplyShape::text(*data, "extension");
    const std::optional<QString> access = RestReplyShape::text(*data, "access");
    const std::optional<QString> operatorName = RestReplyShape::text(*data, "operator");
    const std::optional<QString> author = RestReplyShape::text(*data, "author");
    if (!checkedOut || !name || !inUse || !extension || !access || !operatorName || !author)
        return;
    CORVANE_LOG(QStringLiteral("assigning values ends"), LogLevel::Debug, kTag);
    result.isCheckedOut = *checkedOut;
    result.fullFileName = *name;
    result.IsInUse = *inUse;
    result.fileExt = *extension;
    result.operatorName = *operatorName;
    result.author = *author;
    result.access = fromRawValue<Access_Level>(*access).value_or(Access_Level::unknown);
    result.docProfile = *data;
    result.state = ApiReturnState::Success;
    if (*inUse)
        readInUse(result, *data);
}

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

CheckedOutResult RestApiVersion2::checkedOutState(const URLRequest& request)
{
    const auto box = std::make_shared<CheckedOutResult>();
    RestExchange::sendAndWait(
        *session, request,
        [this, box](std::optional<QByteArray> data, std::optional<HTTPURLResponse> response,
                    std::optional<URLError> error) {
            CheckedOutResult& result = *box;
            if (data && response && response->statusCode == 404) {
                // Whatever the body holds (a proxy's page, say), the document is not there for this user.
                readBody(stateOf(result), std::nullopt, response, error);
                CORVANE_LOG(QStringLiteral("Http Response == 404"), LogLevel::Debug, kTag);
                result.state = ApiReturnState::Failure;
                result.errorCode.clear();
                result.errorDescription = Constants::DocumentNotFoundError();
                return;
            }
            const std::optional<QJsonValue> json = readBody(stateOf(result), data, response, error);
            if (!json)
                return;
            if (response && response->statusCode == 200)
                readCheckedOut(result, *json);
            else
                mapRefusal(stateOf(result), response, *json);
        });
    return *box;
}
