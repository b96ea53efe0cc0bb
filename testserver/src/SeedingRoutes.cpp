/*
 * Lets a client put state straight into the data model over HTTP: one route changes a document's
 * holders, access and allowed operations, the other replaces the settings file's bytes. Both
 * handlers keep a reference to the context, which therefore has to outlive the router.
 * ServerContext::reset undoes what they wrote by assigning the initial model over it.
 */
#include "DataSetLoader.h"
#include "Routes.h"

namespace TestServer {

namespace {

// Sets the members of the document's state that the body holds: "checked_out_by", "locked_by", "access"
// and "operations" ({"create_new_version", "unlock"}).
Reply seedDocument(ServerContext& context, const Request& request)
{
    const auto id = DocumentId::parse(request.capture("document"));
    // An id that does not parse and one that names no document end in the same 404.
    Document* document = id ? context.model.document(*id) : nullptr;
    if (!document)
        return notFound("document " + request.capture("document"));
    const QJsonObject state = request.jsonBody();
    // An absent member leaves its field alone, while one that is present but not text, such as
    // null, empties it, because toString gives empty text for other types.
    if (state.contains("checked_out_by"))
        document->checkedOutBy = state.value("checked_out_by").toString();
    if (state.contains("locked_by"))
        document->lockedBy = state.value("locked_by").toString();
    if (state.contains("access"))
        document->access = state.value("access").toString();
    const QJsonObject operations = state.value("operations").toObject();
    // The present value is the default, so a missing or non-boolean member changes nothing:
    // {"operations": {"unlock": false}} leaves createNewVersionAllowed as it was.
    document->createNewVersionAllowed = operations.value("create_new_version").toBool(document->createNewVersionAllowed);
    document->unlockAllowed = operations.value("unlock").toBool(document->unlockAllowed);
    return dataReply(QJsonObject{{"checked_out_by", document->checkedOutBy},
                                 {"locked_by", document->lockedBy},
                                 {"access", document->access},
                                 {"operations", QJsonObject{{"create_new_version", document->createNewVersionAllowed},
                                                            {"unlock", document->unlockAllowed}}}});
}

}  // namespace

void addSeedingRoutes(Router& router, ServerContext& context)
{
    router.add("POST", "/_test/documents/{document}", [&context](const Request& request) {
        return seedDocument(context, request);
    });
    // The file the settings route hands out: {"content": text} or {"content_base64": bytes}.
    router.add("POST", "/_test/settings_file", [&context](const Request& request) {
        context.model.settingsFile = contentOf(request.jsonBody());
        return dataReply(QJsonObject{{"size", qint64(context.model.settingsFile.size())}});
    });
}

}  // namespace TestServer
