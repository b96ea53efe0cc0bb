#pragma once

#include "Login/LoginManager.h"
#include "Platform/HTTPURLResponse.h"
#include "Platform/URLError.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The reading of the server's answer to the discovery request "GET /api": the
// versions it offers with their base addresses, and whether it signs users in
// through OAuth2. A server that names no versions offers version 1 at
// "https://<serverName>/api/v1".
namespace DiscoveryReply {

LoginManager::DiscoveryResult read(const std::optional<QByteArray>& data, const std::optional<HTTPURLResponse>& response,
                                   const std::optional<URLError>& error, const QString& serverName);

}  // namespace DiscoveryReply
