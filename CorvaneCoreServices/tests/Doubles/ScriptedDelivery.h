#pragma once

#include "Platform/SessionProtocol.h"

// How the scripted sessions hand a reply to a completion handler: a 2xx body
// goes to the request's destination, as the real session streams it there,
// and the handler gets an empty body, or a write error naming the file when
// the destination cannot take it; any other body stays in memory, cut as the
// real session cuts it.
namespace ScriptedDelivery {

void deliver(const URLRequest& request, const SessionCompletionHandler& handler, std::optional<QByteArray> data,
             std::optional<HTTPURLResponse> response, std::optional<URLError> error);

}  // namespace ScriptedDelivery
