/*
 * Gives the REST clients one common interface, so callers can use a client without knowing which
 * server version it serves. Each operation hands its outcome back by value in a record; only the
 * two setters return nothing. A record starts with state None and defaults in its other fields,
 * and helpers such as RestCheckOutState and RestCheckOutList fill it from the JSON reply. Read
 * state first, since a field left at its default looks the same as one the server answered with
 * that value.
 */
#pragma once

#include "Foundation/EmailMetaData.h"
#include "Foundation/Enumerations.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>

// The result records of the REST clients. Each leads with `state`; the other
// fields follow in their fixed order. Operations with the same field list
// share a record.

// The document profile that the replace and upload operations take.
using DocumentProfile = QMap<QString, QJsonObject>;

// Like the records below, this is an aggregate: positional initialisers and structured bindings
// follow the declaration order. A field inserted in the middle shifts the ones after it, and even
// one added at the end breaks existing structured bindings.
struct UserTitleResult {
    ApiReturnState state = ApiReturnState::None;
    QString userTitle;
    QString errorCode;
    QString errorDescription;
};

struct UserNameResult {
    ApiReturnState state = ApiReturnState::None;
    QString userName;
    QString errorCode;
    QString errorDescription;
};

// Shared by login and networkLogin, so a caller can handle either outcome with the same code.
struct LoginResult {
    ApiReturnState state = ApiReturnState::None;
    QString token;
    bool loginStatus = false;
    QString errorCode;
    QString errorDescription;
};

// Shared by logOut, downloadConfig, lockDocument, unlockDocument and addPrintHistory; a field
// added for one of them appears in the results of all five.
struct StatusResult {
    ApiReturnState state = ApiReturnState::None;
    bool status = false;
    QString errorCode;
    QString errorDescription;
};

struct FolderIDResult {
    ApiReturnState state = ApiReturnState::None;
    bool status = false;
    QString folderID;
    QString message;
    QString errorCode;
    QString errorDescription;
};

struct FolderPathResult {
    ApiReturnState state = ApiReturnState::None;
    bool status = false;
    QString folderPath;
    QString message;
    QString errorCode;
    QString errorDescription;
};

struct DocumentProfileResult {
    ApiReturnState state = ApiReturnState::None;
    QJsonObject docProfile;
    QString errorCode;
    QString errorDescription;
};

struct AttachmentListResult {
    ApiReturnState state = ApiReturnState::None;
    // The type is a JSON object, not an array, so the attachments cannot be iterated as list
    // elements without looking inside it first.
    QJsonObject attachmentList;
    QString errorCode;
    QString errorDescription;
};

struct EditDateAndSizeResult {
    ApiReturnState state = ApiReturnState::None;
    std::uint64_t originalDocSize = 0;
    // A default QDateTime is invalid, so isValid() tells whether a date was set. The size above
    // has no such mark, because 0 is also the size of an empty file.
    QDateTime editDate;
    QString message;
    QString errorCode;
    QString errorDescription;
};

// downloadAttachment, downloadDocumentToSpecificPath and downloadDocument.
struct DownloadResult {
    ApiReturnState state = ApiReturnState::None;
    bool status = false;
    QString fileFullPath;
    QString command;
    QString _documentID;
    std::uint64_t fileSize = 0;
    QString message;
    QString errorCode;
    QString errorDescription;
};

struct DLKFileResult {
    ApiReturnState state = ApiReturnState::None;
    bool status = false;
    QString dlkfileFullPath;
    QString originalfilename;
    QString originalfileextension;
    QString command;
    QString _documentID;
    // A double holds whole sizes exactly up to 2^53 bytes. The other records with a file size use
    // an unsigned 64-bit integer, so moving a size between them needs a conversion.
    double fileSize = 0.0;
    QString message;
    QString errorCode;
    QString errorDescription;
};

struct GetDocumentResult {
    ApiReturnState state = ApiReturnState::None;
    bool status = false;
    QString fileFullPath;
    QString command;
    QString _documentID;
    std::uint64_t fileSize = 0;
    // Both dates are text here, unlike the QDateTime in EditDateAndSizeResult. The replace and
    // upload operations take their createDate as text too.
    QString lastModifiedDate;
    QString createDate;
    QString message;
    QString errorCode;
    QString errorDescription;
};

