#pragma once

#include "DataModel.h"
#include "Exchange.h"
#include "NtlmAuthentication.h"
#include "RequestLog.h"
#include "Switches.h"
#include "TokenStore.h"

#include <optional>

namespace TestServer {

// The state every route shares: the data model, the tokens, the switches, the NTLM handshakes and the log.
struct ServerContext {
    DataModel model;
    DataModel initialModel;  // what /_test/reset goes back to
    TokenStore tokens;
    Switches switches;
    NtlmAuthentication ntlm;  // in front of the sign-in pages while the switch "ntlm" is "on"
    RequestLog* log = nullptr;
    QString origin;  // "https://127.0.0.1:<port>"
    QString frameOrigin;  // "https://localhost:<another port>": a second origin, for frames in the dialogs
    QString plainOrigin;  // "http://localhost:<a third port>": an origin without TLS

    // The token from the X-Auth-Token header, else the "Set-Cookie: X-Auth-Token=<t>;"
    // request header, else the X-Auth-Token cookie; empty text counts as none.
    static QString tokenOf(const Request& request);
    const User* authenticatedUser(const Request& request) const;
    // Whether the request came to an origin that is not the server's (the
    // second one or the plain one), by its Host header.
    bool comesToOtherOrigin(const Request& request) const;
    // Switches::apply, with the switches that other parts hold copies of passed on to them.
    QString applySwitches(const QJsonObject& changes);
    void reset();

private:
    void passSwitchesOn();
};

// What a route needs before it may act: a known user, and the customer and library it names.
struct Scope {
    const User* user = nullptr;
    std::optional<Reply> refusal;
};

// The token always; the customer and the library only where the route names them.
Scope checkScope(const ServerContext& context, const Request& request);
// The 404 when `library`, taken from an id, is not the route's library (for `what`),
// or, on a route that names none, not a library of the data set.
std::optional<Reply> libraryRefusal(const ServerContext& context, const Request& request, const QString& library,
                                    const QString& what);
Reply sessionExpired();
Reply notFound(const QString& what);

}  // namespace TestServer
