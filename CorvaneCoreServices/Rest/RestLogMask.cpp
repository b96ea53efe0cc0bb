/*
 * Prepares HTTP responses for the log: describe strips the URL and has maskedFields replace the
 * values of secret headers.
 */
#include "Rest/RestLogMask.h"

namespace {

// Fixed in length, so it does not reveal how long the value was.
const QString kMask = QStringLiteral("********");

}  // namespace

bool RestLogMask::isSecretField(const QString& name)
{
    for (const char* secret : {"Set-Cookie", "Cookie", "X-Auth-Token", "Authorization"}) {
        if (name.compare(QLatin1String(secret), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QVariantList RestLogMask::maskedFields(const HTTPHeaders& headers)
{
    QVariantList fields;
    // One map per field keeps repeated names apart; a single map would hold only one value for
    // each.
    for (const auto& [name, value] : headers.fields())
        fields.append(QVariantMap{{name, isSecretField(name) ? kMask : value}});
    return fields;
}

QVariantMap RestLogMask::describe(const HTTPURLResponse& response)
{
    return QVariantMap{
        {QStringLiteral("url"), response.url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)},
        {QStringLiteral("statusCode"), response.statusCode},
        {QStringLiteral("headers"), maskedFields(response.headers)},
    };
}
