#pragma once

#include "Rest/RestApiProtocol.h"

#include <QJsonObject>
#include <QString>

#include <optional>
#include <source_location>

// The link files (".dlk") that both REST clients write into the export folder:
// four lines naming the server, the document's moniker, "[Version]" and
// "Latest=Y". What goes into a line comes from the caller and the server, so
// nothing that would start another line gets in.
class LinkFile {
public:
    LinkFile() = delete;

    // "!kztdms:0:!session:<server>:!database:<library>:!document:<number>,<version>:";
    // none unless the id holds exactly one "!". An id without a version gives an
    // empty version.
    static std::optional<QString> moniker(const QString& servername, const QString& documentID);

    // Writes the link file for a document whose profile is `data`, the "data"
    // object of a 200 reply (none when the reply has none), and fills `result` from it. Success only once the
    // file is in place; Failure for a profile without a text "name" and
    // "extension" and a numeric "size"; Error when the id, the server name or
    // the file does not allow a link file. `tag` is the calling client's log
    // tag, `where` the operation whose lines a refusal is.
    static void write(const std::optional<QJsonObject>& data, const QString& documentID, const QString& servername,
                      DLKFileResult& result, const QString& tag,
                      std::source_location where = std::source_location::current());
};
