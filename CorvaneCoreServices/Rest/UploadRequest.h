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

// The new id in "data"."id" of a reply; none unless it is a text with something in it,
// since only an id shows that the server keeps what was sent.
std::optional<QString> uploadedId(const QJsonValue& json);

// What stops an upload of new content into a folder before it is sent: a
// permission query that failed answers with its own state and texts (so that
// the caller can sign in again or retry), a refusal with the no-permission
// result; none when the upload may go on.
template <typename Result, typename Permission>
std::optional<Result> refusedNewContent(const Permission& permission)
{
    Result result;
    if (permission.state != ApiReturnState::Success) {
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

// What stops a new version before it is sent: only the server's plain "not
// allowed". Any other answer lets the upload go, and the server's answer to
// the upload itself decides.
template <typename Result, typename Permission>
std::optional<Result> refusedNewVersion(const Permission& permission)
{
    if (permission.state != ApiReturnState::Success || permission.allowed)
        return std::nullopt;
    Result result;
    result.errorDescription = Constants::NoRoleForImporting();
    return result;
}

}  // namespace UploadRequest
