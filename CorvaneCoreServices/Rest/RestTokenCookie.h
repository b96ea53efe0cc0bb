#pragma once

#include "Platform/CookieJar.h"

#include <QString>
#include <QUrl>

struct URLRequest;

// The session token in its cookie form: a cookie "X-Auth-Token" in the
// process's cookie jar, kept for the request's own host only and sent only
// over TLS, plus the request header "Set-Cookie: X-Auth-Token=<token>;" that
// the server also reads.
namespace RestTokenCookie {

inline const QString kName = CookieJar::SessionTokenName;

// "X-Auth-Token=<token>;"
QString headerValue(const QString& token);
// Stores the cookie for the request's URL, in place of any cookie of another
// token: that one stands for a sign-in that has ended. Adds the header.
void attach(URLRequest& request, const QString& token);

}  // namespace RestTokenCookie
