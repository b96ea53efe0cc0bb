/*
 * Compares two addresses by scheme, host and effective port, so an https address without a port
 * matches the same host with port 443.
 */
#include "Platform/UrlOrigin.h"

namespace UrlOrigin {

bool same(const QUrl& a, const QUrl& b)
{
    const auto defaultPort = [](const QUrl& url) { return url.scheme().toLower() == QLatin1String("http") ? 80 : 443; };
    return a.isValid() && b.isValid() && a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

}  // namespace UrlOrigin
