/*
 * Mirrors the profile's cookie store in a cookie jar through two signal connections, so
 * headerFor() can answer at once from memory.
 */
#include "ProfileCookies.h"

#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

ProfileCookies::ProfileCookies(QWebEngineProfile* profile) : QNetworkCookieJar(profile)
{
    QWebEngineCookieStore* store = profile->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie& cookie) {
        if (!insertCookie(cookie))
            updateCookie(cookie);
    });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this,
            [this](const QNetworkCookie& cookie) { deleteCookie(cookie); });
}

QString ProfileCookies::headerFor(const QUrl& url) const
{
    QStringList pairs;
    // cookiesForUrl() does the matching by domain, path and secure flag; two matches give "a=1;
    // b=2".
    for (const QNetworkCookie& cookie : cookiesForUrl(url))
        pairs << QString::fromUtf8(cookie.name() + '=' + cookie.value());
    return pairs.join(QStringLiteral("; "));
}
