#pragma once

#include "Foundation/EmailMetaData.h"
#include "Foundation/Enumerations.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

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

// The outcome of the open-document decision: whether the document was opened,
// the text to show, and where the result comes from.
struct OpenDecisionResult {
    bool status = false;
    QString message;
    ResultType type = ResultType::None;

    bool operator==(const OpenDecisionResult&) const = default;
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

// A conflict resolved: whether the chosen way went through, and the id of the
// version or document it created.
struct ConflictResolutionResult {
    bool status = false;
    QString newVersionDocID;
    QString newDocID;
};

// One item of a filing run: "attachmentName" and "DocumentID" ("0" after a failure).
using FilingEntry = QMap<QString, QString>;

// A run of e-mails filed: true only when every e-mail was filed; the run's
// successes when all were filed, else its failures; the records of the filed e-mails.
struct EmailFilingResult {
    bool status = false;
    QList<FilingEntry> documents;
    QList<EmailMetaData> successEmailMetaData;
};

// A run of attachments filed from metadata tokens; `filedFiles` are the paths
// the server took, in order.
struct AttachmentFilingResult {
    bool status = false;
    QList<FilingEntry> documents;
    QStringList filedFiles;
};

// A run of attachment files filed; `message` maps each failed file to the
// server's reason, `filedFiles` are the paths the server took, in order.
struct FilesFilingResult {
    bool status = false;
    QList<FilingEntry> failedDocuments;
    QList<FilingEntry> successDocuments;
    QMap<QString, QString> message;
    QStringList filedFiles;
};

// One attachment filed as a new document.
struct FiledAttachment {
    bool status = false;
    QString DocID;
    QString message;
};

// Documents or links put into a mail: false when any document failed, with the
// first failure's texts; false with empty texts when there was no document.
struct MailSendResult {
    bool status = false;
    QString message;
    QString errorDescription;
};
