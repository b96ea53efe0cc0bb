#pragma once

#include "Router.h"
#include "ServerContext.h"

namespace TestServer {

// "/api/v2/customers/{customer}/libraries/{library}": the library-scoped prefix.
inline const QString kLibraryPrefix = QStringLiteral("/api/v2/customers/{customer}/libraries/{library}");

void addDiscoveryRoutes(Router& router, ServerContext& context);
void addOAuthRoutes(Router& router, ServerContext& context);
void addDocumentRoutes(Router& router, ServerContext& context);
void addFolderRoutes(Router& router, ServerContext& context);
void addUploadRoutes(Router& router, ServerContext& context);
void addLockRoutes(Router& router, ServerContext& context);
void addTestControlRoutes(Router& router, ServerContext& context);
// Test control: a document's check-out and lock holders, the settings file's bytes.
void addSeedingRoutes(Router& router, ServerContext& context);

}  // namespace TestServer

namespace TestServer {

// Runs `body(user)` when the token, customer and library are good; answers the refusal otherwise.
template <typename Body>
Reply scoped(ServerContext& context, const Request& request, Body body)
{
    const Scope scope = checkScope(context, request);
    return scope.refusal ? *scope.refusal : body(*scope.user);
}

}  // namespace TestServer
