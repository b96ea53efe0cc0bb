// The token endpoint's reply to each of the three grants, under the status
// that the second byte picks.
#include "Login/TokenReply.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first two bytes choose the grant and the status, so an input of exactly two bytes tests
    // an empty body.
    if (size < 2)
        return 0;
    static const TokenReply::Grant grants[] = {TokenReply::Grant::AuthorizationCode, TokenReply::Grant::Password,
                                               TokenReply::Grant::RefreshToken};
    // Three of the eight entries are 200, so success comes up more often; a second byte of 11
    // gives index 3, status 400.
    static const int statuses[] = {200, 200, 200, 400, 401, 403, 404, 500};
    // One process runs many inputs, so both tokens are set afresh before each.
    Global::setSAMLToken(QStringLiteral("earlier"));
    Global::setRefreshToken(QStringLiteral("earlier"));
    const HTTPURLResponse response{statuses[data[1] % 8], QUrl(QStringLiteral("https://dms.example.com/auth/oauth2/token")),
                                   {}};
    const QByteArray body(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    TokenReply::Outcome outcome;
    TokenReply::handle(grants[data[0] % 3], body, response, std::nullopt, outcome, std::source_location::current());
    return 0;
}
