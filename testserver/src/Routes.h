#pragma once

#include "Router.h"
#include "ServerContext.h"

namespace TestServer {

// "/api/v2/customers/{customer}/libraries/{library}": the library-scoped prefix.
inline const QString kLibraryPrefix = QStringLiteral("/api/v2/customers/{customer}/libraries/{library}");

// One of the two trees that serve the same documents. v2 names customer and
// library in the path; v1 has neither and the library travels inside each id.
struct ApiTree {
    QString prefix;
    int replacedStatus;  // the status of a replaced file
};
inline const ApiTree kVersion2Tree{kLibraryPrefix, 200};
inline const ApiTree kVersion1Tree{QStringLiteral("/api/v1"), 201};

void addDiscoveryRoutes(Router& router, ServerContext& context);
void addOAuthRoutes(Router& router, ServerContext& context);
void addSessionRoutes(Router& router, ServerContext& context);
// The routes of one tree; lock routes go before document routes, so "checkout" is not read as an id.
void addLockRoutes(Router& router, ServerContext& context, const ApiTree& tree);
void addUploadRoutes(Router& router, ServerContext& context, const ApiTree& tree);
void addDocumentRoutes(Router& router, ServerContext& context, const ApiTree& tree);
void addFolderRoutes(Router& router, ServerContext& context, const ApiTree& tree);
// What only one tree has: the library list and settings file of each, v2's attachment downloads.
void addVersion2OnlyRoutes(Router& router, ServerContext& context);
void addVersion1OnlyRoutes(Router& router, ServerContext& context);
void addTestControlRoutes(Router& router, ServerContext& context);
// The web dialogs, their scripted reply, and the frame of the second origin.
void addDialogRoutes(Router& router, ServerContext& context);
// The web client of the web shell, its scripted posts, and its frame of the second origin.
void addWebClientRoutes(Router& router, ServerContext& context);
// The agent's update feed, its downloads, and the version it offers (test control).
void addUpdateFeedRoutes(Router& router, ServerContext& context);
// Test control: a document's check-out and lock holders, the settings file's bytes.
void addSeedingRoutes(Router& router, ServerContext& context);

}  // namespace TestServer

namespace TestServer {

// Runs `body(user)` when the token, and the customer and library a route names, are good; answers the refusal otherwise.
template <typename Body>
Reply scoped(ServerContext& context, const Request& request, Body body)
{
    const Scope scope = checkScope(context, request);
    return scope.refusal ? *scope.refusal : body(*scope.user);
}

}  // namespace TestServer
