// The link file and the configuration download.
#include "RestV1/RestApiVersion1.h"

#include "Rest/ConfigurationDownload.h"
#include "Rest/LinkFile.h"
#include "Rest/RestReplyShape.h"

namespace {

constexpr const char* kTag = "REST:V1";

}  // namespace

// Asks for the document's JSON record, not its content, and lets LinkFile::write make the link
// file from the record's "data" object and the given server name.
DLKFileResult RestApiVersion1::downloadDLKFile(const QString& _documentID, const QString& servername)
{
    CORVANE_LOG(QStringLiteral("Begin DownloadDLKFile"), LogLevel::Info, kTag);
    DLKFileResult result;
    result.command = QStringLiteral("create_link");
    result._documentID = _documentID;
    const std::optional<QUrl> url = operationUrl({QStringLiteral("documents"), _documentID});
    if (!url) {
        result.state = ApiReturnState::Error;
        return result;
    }
    URLRequest request = frameRequest(*url, "GET", TokenForm::Cookie);
    CORVANE_LOG("Downloading document " + _documentID + " from server - " + SERVER_NAME + "...", LogLevel::Debug, kTag);
    StatusFirst lines;
    // Called for a refusal's JSON. The message is replaced only when a description was found, so
    // an unhelpful body does not overwrite it with an empty text.
    lines.describeFailure = [&](const QJsonValue& json) {
        const ApiHelper::ErrorDescription described =
            helper->getErrorDescription(_documentID, result.originalfilename, json);
        if (!described.errorDescription.isEmpty())
            result.message = described.message;
        return described.errorDescription;
    };
    exchange(request, [&](const Reply& reply) {
        if (!readStatusFirst(RestReply::stateOf(result), reply, lines))
            return;
        // Success is set before parsing on purpose of order: parseInto may then replace the state
        // when the body is not readable JSON. Setting it afterwards would hide that error.
        result.state = ApiReturnState::Success;
        result.status = true;
        const std::optional<QJsonValue> json = RestReply::parseInto(RestReply::stateOf(result), *reply.data, reply.response, kTag);
        // parseInto receives only the state view, which does not include status, so the flag set
        // above has to be taken back by hand.
        if (!json) {
            result.status = false;
            return;
        }
        CORVANE_DUMP(*json, LogLevel::Debug, kTag);
        // Runs last and gets the whole result, so its outcome can still replace the success noted
        // above. It is also handed an empty optional when the reply has no "data" object.
        LinkFile::write(RestReplyShape::dataObject(*json), _documentID, servername, result, kTag);
    });
    CORVANE_LOG(QStringLiteral("End DownloadDLKFile"), LogLevel::Info, kTag);
    return result;
}

StatusResult RestApiVersion1::downloadConfig()
{
    CORVANE_LOG(QStringLiteral("Begin downloadConfig"), LogLevel::Info, kTag);
    StatusResult result;
    // Each part of the configured path becomes a segment of its own: "a/b/c" gives three. split
    // keeps empty parts, so a leading slash would add an empty first segment.
    const std::optional<QUrl> url = operationUrl(downloadConfigURL.split(u'/'));
    if (!url) {
        result.state = ApiReturnState::Error;
        return result;
    }
    URLRequest request = frameRequest(*url, "GET", TokenForm::Cookie);
    request.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded"));
    CORVANE_LOG(" Downloading config file  from server - " + SERVER_NAME + "...", LogLevel::Debug, kTag);
    exchange(request, [&](const Reply& reply) {
        // On success the whole result is replaced by the one store returns, so nothing set on it
        // earlier survives. On a refusal the state written by readStatusFirst stays.
        if (readStatusFirst(RestReply::stateOf(result), reply, {}))
            result = ConfigurationDownload::store(*reply.response, *reply.data, QString::fromLatin1(kTag));
    });
    CORVANE_LOG(QStringLiteral("End downloadConfig"), LogLevel::Info, kTag);
    return result;
}
