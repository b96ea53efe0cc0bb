/*
 * Locks, unlocks and checks out documents and lists what a user holds. The three changing routes
 * share addDocumentAction, which resolves the document and turns away a user when someone else
 * holds it, before the action runs. Actions change the model's Document in place, so later
 * requests, the list among them, see the new holder.
 */
#include "DocumentViews.h"
#include "Routes.h"

#include <QJsonArray>

namespace TestServer {

namespace {

// An empty holder means the document is free. Ids are compared without regard to case, so a lock
// by "ANNA" does not shut out "anna".
bool heldByOther(const Document& document, const User& user)
{
    const QString holder = document.holder();
    return !holder.isEmpty() && holder.compare(user.id, Qt::CaseInsensitive) != 0;
}

Reply heldReply(const DataModel& model, const Document& document)
{
    const User* holder = model.user(document.holder());
    // Falls back to the stored id when the model knows no user by it, so the message still names
    // the holder.
    return errorReply(403, "E403", "Document " + document.id() + " is in use by " +
                                       (holder ? holder->fullName : document.holder()));
}

template <typename Action>
void addDocumentAction(Router& router, ServerContext& context, const QByteArray& method, const QString& path,
                       Action action)
{
    router.add(method, path, [&context, action](const Request& request) {
        return scoped(context, request, [&](const User& user) {
            // The refusal has to be tested before the pointers are used, because a
            // ResolvedDocument starts with both of them null.
            const ResolvedDocument resolved = resolveDocument(context, request);
            if (resolved.refusal)
                return *resolved.refusal;
            if (heldByOther(*resolved.document, user))
                return heldReply(context.model, *resolved.document);
            return action(request, user, *resolved.document, *resolved.version);
        });
    });
}

Reply checkedOutList(ServerContext& context, const Request& request, const User& caller)
{
    // The body may name another user to list; without a usable "user" text the caller's own
    // documents are listed.
    QString userId = request.jsonBody().value("user").toString();
    if (userId.isEmpty())
        userId = caller.id;
    QJsonArray list;
    for (const Document& document : context.model.documents) {
        // When the route's path captured a library, documents of other libraries are left out;
        // without that capture the library does not matter.
        const bool inScope = !request.captures.contains("library") || document.library == request.capture("library");
        if (inScope && document.holder().compare(userId, Qt::CaseInsensitive) == 0) {
            const Version& latest = document.latest();
            list.append(QJsonObject{{"name", latest.name},
                                    {"extension", latest.extension},
                                    {"document_number", document.number},
                                    {"version", latest.number}});
        }
    }
    return dataReply(list);
}

}  // namespace

void addLockRoutes(Router& router, ServerContext& context, const ApiTree& tree)
{
    const QString& prefix = tree.prefix;
    // Before the document routes, so "checkout" is not read as a document id.
    router.add("GET", prefix + "/documents/checkout", [&context](const Request& request) {
        return scoped(context, request, [&](const User& user) { return checkedOutList(context, request, user); });
    });
    addDocumentAction(router, context, "POST", prefix + "/documents/{document}/lock",
                      [](const Request&, const User& user, Document& document, const Version&) {
                          // The holder may lock again: heldByOther lets the same user through and
                          // the same id is written once more.
                          document.lockedBy = user.id;
                          return dataReply(QJsonObject());
                      });
    // Unlocking also ends the check-out: that is how a client checks a document back in.
    addDocumentAction(router, context, "DELETE", prefix + "/documents/{document}/lock",
                      [](const Request&, const User&, Document& document, const Version&) {
                          // Tested before checkIn(), so a refused unlock leaves lock and check-out
                          // as they were.
                          if (!document.unlockAllowed)
                              return errorReply(403, "E403", "Unlocking " + document.id() + " is not permitted");
                          document.checkIn();
                          return dataReply(QJsonObject());
                      });
    addDocumentAction(router, context, "POST", prefix + "/documents/{document}/checkout",
                      [&context](const Request& request, const User& user, Document& document, const Version& version) {
                          // Tested before the fields below are set, so a refused check-out leaves
                          // no trace on the document.
                          if (!writable(document))
                              return errorReply(403, "E403", "No right to check out " + document.id());
                          document.checkedOutBy = user.id;
                          // Keeps the client's check-out details as sent, or an empty object when
                          // the body is no JSON object.
                          document.checkOut = request.jsonBody();
                          // A check-out is also a download: the answer carries the bytes of the
                          // version that was resolved, which need not be the latest.
                          return fileReply(context.switches, version.bytes, fileNameOf(version));
                      });
}

}  // namespace TestServer
