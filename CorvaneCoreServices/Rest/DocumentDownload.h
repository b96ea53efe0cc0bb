#pragma once

#include "Platform/HTTPURLResponse.h"
#include "Platform/URLError.h"
#include "Rest/RestReply.h"

#include <QList>
#include <QString>

#include <sys/types.h>

#include <memory>
#include <optional>
#include <source_location>

class ResponseBodyFile;

// What every download of a REST client shares before its body has a name:
// where the body goes while it arrives, and what a transfer that ended
// without an answer reports.
class DocumentDownload {
public:
    DocumentDownload() = delete;

    // A body that is to become a file of `folder`: a hidden temporary file
    // there, given `finalMode` once complete. Its name holds this process's
    // id and, for the body of a check-out, `checkedOut`, the document's id;
    // the temporary of a check-out is made at once, before its request.
    static std::shared_ptr<ResponseBodyFile> destinationIn(const QString& folder, mode_t finalMode,
                                                           const QString& checkedOut = QString());
    // A temporary of a body whose program ended before it was complete.
    struct Abandoned {
        QString path;
        // The document whose check-out brought the body; empty for a download.
        QString checkedOut;
    };
    // The temporaries in `folder` whose writer is gone (or whose id now names
    // a process started since); the other hidden copies of the suite that share
    // their prefix are none of them.
    static QList<Abandoned> abandonedIn(const QString& folder);
    // The error's own text, which names the file when writing failed; other
    // failures add the folder the body was meant for.
    static QString failureText(const URLError& error, const ResponseBodyFile& body);
    // A 200 reply: Success with its Content-Disposition value when the body
    // lies complete in `body`; else Error saying why (no such header, or a
    // body that was not stored) and none. `tag` is the calling client's log
    // tag, `where` the operation whose line the missing header is.
    static std::optional<QString> dispositionOfSuccess(RestReply::StateView state, bool& status,
                                                       const HTTPURLResponse& response, const ResponseBodyFile& body,
                                                       const char* tag,
                                                       std::source_location where = std::source_location::current());
};
