/*
 * Gives a test its back door under /_test: the request log, a reset, the switches and fault rules,
 * ready-made tokens and the stored state of a document. The handlers work on one shared
 * ServerContext, so a change made here meets the requests that follow. They hold that context by
 * reference, so it has to outlive the router.
 */
#include "DocumentViews.h"
#include "Routes.h"

#include <QJsonArray>

namespace TestServer {

namespace {

Reply problemOr(const QString& problem, const QJsonValue& data)
{
    return problem.isEmpty() ? dataReply(data) : errorReply(400, "E400", problem);
}

// Reads the model without scoped(), so a test needs no token or rights for it. An id that does not
// parse and an unknown document end in the same 404.
Reply documentState(ServerContext& context, const Request& request)
{
    const auto id = DocumentId::parse(request.capture("document"));
    const Document* document = id ? context.model.document(*id) : nullptr;
    if (!document)
        return notFound("document " + request.capture("document"));
    QJsonArray versions;
    // JSON cannot hold raw bytes, so the content goes out as base64. "size" counts the raw bytes:
    // 3 bytes show size 3 beside 4 characters of content.
    for (const Version& version : document->versions)
        versions.append(QJsonObject{{"version", version.number},
                                    {"name", version.name},
                                    {"extension", version.extension},
                                    {"size", qint64(version.bytes.size())},
                                    {"content_base64", QString::fromLatin1(version.bytes.toBase64())},
                                    {"profile", version.profile}});
    return dataReply(QJsonObject{{"id", document->id()},
                                 {"folder", document->folderId},
                                 {"locked_by", document->lockedBy},
                                 {"checked_out_by", document->checkedOutBy},
                                 {"check_out", document->checkOut},
                                 {"history", document->history},
                                 {"versions", versions}});
}

// Skips the sign-in flow. Each call starts a grant of its own, so revoking the family of one pair
// leaves another pair of the same user alive.
Reply issueToken(ServerContext& context, const Request& request)
{
    const User* user = context.model.user(request.jsonBody().value("user").toString());
    if (!user)
        return notFound("user");
    const TokenPair pair = context.tokens.issue(user->id);
    return dataReply(QJsonObject{{"access_token", pair.accessToken}, {"refresh_token", pair.refreshToken}});
}

}  // namespace

void addTestControlRoutes(Router& router, ServerContext& context)
{
    router.add("GET", "/_test/requests", [&context](const Request&) { return dataReply(context.log->entries()); });
    router.add("DELETE", "/_test/requests", [&context](const Request&) {
        context.log->clear();
        return dataReply(QJsonObject());
    });
    router.add("POST", "/_test/reset", [&context](const Request&) {
        context.reset();
        return dataReply(QJsonObject());
    });
    router.add("GET", "/_test/ntlm", [&context](const Request&) { return dataReply(context.ntlm.attempts()); });
    router.add("GET", "/_test/switches", [&context](const Request&) { return dataReply(context.switches.toJson()); });
    router.add("POST", "/_test/switches", [&context](const Request& request) {
        // Applied in a statement of its own, so that toJson() below reads the switches after the
        // change.
        const QString problem = context.applySwitches(request.jsonBody());
        return problemOr(problem, context.switches.toJson());
    });
    router.add("POST", "/_test/faults", [&context](const Request& request) {
        return problemOr(context.switches.addFault(request.jsonBody()), context.switches.toJson());
    });
    router.add("DELETE", "/_test/faults", [&context](const Request&) {
        // Only the fault rules go; the other switches keep their values.
        context.switches.faults.clear();
        return dataReply(context.switches.toJson());
    });
    router.add("POST", "/_test/tokens", [&context](const Request& request) { return issueToken(context, request); });
    router.add("GET", "/_test/documents/{document}", [&context](const Request& request) {
        return documentState(context, request);
    });
}

}  // namespace TestServer
