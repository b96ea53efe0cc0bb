#pragma once

#include "Foundation/Enumerations.h"
#include "Rest/DispositionFileName.h"

#include <QString>

#include <cstdint>
#include <source_location>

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
        // The operation whose lines the file steps write.
        std::source_location where = std::source_location::current();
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

    // Copies what the file steps found into an operation's result and its path member.
    template <typename Result>
    static void takeInto(Result& result, QString& path, const Stored& stored)
    {
        if (!stored.stored) {
            result.state = ApiReturnState::Error;
            result.status = false;
            result.errorDescription = stored.errorDescription;
            return;
        }
        path = stored.filePath;
        result.fileSize = stored.fileSize;
        result.lastModifiedDate = stored.lastModifiedDate;
        result.createDate = stored.createDate;
    }

    // What an operation writes before the size and the dates of its stored file.
    struct AttributeLeads {
        QString size;
        QString created;
        QString modified;
    };
    // Size and dates of the stored file, as the operation logs them; a date that is missing is not logged.
    static void logAttributes(const Stored& stored, const AttributeLeads& leads, const QString& tag,
                              std::source_location where = std::source_location::current());

private:
    static bool placeWithSideFile(ResponseBodyFile& body, const QString& path, const QString& documentID,
                                  Stored& stored);
    static void readAttributes(Stored& stored);
};
