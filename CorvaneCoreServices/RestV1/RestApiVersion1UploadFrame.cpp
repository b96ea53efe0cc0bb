// The request and reply frame that the four multipart uploads share.
#include "RestV1/RestApiVersion1.h"

#include "Rest/RestReply.h"
#include "Rest/UploadProfile.h"
#include "Rest/UploadRequest.h"

namespace {

constexpr const char* kTag = "REST:V1";

}  // namespace

// Logs the URL itself because uploads are built by UploadRequest::multipart and so do not pass
// through frameRequest, which does this for the other requests. An empty return means there is
// nothing to send to.
std::optional<QUrl> RestApiVersion1::uploadUrl(const QStringList& segments, std::source_location where) const
{
    const std::optional<QUrl> url = operationUrl(segments);
    if (url)
        RestReply::logAt(where, LogLevel::Debug, kTag, [&] { return QStringLiteral("REST API URL - ") + url->toString(); });
    return url;
}

QJsonObject RestApiVersion1::uploadProfile(const QJsonObject& attributes, const DocumentProfile& docProfile,
                                           const QString& filePath)
{
    // The merge of received and built members is passed in as a function, so the shared builder
    // uses this class's formProfileData.
    QJsonObject object = UploadProfile::profileObject(
        attributes, docProfile,
        [this](const QJsonObject& received, const QJsonObject& built) { return formProfileData(received, built); });
    // Runs on the finished object; done earlier, the date would not yet have a profile to go into.
    updateFileDates(filePath, object);
    return object;
}

QJsonObject RestApiVersion1::documentAttributes(const QString& databaseName, const QString& name,
                                                const QString& author, const QString& operatorName,
                                                const QString& docClass, const QString& docType, qint64 fileSize)
{
    return QJsonObject{{QStringLiteral("database"), databaseName}, {QStringLiteral("name"), name},
                       {QStringLiteral("author"), author},         {QStringLiteral("operator"), operatorName},
                       {QStringLiteral("class"), docClass},        {QStringLiteral("extension"), docType},
                       {QStringLiteral("size"), fileSize}};
}

// From here an upload follows the same path as a query: exchangeReplyFirst parses the reply and
// calls readSuccess or refuse. The HTTP status it returns is dropped, so callers judge by the
// result.
void RestApiVersion1::sendUpload(StateView result, const QJsonObject& profileObject, const QUrl& url,
                                 const QByteArray& method, const std::shared_ptr<const OpenedFile>& file,
                                 const QString& fileName, const Refusal& refusal,
                                 const std::function<void(const QJsonValue& json)>& readSuccess,
                                 std::source_location where) const
{
    const URLRequest request =
        UploadRequest::multipart(url, method, REST_X_AUTH_TOKEN, xauthToken, profileObject, file, fileName, *helper);
    ReplyFirst lines;
    // An upload succeeds with 201 only; a reply of 200 would be handled as a refusal.
    lines.successStatus = 201;
    exchangeReplyFirst(result, request, lines, refusal, readSuccess, where);
}

QString RestApiVersion1::uploadMessage(const QString& documentID, const QString& fileDescription) const
{
    // A null JSON value stands in for the reply, so the message is built from the ID and
    // description without any server error.
    return helper->getErrorDescription(documentID, fileDescription, QJsonValue()).message;
}
