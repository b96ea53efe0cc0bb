/*
 * Passes a scripted reply to its completion handler exactly once, choosing the form by the
 * request's destination, the presence of data and response, and the status code.
 */
#include "Doubles/ScriptedDelivery.h"

#include "Platform/ResponseBodyFile.h"

void ScriptedDelivery::deliver(const URLRequest& request, const SessionCompletionHandler& handler,
                               std::optional<QByteArray> data, std::optional<HTTPURLResponse> response,
                               std::optional<URLError> error)
{
    ResponseBodyFile* destination = request.bodyDestination.get();
    if (!destination || !data || !response) {
        handler(std::move(data), std::move(response), std::move(error));
        return;
    }
    // A 404 keeps at most kMaximumKeptBody bytes in memory, and the destination is never begun.
    if (response->statusCode < 200 || response->statusCode >= 300) {
        handler(data->left(URLRequest::kMaximumKeptBody), std::move(response), std::move(error));
        return;
    }
    // The first step to fail skips the later ones.
    if (destination->begin() && destination->append(data->constData(), data->size()) && destination->finish()) {
        handler(QByteArray(), std::move(response), std::move(error));
        return;
    }
    destination->discard();
    handler(std::nullopt, std::nullopt, URLError{URLError::Code::CannotWriteToFile, destination->error()});
}
