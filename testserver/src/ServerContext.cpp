/*
 * Finds out who sent a request and whether the route's customer and library exist, and keeps the
 * shared state in step when switches change or everything is reset. checkScope asks
 * authenticatedUser, which takes the text from tokenOf through the token store to the model, so a
 * missing token, an unknown one and a user the model lacks all give the same 401. The token store
 * is told its alphabet separately, so code that changes the switches has to call passSwitchesOn
 * afterwards.
 */
#include "ServerContext.h"

#include <QUrl>

namespace TestServer {

namespace {

const QByteArray kTokenName = "X-Auth-Token";

QString cookieValue(const QByteArray& header)
{
    for (QByteArray item : header.split(';')) {
        item = item.trimmed();
        // Comparing the name together with "=" keeps a longer name such as "X-Auth-Token2" from
        // matching. The first match wins, even when its value is empty.
        if (item.startsWith(kTokenName + '='))
            return QString::fromUtf8(item.mid(kTokenName.size() + 1));
    }
    return {};
}

}  // namespace

QString ServerContext::tokenOf(const Request& request)
{
    if (const auto header = request.header(kTokenName); header && !header->trimmed().isEmpty())
        return QString::fromUtf8(header->trimmed());
    if (const auto header = request.header("Set-Cookie"); header) {
        if (const QString token = cookieValue(*header); !token.isEmpty())
            return token;
    }
    if (const auto header = request.header("Cookie"); header)
        return cookieValue(*header);
    return {};
}

namespace {

bool comesTo(const QString& origin, const Request& request)
{
    const QUrl address(origin);
    const std::optional<QByteArray> host = request.header("Host");
    return address.isValid() && host &&
           QString::fromLatin1(*host) == address.host() + ':' + QString::number(address.port());
}

}  // namespace

bool ServerContext::comesToOtherOrigin(const Request& request) const
{
    return comesTo(frameOrigin, request) || comesTo(plainOrigin, request);
}

const User* ServerContext::authenticatedUser(const Request& request) const
{
    const QString token = tokenOf(request);
    if (token.isEmpty())
        return nullptr;
    const auto userId = tokens.userOfAccessToken(token);
    return userId ? model.user(*userId) : nullptr;
}

QString ServerContext::applySwitches(const QJsonObject& changes)
{
    const QString problem = switches.apply(changes);
    // Done even when apply reports a problem, since the changes before the bad one are already
    // stored.
    passSwitchesOn();
    return problem;
}

void ServerContext::passSwitchesOn()
{
    tokens.setAlphabet(switches.tokenAlphabet == "special" ? TokenAlphabet::Special : TokenAlphabet::Plain);
}

void ServerContext::reset()
{
    model = initialModel;
    tokens.clear();
    ntlm.clear();
    switches = Switches();
    // Has to follow the new Switches, or the token store would keep the alphabet from before the
    // reset.
    passSwitchesOn();
    if (log)
        log->clear();
}

Reply sessionExpired() { return errorReply(401, "E401", "Session expired"); }

Reply notFound(const QString& what) { return errorReply(404, "E404", what + " not found"); }

Scope checkScope(const ServerContext& context, const Request& request)
{
    Scope scope;
    scope.user = context.authenticatedUser(request);
    if (!scope.user) {
        scope.refusal = sessionExpired();
        return scope;
    }
    // From here on the user stays set beside a refusal, so callers have to look at the refusal
    // first, as scoped does.
    if (request.captures.contains("customer") && request.capture("customer") != QString::number(context.model.customerId))
        scope.refusal = notFound("customer " + request.capture("customer"));
    else if (request.captures.contains("library") && !context.model.hasLibrary(request.capture("library")))
        scope.refusal = notFound("library " + request.capture("library"));
    return scope;
}

std::optional<Reply> libraryRefusal(const ServerContext& context, const Request& request, const QString& library,
                                    const QString& what)
{
    // With a library in the route, an id from another library is refused even if that library
    // exists; whether the route's own exists is left to checkScope.
    if (request.captures.contains("library") && library != request.capture("library"))
        return notFound(what);
    if (!request.captures.contains("library") && !context.model.hasLibrary(library))
        return notFound("library " + library);
    return std::nullopt;
}

}  // namespace TestServer
