#pragma once

#include <QUrl>

namespace UrlOrigin {

// Whether two valid addresses share one origin: their schemes and hosts agree, without
// regard to letter case, and their ports, a missing port counting as the
// scheme's own (80 for http, 443 otherwise).
bool same(const QUrl& a, const QUrl& b);

}  // namespace UrlOrigin
