#pragma once

#include "Foundation/Enumerations.h"

#include <QJsonObject>
#include <QString>

// The records of the engine's user actions and of its checked-out query. Its
// server steps answer with the REST clients' records.

// A check-in or release: whether it finished, and the text to show or log.
struct EngineStatus {
    bool status = false;
    QString message;
};

// What the server says about a document's check-out, with the signed-in user's access.
struct CheckedOutRecord {
    ApiReturnState state = ApiReturnState::None;
    bool status = false;
    QString fullFileName;
    bool IsInUse = false;
    QString InUseBy;
    QString InUseByDescription;
    QString fileExt;
    QString operatorName;
    QString author;
    QString message;
    QString errorDescription;
    QJsonObject docProfile;
    Access_Level access = Access_Level::unknown;
};

// An open by check-out, download or from the local copy: whether it worked,
// the local file, the text to show, and where the result comes from.
struct OpenDocumentResult {
    bool status = false;
    QString filePath;
    QString message;
    ResultType type = ResultType::None;
};

// A plain download into the export folder.
struct DownloadedDocument {
    bool status = false;
    QString path;
};

// A file saved on the server as a new document: whether it worked, the new
// document's id, and the texts of the upload.
struct SavedAsNewDocument {
    bool status = false;
    QString checkInDocID;
    QString message;
    QString errorDescription;
};

// A file saved on the server as a new version of a document.
struct SavedAsNewVersion {
    bool status = false;
    QString newVersionDocID;
    QString message;
};

// A checked-out copy saved as a new version that is then checked out in its
// place: `filePath` is the new version's local copy, empty when its check-out failed.
struct CheckedOutNewVersion {
    bool status = false;
    QString newVersionDocID;
    QString message;
    QString errorDescription;
    QString filePath;
};
