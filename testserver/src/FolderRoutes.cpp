/*
 * Serves a folder's profile and its permitted operations as JSON. Both routes go through
 * addFolderView, which finds the folder and checks its library, so a view merely shapes a folder
 * that passed.
 */
#include "Routes.h"

namespace TestServer {

namespace {

template <typename View>
void addFolderView(Router& router, ServerContext& context, const QString& path, View view)
{
    router.add("GET", path, [&context, view](const Request& request) {
        return scoped(context, request, [&](const User&) {
            const QString text = request.capture("folder");
            const Folder* folder = context.model.folder(text);
            if (!folder)
                return notFound("folder " + text);
            // The part of a folder id before "!" is its library: "LIB!12" is checked as "LIB". The
            // folder must be found first, since the library is read from its stored id.
            if (const auto refusal = libraryRefusal(context, request, folder->id.section('!', 0, 0), "folder " + text))
                return *refusal;
            return view(*folder);
        });
    });
}

}  // namespace

void addFolderRoutes(Router& router, ServerContext& context, const ApiTree& tree)
{
    addFolderView(router, context, tree.prefix + "/folders/{folder}", [&context](const Folder& folder) {
        const QList<const Folder*> chain = context.model.folderChain(folder.id);
        // The first folder of the chain names the workspace; the test keeps first() from running
        // on an empty chain.
        return dataReply(QJsonObject{{"name", folder.name},
                                     {"workspace_name", chain.isEmpty() ? folder.name : chain.first()->name},
                                     {"database", folder.id.section('!', 0, 0)}});
    });
    addFolderView(router, context, tree.prefix + "/folders/{folder}/operations", [](const Folder& folder) {
        return dataReply(QJsonObject{{"add_content", folder.addContent}});
    });
}

}  // namespace TestServer
