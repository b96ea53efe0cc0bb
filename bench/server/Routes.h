#pragma once

#include "HttpConnection.h"

#include <string>

struct ServerSettings {
    std::string origin;  // "https://127.0.0.1:<port>"
    std::string token;   // the one access token the server accepts
    std::string documentPath;  // what every check-out answers with
    std::string receivedPath;  // where the file of the last upload goes
    bool version1Only = false;
};

// Answers one request, having read its whole body; false when the answer
// could not be sent.
bool answer(HttpConnection& connection, const RequestHead& request, const ServerSettings& settings);
