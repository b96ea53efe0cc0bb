/*
 * Builds a readable status line from a status code and a fixed table of common reasons.
 */
#include "Platform/HTTPURLResponse.h"

#include <QHash>

QString HTTPURLResponse::statusLine(int statusCode)
{
    // Filled once, on the first call, and only read afterwards, so threads can share it without a
    // lock.
    static const QHash<int, QString> reasons{
        {200, QStringLiteral("OK")},
        {201, QStringLiteral("Created")},
        {204, QStringLiteral("No Content")},
        {400, QStringLiteral("Bad Request")},
        {401, QStringLiteral("Unauthorized")},
        {403, QStringLiteral("Forbidden")},
        {404, QStringLiteral("Not Found")},
        {405, QStringLiteral("Method Not Allowed")},
        {408, QStringLiteral("Request Timeout")},
        {409, QStringLiteral("Conflict")},
        {413, QStringLiteral("Content Too Large")},
        {429, QStringLiteral("Too Many Requests")},
        {500, QStringLiteral("Internal Server Error")},
        {501, QStringLiteral("Not Implemented")},
        {502, QStringLiteral("Bad Gateway")},
        {503, QStringLiteral("Service Unavailable")},
        {504, QStringLiteral("Gateway Timeout")},
    };
    const QString line = QStringLiteral("HTTP ") + QString::number(statusCode);
    const auto reason = reasons.constFind(statusCode);
    // 404 gives "HTTP 404 Not Found"; 418 is not in the table and gives "HTTP 418", with no
    // trailing space.
    return reason == reasons.constEnd() ? line : line + u' ' + *reason;
}
