#pragma once

#include "Login/LoginManager.h"
#include "Rest/RestApiProtocol.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SessionProtocol;

// Picks the REST client for a call by the version the login manager found on
// the server, and makes a fresh one for every call.
//
// The client of each version is made by the maker installed for it: the
// version-2 and version-1 clients install theirs when the program starts, and
// tests install recording ones. While no maker is installed for the version a
// call needs, getRestApi() gives null; no stand-in client answers for a
// version whose client is missing.
class RestApiFactory {
public:
    RestApiFactory() = delete;

    using ClientMaker = std::function<std::unique_ptr<RestApiProtocol>(SessionProtocol& session)>;

    // A new client, owned by the caller, on the process's URL session: version 2
    // when the login manager's API_Version is "v2" in any letter case, else version 1.
    static std::unique_ptr<RestApiProtocol> getRestApi();
    // The client version that serves an API version text: compared lower-cased and untrimmed.
    static LoginManager::ApiVersion clientVersionFor(const std::optional<QString>& apiVersion);
    // An empty maker removes the one installed for the version.
    static void installClientMaker(LoginManager::ApiVersion version, ClientMaker maker);
};