struct DocumentListResult {
    ApiReturnState state = ApiReturnState::None;
    // RestCheckOutList puts display texts here, such as "Plan.docx  #123 v2". They lack the
    // library, so an entry cannot serve as the document id of another operation.
    QStringList documents;
    // Stays empty when the reply arrived but had another shape: RestCheckOutList then sets only
    // the state and the description, so an empty code does not mean success.
    QString errorCode;
    QString errorDescription;
};

struct CheckoutResult {
    ApiReturnState state = ApiReturnState::None;
    bool status = false;
    // Named differently from fileFullPath in GetDocumentResult, and this record has no message, so
    // code written for one of the two does not compile for the other.
    QString filepath;
    QString command;
    QString _documentID;
    std::uint64_t fileSize = 0;
    QString lastModifiedDate;
    QString createDate;
    QString errorCode;
    QString errorDescription;
};

struct LatestVersionResult {
    ApiReturnState state = ApiReturnState::None;
    // Text, not a number: compared as strings, "10" sorts before "9", so convert before ordering
    // versions.
    QString latestVersion;
    QString errorCode;
    QString errorDescription;
};

// RestCheckOutState::read fills this all at once. If a required member of the profile is missing
// or has the wrong type, it changes nothing, and a fresh record keeps state None rather than
// turning to Failure.
struct CheckedOutResult {
    ApiReturnState state = ApiReturnState::None;
    bool isCheckedOut = false;
    QString fullFileName;
    bool IsInUse = false;
    // Can be empty although IsInUse is true: the reply may flag the document as in use without
    // naming a holder, and the state is still Success.
    QString InUseBy;
    QString InUseByDescription;
    QString fileExt;
    QString operatorName;
    QString author;
    // Also unknown after a successful reading when the server's access text matches no
    // Access_Level value.
    Access_Level access = Access_Level::unknown;
    QString message;
    QString errorCode;
    QString errorDescription;
    // The whole "data" object of the reply, so members without a field of their own can still be
    // read from here.
    QJsonObject docProfile;
};

struct DatabaseListResult {
    ApiReturnState state = ApiReturnState::None;
    QStringList databases;
    QString errorCode;
    QString errorDescription;
};

struct ACLAndDefaultSecurityResult {
    ApiReturnState state = ApiReturnState::None;
    bool status = false;
    Access_Level accessLevel = Access_Level::unknown;
    // Starts as private, so an unfilled record looks like a document that really is private; only
    // the state tells them apart.
    Default_Security defaultSecurity = Default_Security::privateAccess;
    QString errorCode;
    QString errorDescription;
};

// isNewVersionAllowed and isUnLockAllowed.
struct AllowedResult {
    ApiReturnState state = ApiReturnState::None;
    // False until set, so a request that got no answer reads as "not allowed". Check the state to
    // tell a refusal from a failure.
    bool allowed = false;
    QString errorCode;
    QString errorDescription;
};

struct AllowedWithMessageResult {
    ApiReturnState state = ApiReturnState::None;
    bool allowed = false;
    QString message;
    QString errorCode;
    QString errorDescription;
};

struct StatusMessageResult {
    ApiReturnState state = ApiReturnState::None;
    bool status = false;
    QString message;
    QString errorCode;
    QString errorDescription;
};

// uploadEML and uploadAsNewDocument.
struct CheckInResult {
    ApiReturnState state = ApiReturnState::None;
    bool status = false;
    QString checkInDocID;
    QString message;
    QString errorCode;
    QString errorDescription;
};

struct NewVersionResult {
    ApiReturnState state = ApiReturnState::None;
    bool status = false;
    QString newVersionDocID;
    QString message;
    QString errorCode;
    QString errorDescription;
};

// What every REST client does, whatever the server's version. Each operation is
// synchronous: it returns when its request has finished, with the failure, if
// any, in its record. Document ids have the form "<library>!<number>.<version>",
// folder ids "<library>!<number>".
class RestApiProtocol {
public:
    // Needed because RestApiFactory hands clients out as unique_ptr to this base class, which
    // deletes them through it.
    virtual ~RestApiProtocol() = default;

