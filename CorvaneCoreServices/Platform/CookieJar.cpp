/*
 * Puts a mutex in front of one Qt cookie jar, so reads, stores and removals from several threads
 * take turns. Clearing swaps in a new jar, while removal by name reads the whole list, filters it
 * and writes it back under a single lock, so no cookie stored meanwhile is lost.
 */
#include "Platform/CookieJar.h"

#include <QNetworkCookieJar>

// Qt's jar, with the whole list of its cookies in reach.
class CookieJar::Store : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::allCookies;
    using QNetworkCookieJar::setAllCookies;
};

CookieJar::CookieJar()
    : m_jar(std::make_unique<Store>())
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
    m_jar = std::make_unique<Store>();
}

void CookieJar::removeNamed(const QString& name, const std::optional<QString>& keptValue)
{
    const QByteArray rawName = name.toUtf8();
    const std::optional<QByteArray> rawKept = keptValue ? std::optional(keptValue->toUtf8()) : std::nullopt;
    std::lock_guard guard(m_mutex);
    QList<QNetworkCookie> cookies = m_jar->allCookies();
    // Without a kept value rawKept is empty and differs from every cookie's value, so all cookies
    // of that name go.
    cookies.removeIf([&](const QNetworkCookie& cookie) { return cookie.name() == rawName && cookie.value() != rawKept; });
    m_jar->setAllCookies(cookies);
}
