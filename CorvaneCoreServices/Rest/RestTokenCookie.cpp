#include "Rest/RestTokenCookie.h"

#include "Platform/CookieJar.h"
#include "Platform/URLRequest.h"

#include <QNetworkCookie>

QString RestTokenCookie::headerValue(const QString& token)
{
    return kName + QLatin1Char('=') + token + QLatin1Char(';');
}

void RestTokenCookie::attach(URLRequest& request, const QString& token)
{
    // No domain attribute: the jar keeps the cookie for the request's host alone.
    QNetworkCookie cookie(kName.toUtf8(), token.toUtf8());
    cookie.setSecure(true);
    CookieJar::shared().removeNamed(kName, token);
    CookieJar::shared().setCookiesFromUrl({cookie}, request.url);
    request.headers.add(QStringLiteral("Set-Cookie"), headerValue(token));
}