    // Pure virtual like the operations below: adding one here means implementing it in every
    // concrete client, including the recording ones that tests install.
    virtual UserTitleResult getCurrentUserInformation() = 0;
    virtual UserNameResult getCurrentUserName(const QString& userID) = 0;
    virtual LoginResult login() = 0;
    virtual LoginResult networkLogin() = 0;
    virtual StatusResult logOut() = 0;
    virtual void setUserID(const QString& userID) = 0;
    virtual void setLoginID(const QString& userID, const QString& pwd) = 0;
    // The folder id that comes back has the form getFolderPath takes, so going from a document to
    // its folder's path takes these two calls in turn.
    virtual FolderIDResult getFolderID(const QString& _documentID) = 0;
    virtual FolderPathResult getFolderPath(const QString& _folderID) = 0;
    virtual DocumentProfileResult getDocumentProfile(const QString& _documentID) = 0;
    virtual AttachmentListResult getEmailAttachments(const QString& _documentID) = 0;
    virtual StatusResult downloadConfig() = 0;
    virtual EditDateAndSizeResult getDocumentEditDateAndSize(const QString& _documentID) = 0;
    virtual DownloadResult downloadAttachment(const QString& _attachmentID, const QString& _documentID,
                                              const QString& downloadDirectory, const QString& unicodeFileName,
                                              const QString& unicodeFileExt) = 0;
    virtual DownloadResult downloadDocumentToSpecificPath(const QString& _documentID, const QString& downloadDirectory,
                                                          const QString& unicodeFileName,
                                                          const QString& unicodeFileExt) = 0;
    virtual DownloadResult downloadDocument(const QString& _documentID, const QString& unicodeFileName,
                                            const QString& unicodeFileExt) = 0;
    // The id must hold exactly one "!" for a link file to be possible. "LIB!123.2", for example,
    // ends up in the moniker as "!database:LIB:!document:123,2:".
    virtual DLKFileResult downloadDLKFile(const QString& _documentID, const QString& servername) = 0;
    virtual GetDocumentResult getDocument(const QString& _documentID, bool readOnly, const QString& unicodeFileName,
                                          const QString& unicodeFileExt, const QString& operatorName,
                                          const QString& authorName) = 0;
    virtual StatusResult lockDocument(const QString& _documentID) = 0;
    virtual StatusResult unlockDocument(const QString& _documentID, bool unlock, const QString& _filePath) = 0;
    virtual StatusResult addPrintHistory(const QString& _documentID) = 0;
    virtual DocumentListResult getAllCheckoutdocumentsforUser() = 0;
    virtual CheckoutResult checkoutDocument(const QString& _documentID, const QString& unicodeFileName,
                                            const QString& unicodeFileExt, const QString& operatorName,
                                            const QString& authorName) = 0;
    virtual LatestVersionResult getLatestVersion(const QString& _documentID) = 0;
    virtual CheckedOutResult isDocumentCheckedOut(const QString& _documentID) = 0;
    virtual DatabaseListResult getDatabases() = 0;
    virtual ACLAndDefaultSecurityResult getACLAndDefaultSecurity(const QString& _documentID) = 0;
    virtual AllowedResult isNewVersionAllowed(const QString& _documentID) = 0;
    virtual AllowedResult isUnLockAllowed(const QString& _documentID) = 0;
    virtual AllowedWithMessageResult addContentOperationAllowed(const QString& _folderID) = 0;
    virtual StatusMessageResult replaceOriginal(const QString& _documentID, const QString& filePath,
                                                const QString& createDate, bool SaveAndSync,
                                                const DocumentProfile& docProfile,
                                                const QString& fileDescription) = 0;
    virtual CheckInResult uploadEML(const QString& _folderID, const QString& filePath, const QString& createDate,
                                    const QString& fileDescr, const EmailMetaData& emailMetaData) = 0;
    // The folder id comes first and the document id second. Both are QString, so the compiler
    // accepts them swapped; the same goes for the two bool flags.
    virtual CheckInResult uploadAsNewDocument(const QString& _folderID, const QString& documentID,
                                              const QString& filePath, const QString& createDate,
                                              bool deleteTempFile, const QString& fileDescr,
                                              const DocumentProfile& docProfile, bool deletePRF) = 0;
    virtual NewVersionResult uploadDocumentAsNewVersion(const QString& _documentID, const QString& filePath,
                                                        const QString& createDate, bool deleteTempFile,
                                                        const QString& fileDescr, const DocumentProfile& docProfile,
                                                        bool deletePRF) = 0;
};
