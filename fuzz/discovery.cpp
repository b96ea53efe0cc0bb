// The server's answer to the discovery request "GET /api", under the status
// that the first byte picks.
#include "Login/DiscoveryReply.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const int statuses[] = {200, 200, 200, 401, 500};
    const HTTPURLResponse response{statuses[data[0] % 5], QUrl(QStringLiteral("https://dms.example.com/api")), {}};
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const LoginManager::DiscoveryResult result =
        DiscoveryReply::read(body, response, std::nullopt, QStringLiteral("dms.example.com"));
    // A discovery that succeeds has found a version to talk to.
    if (result.state == ApiReturnState::Success && result.apiVersions.isEmpty())
        std::abort();
    return 0;
}
