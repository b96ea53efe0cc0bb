#pragma once

#include "Platform/HTTPURLResponse.h"
#include "Rest/RestApiProtocol.h"

#include <QByteArray>
#include <QString>

// What both REST clients do with a 200 reply to their configuration request.
// The body becomes the user's copy of the server's configuration only when the
// reply names a file and the body reads as a property-list dictionary with at
// least one key: a sign-in page, a proxy's error page or a cut-off body never
// takes the place of a working configuration.
class ConfigurationDownload {
public:
    ConfigurationDownload() = delete;

    // Success only once the new copy is in place, the previous one kept as its
    // backup. Otherwise Error with the reason, and both files as they were.
    // `tag` is the calling client's log tag.
    static StatusResult store(const HTTPURLResponse& response, const QByteArray& body, const QString& tag);
};
