#pragma once

#include "Rest/DispositionFileName.h"

#include <QString>

#include <cstdint>

class ApiHelper;
class ResponseBodyFile;

// The file steps of a document fetched for opening or checked out: the body
// becomes "<base> (<number>.v<version>).<extension>" of the checkout folder
// beside its side file, and the other programs are told to open it. An
// earlier file of that name is backed up first; when the backup or the side
// file cannot be made, the earlier file keeps its bytes and nobody is told.
class StoredDocument {
public:
    StoredDocument() = delete;

    struct Request {
        QString documentID;
        DispositionFileName::Name headerName;
        bool readOnly = false;
        QString operatorName;
        QString authorName;
        QString tag;
    };

    struct Stored {
        bool stored = false;
        QString fileName;
        QString filePath;
        std::uint64_t fileSize = 0;
        QString lastModifiedDate;
        QString createDate;  // empty where the file system keeps no birth time
        QString errorDescription;
    };

    // Puts the complete body into `body.folder()`, the helper's download path.
    static Stored store(ResponseBodyFile& body, const ApiHelper& helper, const Request& request);

private:
    static bool placeWithSideFile(ResponseBodyFile& body, const QString& path, const QString& documentID,
                                  Stored& stored);
    static void readAttributes(Stored& stored);
};
