#include "Routes.h"

namespace TestServer {

namespace {

template <typename View>
void addFolderView(Router& router, ServerContext& context, const QString& path, View view)
{
    router.add("GET", kLibraryPrefix + path, [&context, view](const Request& request) {
        return scoped(context, request, [&](const User&) {
            const Folder* folder = context.model.folder(request.capture("folder"));
            const auto id = DocumentId::parse(request.capture("folder"));
            if (!folder || !id || id->library != request.capture("library"))
                return notFound("folder " + request.capture("folder"));
            return view(*folder);
        });
    });
}

}  // namespace

void addFolderRoutes(Router& router, ServerContext& context)
{
    addFolderView(router, context, "/folders/{folder}", [&context](const Folder& folder) {
        const QList<const Folder*> chain = context.model.folderChain(folder.id);
        return dataReply(QJsonObject{{"name", folder.name},
                                     {"workspace_name", chain.isEmpty() ? folder.name : chain.first()->name},
                                     {"database", folder.id.section('!', 0, 0)}});
    });
    addFolderView(router, context, "/folders/{folder}/operations", [](const Folder& folder) {
        return dataReply(QJsonObject{{"add_content", folder.addContent}});
    });
}

}  // namespace TestServer
