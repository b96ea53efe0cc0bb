#pragma once

#include <QString>

#include <source_location>

// The version base address of a REST client. Addresses offered by the server's
// discovery reply (or passed on by the login manager) are taken only when they
// stay on the session's own server: https, the same host without regard to
// case, the same port (443 when none is given). Anything else could send the
// session token elsewhere.
namespace RestBaseUrl {

// "https://<server>/api/<version>", lower-cased as a whole.
QString built(const QString& serverName, const QString& version);
bool isOnServer(const QString& address, const QString& serverName);
// The offered address when it is on the server; else, with the refusal logged
// under `tag` and the operation `where`, the built one. An empty offer gives
// the built one without a log.
QString checked(const QString& offered, const QString& serverName, const QString& version, const char* tag,
                std::source_location where = std::source_location::current());

}  // namespace RestBaseUrl
