#pragma once

#include "Foundation/Constants.h"
#include "Foundation/Enumerations.h"
#include "Platform/SessionProtocol.h"
#include "Platform/StreamedBody.h"
#include "Session/ApiHelper.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

// The multipart upload request and the reading of its reply, alike in every client version.
namespace UploadRequest {

// "Content-Type: multipart/form-data; boundary=<fresh boundary>", "Accept:
// application/json", "Connection: Keep-Alive" and the token header, with the
// profile object (indented JSON) and the file streamed from `file` under `fileName`.
URLRequest multipart(const QUrl& url, const QByteArray& method, const QString& tokenHeader, const QString& token,
                     const QJsonObject& profileObject, const std::shared_ptr<const OpenedFile>& file,
                     const QString& fileName, const ApiHelper& helper);

// The text of "data"."id" of a reply.
std::optional<QString> uploadedId(const QJsonValue& json);

// The answer of a permission query that stops an upload: its own state and
// texts when the query failed, so that the caller can sign in again, else the
// no-permission result; none when the upload may go on.
template <typename Result, typename Permission>
std::optional<Result> refusedUpload(const Permission& permission)
{
    Result result;
    if (permission.state == ApiReturnState::UnAuthorized || permission.state == ApiReturnState::Error) {
        result.state = permission.state;
        result.errorCode = permission.errorCode;
        result.errorDescription = permission.errorDescription;
        return result;
    }
    if (permission.allowed)
        return std::nullopt;
    result.errorDescription = Constants::NoRoleForImporting();
    return result;
}

}  // namespace UploadRequest
