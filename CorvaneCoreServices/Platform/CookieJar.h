#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>


// Cookies kept for the life of the process, shared by the URL sessions that use
// the jar: a response's "Set-Cookie" lands here, and a request takes the cookies
// that match its URL. Safe to use from any thread.
class CookieJar {
public:
    CookieJar();
    ~CookieJar();
    CookieJar(const CookieJar&) = delete;
    CookieJar& operator=(const CookieJar&) = delete;

    // The jar of the process, used by the shared URL session.
    static CookieJar& shared();

    // The cookie, and the request header field, that carry the session token.
    static inline const QString SessionTokenName = QStringLiteral("X-Auth-Token");

    // The cookies to send with a request for `url`.
    QList<QNetworkCookie> cookiesForUrl(const QUrl& url) const;
    // Stores cookies as if `url` had set them; cookies for another domain are refused.
    // True when at least one was stored.
    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url);
    // Forgets every cookie, of every server.
    void removeAll();
    // Forgets the cookies named `name`, of every server and path, but those whose
    // value is `keptValue`.
    void removeNamed(const QString& name, const std::optional<QString>& keptValue = std::nullopt);

private:
    class Store;

    mutable std::mutex m_mutex;
    std::unique_ptr<Store> m_jar;
};
