/*
 * Serves the reading side of documents, users, libraries and the settings file, plus the one route
 * that adds to a document's history. Handlers run inside scoped(), which hands them the user, and
 * those about a document then call resolveDocument() and return its refusal before touching the
 * document. Most document routes get both steps from addDocumentView() and supply just the part
 * that builds the answer. The handlers hold the context by reference, so it has to outlive the
 * router.
 */
#include "DocumentViews.h"
#include "Routes.h"

#include <QJsonArray>

namespace TestServer {

namespace {

QJsonObject userJson(const User& user) { return {{"user_id", user.id}, {"full_name", user.fullName}}; }

// Does not deal with the user itself; its route wraps the call in scoped(). A folder without a
// parent is reported as a "workspace", the others as a "folder".
Reply documentPath(ServerContext& context, const Request& request)
{
    const ResolvedDocument resolved = resolveDocument(context, request);
    if (resolved.refusal)
        return *resolved.refusal;
    QJsonArray path;
    for (const Folder* folder : context.model.folderChain(resolved.document->folderId))
        path.append(QJsonObject{{"id", folder->id},
                                {"wstype", folder->parentId.isEmpty() ? "workspace" : "folder"},
                                {"name", folder->name}});
    // A document without a folder chain gives [], not a list with an empty path in it.
    return dataReply(path.isEmpty() ? QJsonArray() : QJsonArray{path});
}

// Registers a GET route whose `view` runs only once the document and the version are found, so it
// gets references and needs no null checks. The view is copied into the handler, and whatever it
// captures by reference must live as long as the route.
template <typename View>
void addDocumentView(Router& router, ServerContext& context, const QString& path, View view)
{
    router.add("GET", path, [&context, view](const Request& request) {
        return scoped(context, request, [&](const User& user) {
            const ResolvedDocument resolved = resolveDocument(context, request);
            return resolved.refusal ? *resolved.refusal : view(user, *resolved.document, *resolved.version);
        });
    });
}

// Looks through the attachments of the resolved document alone, so an id that belongs to another
// document is not found here. The caller supplies the scoped() step.
Reply attachmentDownload(ServerContext& context, const Request& request)
{
    const ResolvedDocument resolved = resolveDocument(context, request);
    if (resolved.refusal)
        return *resolved.refusal;
    for (const Attachment& attachment : resolved.document->attachments) {
        if (attachment.id == request.capture("attachment"))
            return fileReply(context.switches, attachment.bytes, attachment.name);
    }
    return notFound("attachment " + request.capture("attachment"));
}

// The same bytes are served whatever the address names; {name} affects just the file name, so
// "abc" is offered as abc.plist.
Reply settingsFile(ServerContext& context, const Request& request)
{
    return scoped(context, request, [&](const User&) {
        return fileReply(context.switches, context.model.settingsFile, request.capture("name") + ".plist");
    });
}

}  // namespace

Reply libraryList(ServerContext& context, const Request& request)
{
    return scoped(context, request, [&](const User&) {
        QJsonArray list;
        for (const QString& library : context.model.libraries)
            list.append(QJsonObject{{"id", library}});
        return dataReply(list);
    });
}

// These paths are spelled out instead of being built from an ApiTree's prefix, so they exist once
// and not per tree.
void addVersion2OnlyRoutes(Router& router, ServerContext& context)
{
    router.add("GET", "/api/v2/customers/{customer}/libraries", [&context](const Request& r) { return libraryList(context, r); });
    router.add("GET", "/api/v2/customers/{customer}/settings/{settings}/{name}/file",
               [&context](const Request& r) { return settingsFile(context, r); });
    router.add("GET", kLibraryPrefix + "/email/{document}/attachments/{attachment}/download", [&context](const Request& request) {
        return scoped(context, request, [&](const User&) { return attachmentDownload(context, request); });
    });
}

// Builds its paths from the tree's prefix, so calling it with another tree gives the same handlers
// under other addresses, working on the same model.
void addDocumentRoutes(Router& router, ServerContext& context, const ApiTree& tree)
{
    const QString& prefix = tree.prefix;
    router.add("GET", prefix + "/users/me", [&context](const Request& request) {
        return scoped(context, request, [](const User& user) { return dataReply(userJson(user)); });
    });
    router.add("GET", prefix + "/users/{user}", [&context](const Request& request) {
        return scoped(context, request, [&](const User&) {
            // The user asked for may differ from the one making the request; a name the model does
            // not know gives a not-found reply.
            const User* wanted = context.model.user(request.capture("user"));
            return wanted ? dataReply(userJson(*wanted)) : notFound("user " + request.capture("user"));
        });
    });

    addDocumentView(router, context, prefix + "/documents/{document}", [&context](const User&, const Document& d, const Version& v) {
        return dataReply(documentJson(context.model, d, v));
    });
    addDocumentView(router, context, prefix + "/email/{document}", [&context](const User&, const Document& d, const Version& v) {
        // A document that is no e-mail is refused here although /documents serves it under the
        // same id.
        if (!d.isEmail)
            return notFound("e-mail " + d.id());
        QJsonObject json = documentJson(context.model, d, v);
        QJsonArray attachments;
        // Attachments are listed by id and name without their bytes, which the download route
        // gives for the same id.
        for (const Attachment& attachment : d.attachments)
            attachments.append(QJsonObject{{"id", attachment.id}, {"name", attachment.name}});
        json.insert("attachments", attachments);
        return dataReply(json);
    });
    addDocumentView(router, context, prefix + "/documents/{document}/download", [&context](const User&, const Document&, const Version& v) {
        return fileReply(context.switches, v.bytes, fileNameOf(v));
    });
    // The version named in the address must exist but does not affect the answer: when the latest
    // is number 3, LIB!1234 gives "LIB!1234.3" whichever version was asked for.
    addDocumentView(router, context, prefix + "/documents/{document}/versions/latest", [](const User&, const Document& d, const Version&) {
        return dataReply(QJsonObject{{"id", d.id() + '.' + QString::number(d.latest().number)}});
    });
    addDocumentView(router, context, prefix + "/documents/{document}/security", [](const User&, const Document& d, const Version&) {
        return dataReply(QJsonObject{{"access_level", d.access}});
    });
    addDocumentView(router, context, prefix + "/documents/{document}/operations", [](const User&, const Document& d, const Version&) {
        return dataReply(QJsonObject{{"create_new_version", d.createNewVersionAllowed}, {"unlock", d.unlockAllowed}});
    });
    router.add("GET", prefix + "/documents/{document}/path", [&context](const Request& request) {
        return scoped(context, request, [&](const User&) { return documentPath(context, request); });
    });
    // Repeats the resolving by hand because addDocumentView() registers GET routes and hands out a
    // const document, while this one changes it.
    router.add("POST", prefix + "/documents/{document}/history", [&context](const Request& request) {
        return scoped(context, request, [&](const User&) {
            const ResolvedDocument resolved = resolveDocument(context, request);
            if (resolved.refusal)
                return *resolved.refusal;
            // Goes through the pointer into the context's model, so the entry stays for later
            // requests and is part of the next data set written from that model.
            resolved.document->history.append(request.jsonBody().value("audit"));
            return dataReply(QJsonObject());
        });
    });
}

}  // namespace TestServer
