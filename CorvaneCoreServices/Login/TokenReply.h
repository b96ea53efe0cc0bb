#pragma once

#include "Login/LoginManager.h"
#include "Platform/SessionProtocol.h"

#include <QString>

#include <source_location>

// The reading of a token endpoint's reply, shared by the three grants: it fills
// the result, stores the tokens in the session state and hands the session to
// the other programs. The grants differ in their log lines, in what a renewal
// stores and in the renewal's own reading of a 403.
namespace TokenReply {

enum class Grant { AuthorizationCode, Password, RefreshToken };

struct Outcome {
    LoginManager::TokenResult result;
    bool accessTokenStored = false;
    // 0 when no HTTP response arrived.
    int status = 0;
};

// Its lines are written under the file and function of `operation`, the
// grant's operation that sent the request, each at its own statement's line.
void handle(Grant grant, const std::optional<QByteArray>& data, const std::optional<HTTPURLResponse>& response,
            const std::optional<URLError>& error, Outcome& outcome, const std::source_location& operation);

// The log tag of a grant.
QString tag(Grant grant);

}  // namespace TokenReply
