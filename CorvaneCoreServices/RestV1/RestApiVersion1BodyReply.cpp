// The reply handling of the requests whose success body is a file: the body
// streams to disk and is never parsed; a refusal's body is read as JSON.
#include "RestV1/RestApiVersion1.h"

#include "Platform/OwnFiles.h"
#include "Platform/ResponseBodyFile.h"
#include "Rest/DispositionFileName.h"
#include "Rest/DocumentDownload.h"

namespace {

constexpr const char* kTag = "REST:V1";

}  // namespace

std::optional<QString> RestApiVersion1::exchangeForBody(URLRequest request,
                                                        const std::shared_ptr<ResponseBodyFile>& body,
                                                        StateView result, bool& status, const BodyRefusal& refusal,
                                                        std::source_location where) const
{
    request.bodyDestination = body;
    StatusFirst lines{refusal.unauthorizedLineFirst, {}};
    if (refusal.message) {
        lines.describeFailure = [&](const QJsonValue& json) {
            const ApiHelper::ErrorDescription described =
                helper->getErrorDescription(refusal.documentID, refusal.fileDescription, json);
            if (!described.errorDescription.isEmpty())
                *refusal.message = described.message;
            return described.errorDescription;
        };
    }
    std::optional<QString> disposition;
    exchange(request, [&](const Reply& reply) {
        if (readStatusFirst(result, reply, lines, where))
            disposition = DocumentDownload::dispositionOfSuccess(result, status, *reply.response, *body, kTag, where);
        if (reply.error)
            result.errorDescription = DocumentDownload::failureText(*reply.error, *body);
    });
    // The finished transfer may hold the body a moment longer; a body that
    // will not be placed must not outlive the call as a temporary file.
    if (!disposition)
        body->discard();
    return disposition;
}

std::optional<StoredDocument::Stored> RestApiVersion1::fetchStored(URLRequest request, StateView result, bool& status,
                                                                   const BodyRefusal& refusal,
                                                                   const StoredOperation& operation)
{
    const auto body = DocumentDownload::destinationIn(helper->DOWNLOAD_PATH, OwnFiles::FileMode,
                                                      operation.checkOut ? operation.documentID : QString());
    const std::optional<QString> disposition = exchangeForBody(std::move(request), body, result, status, refusal, operation.where);
    if (!disposition)
        return std::nullopt;
    const DispositionFileName::Name name =
        DispositionFileName::read(*disposition, operation.unicodeFileName, operation.unicodeFileExt,
                                  operation.documentID, {kTag, operation.stripSpecialCharacters, QString(), operation.where});
    return StoredDocument::store(*body, *helper,
                                 {operation.documentID, name, operation.readOnly, operation.operatorName,
                                  operation.authorName, kTag, operation.where});
}
