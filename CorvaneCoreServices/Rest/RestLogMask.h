#pragma once

#include "Platform/HTTPHeaders.h"
#include "Platform/HTTPURLResponse.h"

#include <QVariantMap>

// What the REST clients write of a response or a request's headers. The values
// of the fields that carry a session (Set-Cookie, Cookie, X-Auth-Token,
// Authorization) are masked by name, so a token shows in no log even before
// the session holds it.
namespace RestLogMask {

bool isSecretField(const QString& name);
// The fields in order, secret values masked.
QVariantList maskedFields(const HTTPHeaders& headers);
// {"url", "statusCode", "headers"}: for the logging dump.
QVariantMap describe(const HTTPURLResponse& response);

}  // namespace RestLogMask
