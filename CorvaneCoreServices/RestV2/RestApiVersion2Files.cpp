// The link file and the configuration download.
#include "RestV2/RestApiVersion2.h"

#include "Rest/ConfigurationDownload.h"
#include "Rest/LinkFile.h"
#include "Rest/RestReplyShape.h"

namespace {

constexpr const char* kTag = "REST:V2";

// What a link-file result names from the start, whatever becomes of the call.
DLKFileResult linkResult(DLKFileResult result, const QString& documentID)
{
    result.command = QStringLiteral("create_link");
    result._documentID = documentID;
    return result;
}

}  // namespace

// Sends the request and blocks until the handler has run. The document's profile is fetched, not
// its content: the path ends at the document ID, and LinkFile::write makes the file from the
// reply's data object and the server name.
DLKFileResult RestApiVersion2::downloadDLKFile(const QString& _documentID, const QString& servername)
{
    CORVANE_LOG(QStringLiteral("Begin DownloadDLKFile"), LogLevel::Info, kTag);
    if (!validateParams())
        return linkResult(failedPrecondition<DLKFileResult>(), _documentID);
    const std::optional<QUrl> url = libraryScopedUrl(helper->getLibraryId(_documentID),
                                                     {QStringLiteral("documents"), _documentID});
    if (!url)
        return linkResult(invalidUrl<DLKFileResult>(), _documentID);
    DLKFileResult result = linkResult({}, _documentID);
    const URLRequest request = frameRequest(*url, "GET", TokenForm::Cookie);
    CORVANE_LOG(QStringLiteral(" Downloading document %1 from server - %2...").arg(_documentID, SERVER_NAME),
                LogLevel::Debug, kTag);
    // The caller's wait ends only once the handler has returned, so it may fill the local result.
    RestExchange::sendAndWait(
        *session, request,
        [&](std::optional<QByteArray> data, std::optional<HTTPURLResponse> response, std::optional<URLError> error) {
            // Transport errors and the response are recorded in the result by readBody. Without a
            // parsed body there is neither a link to write nor a refusal to describe, so the
            // handler stops.
            const std::optional<QJsonValue> json = readBody(stateOf(result), data, response, error);
            if (!json)
                return;
            // A missing response counts as status 0, which takes the refusal path below.
            const int status = response ? response->statusCode : 0;
            if (status == 200)
                return LinkFile::write(RestReplyShape::dataObject(*json), _documentID, servername, result, kTag);
            // Must come before the helper's description: it sets state, code and a first
            // description, which the lines below may replace.
            mapRefusal(stateOf(result), response, *json);
            // For these two statuses the mapped description stands and the document-specific
            // wording is not asked for.
            if (status == 401 || status == 403)
                return;
            const ApiHelper::ErrorDescription described =
                helper->getErrorDescription(_documentID, result.originalfilename, *json);
            // An empty answer must not wipe out the description already mapped from the body.
            if (described.errorDescription.isEmpty())
                return;
            // Message and description are replaced together, while the mapped error code stays.
            result.message = described.message;
            result.errorDescription = described.errorDescription;
        });
    CORVANE_LOG(QStringLiteral(" End DownloadDLKFile"), LogLevel::Info, kTag);
    return result;
}

// Makes no validateParams call, unlike downloadDLKFile; the address is scoped to the customer and
// names no library.
StatusResult RestApiVersion2::downloadConfig()
{
    CORVANE_LOG(QStringLiteral("Begin downloadConfig"), LogLevel::Info, kTag);
    // The configured path is split so that each part is its own segment: "a/b" is appended as "a"
    // and then "b".
    const std::optional<QUrl> url = customerScopedUrl(downloadConfigURL.split(u'/'));
    if (!url)
        return invalidUrl<StatusResult>();
    const URLRequest request = frameRequest(*url, "GET", TokenForm::Cookie, UrlLogging{"REST:V2: REST API URL - "});
    CORVANE_LOG(QStringLiteral(" Downloading config file  from server - %1...").arg(SERVER_NAME), LogLevel::Debug,
                kTag);
    // The handler gets the raw bytes of the reply and not parsed JSON, since the body is a file to
    // store.
    const StatusResult result =
        exchangeStatusFirst(request, [](StatusResult& stored, const QByteArray& body, const HTTPURLResponse& response) {
            // Replaces the whole result, so nothing set on it earlier survives unless the store
            // step sets it again.
            stored = ConfigurationDownload::store(response, body, QString::fromLatin1(kTag));
        });
    CORVANE_LOG(QStringLiteral("End downloadConfig"), LogLevel::Info, kTag);
    return result;
}
