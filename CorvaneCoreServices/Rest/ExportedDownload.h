#pragma once

#include "Rest/DispositionFileName.h"
#include "Rest/RestApiProtocol.h"

#include <QString>

#include <cstdint>
#include <source_location>

#include <sys/types.h>

class ResponseBodyFile;

// The file steps of the downloads that export a document or an attachment:
// the caller's name wins over the header's, special characters are stripped,
// and the body becomes a file of the export folder or of the folder the
// caller named.
class ExportedDownload {
public:
    ExportedDownload() = delete;

    // The export folder of the checkout folder (made when missing), or
    // `downloadDirectory` when it names one; the path ends with "/".
    static QString targetFolder(const QString& downloadDirectory);
    // The mode of the file: the export folder's files are the suite's own, one
    // in a folder the user chose is the user's, as the files the user saves.
    static mode_t fileMode(const QString& downloadDirectory);

    struct Request {
        QString documentID;  // number and version of the collision name come from it
        DispositionFileName::Name headerName;
        QString unicodeFileName;
        QString unicodeFileExt;
        // A file already at the path stays: the body takes
        // "<name> (<number>v<version>).<extension>", then " (2)", " (3)" ... before the dot,
        // of the caller's name or, without one, of the reply's. Without it the
        // body replaces that file.
        bool keepExisting = false;
        QString tag;
        QString pathLogLead;  // "Download file: " or the like
        // The operation whose lines the file steps write.
        std::source_location where = std::source_location::current();
    };

    struct Placed {
        bool stored = false;
        QString fileName;  // the name before any collision rule
        QString filePath;
        std::uint64_t fileSize = 0;
        QString errorDescription;
    };

    // Puts the complete body into `body.folder()`.
    static Placed place(ResponseBodyFile& body, const Request& request);
    // Copies what `place` found into a download's result.
    static void takeInto(DownloadResult& result, const Placed& placed, const QString& tag,
                         std::source_location where = std::source_location::current());

private:
    static QString chosenName(const Request& request);
    static QString collisionName(const Request& request, int attempt);
};
