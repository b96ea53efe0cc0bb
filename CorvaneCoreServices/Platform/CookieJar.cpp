#include "Platform/CookieJar.h"

#include <QNetworkCookieJar>

CookieJar::CookieJar()
    : m_jar(std::make_unique<QNetworkCookieJar>())
{
}

CookieJar::~CookieJar() = default;

CookieJar& CookieJar::shared()
{
    static CookieJar jar;
    return jar;
}

QList<QNetworkCookie> CookieJar::cookiesForUrl(const QUrl& url) const
{
    std::lock_guard guard(m_mutex);
    return m_jar->cookiesForUrl(url);
}

bool CookieJar::setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url)
{
    std::lock_guard guard(m_mutex);
    return m_jar->setCookiesFromUrl(cookies, url);
}

void CookieJar::removeAll()
{
    std::lock_guard guard(m_mutex);
    m_jar = std::make_unique<QNetworkCookieJar>();
}
