// The reply handling of the requests whose success body is a document: the
// body streams to disk and is never parsed; a refusal's body is read as JSON.
#include "RestV2/RestApiVersion2.h"

#include "Platform/ResponseBodyFile.h"
#include "Rest/DocumentDownload.h"

std::optional<QString> RestApiVersion2::exchangeForBody(URLRequest request,
                                                        const std::shared_ptr<ResponseBodyFile>& body,
                                                        BodyResultView result, const QString& documentID,
                                                        const QString& fileDescription, std::source_location where)
{
    request.bodyDestination = body;
    std::optional<QString> disposition;
    // The handler runs before sendAndWait returns, so it may use what lives here.
    RestExchange::sendAndWait(*session, request, [&](std::optional<QByteArray> data,
                                                     std::optional<HTTPURLResponse> response,
                                                     std::optional<URLError> error) {
        const bool success = data && response && response->statusCode == 200;
        const std::optional<QJsonValue> json = readBody(result.state, success ? std::nullopt : data, response, error, {}, where);
        if (error)
            result.state.errorDescription = DocumentDownload::failureText(*error, *body);
        if (success) {
            disposition =
                DocumentDownload::dispositionOfSuccess(result.state, result.status, *response, *body, "REST:V2", where);
            return;
        }
        if (!json)
            return;
        mapRefusal(result.state, response, *json, where);
        const int status = response ? response->statusCode : 0;
        if (!result.message || status == 401 || status == 403)
            return;
        const ApiHelper::ErrorDescription described = helper->getErrorDescription(documentID, fileDescription, *json);
        if (described.errorDescription.isEmpty())
            return;
        *result.message = described.message;
        result.state.errorCode.clear();
        result.state.errorDescription = described.errorDescription;
    });
    // The finished transfer may hold the body a moment longer; a body that
    // will not be placed must not outlive the call as a temporary file.
    if (!disposition)
        body->discard();
    return disposition;
}
