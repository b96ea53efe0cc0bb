// The four multipart uploads: a new version, a new document, a replaced file and a filed e-mail.
#include "RestV1/RestApiVersion1.h"

#include "Rest/UploadProfile.h"
#include "Rest/UploadRequest.h"

namespace {

// Builds and sends one multipart request for each kind of upload and turns the reply into a typed
// result. Each method takes the same path: form the URL from path segments, stop with an
// invalid-URL result if there is none, assemble the JSON profile, then send profile and file
// together. The file arrives already opened, with its size and document class worked out by the
// caller. New versions and new documents share sendNewContent, while replace and upload call
// sendUpload with their own refusal texts and success reader. Those two remove the local file
// inside the success reader, so a failed upload leaves it in place.
constexpr const char* kTag = "REST:V1";

}  // namespace

using RestReply::stateOf;

// Of the two descriptions, fileDescription is the one that is sent; fileDescr is only logged. The
// creation date, the file extension and deletePRF are accepted but have no effect here.
NewVersionResult RestApiVersion1::createNewVersion(const QString& _documentID, const QString& filePath,
                                                   const QString& databaseName, const QString& fileName,
                                                   const QString& fileDescription,
                                                   const std::shared_ptr<const OpenedFile>& fileStream,
                                                   bool deleteTempFile, const QString& authorName,
                                                   const QString& operatorName, const QString& /*createDate*/,
                                                   qint64 fileSize, const QString& docClass, const QString& docType,
                                                   const QString& /*fileExtension*/, const QString& fileDescr,
                                                   const DocumentProfile& docProfile, bool /*deletePRF*/)
{
    CORVANE_LOG(QStringLiteral("Begin createNewVersion"), LogLevel::Info, kTag);
    CORVANE_LOG(QStringLiteral("filepath:") + filePath + QStringLiteral(", fileName:") + fileName +
                    QStringLiteral(", fileDescr:") + fileDescr,
                LogLevel::Debug, kTag);
    // The segments are joined in order, so a document id of 42 addresses documents/42/versions.
    const std::optional<QUrl> url = uploadUrl({QStringLiteral("documents"), _documentID, QStringLiteral("versions")});
    // Nothing has been sent at this point. The early return also skips the End line, so a Begin
    // without an End in the log can mean that the id gave no URL.
    if (!url)
        return invalidUrl<NewVersionResult>();
    // The length limit applies to the description inside the profile only; the unshortened text is
    // still passed to sendNewContent below. Author and operator come from the parameters, unlike
    // in the other uploads here, which read the client's AUTHOR and OPERATOR.
    const QJsonObject profile = uploadProfile(
        documentAttributes(databaseName, limitstringLength(fileDescription), authorName, operatorName, docClass,
                           docType, fileSize),
        docProfile, filePath);
    CORVANE_DUMP(profile.toVariantMap(), LogLevel::Debug, kTag);

    // The member pointer names the field of this result type that holds the new id, which lets one
    // template serve both NewVersionResult and CheckInResult. The braces fill an aggregate by
    // position, and several neighbours are plain strings, so swapping two of them would still
    // compile.
    NewVersionResult result = sendNewContent<NewVersionResult>(
        &NewVersionResult::newVersionDocID,
        {profile, *url, fileStream, fileName, _documentID, fileDescription, filePath, deleteTempFile,
         QStringLiteral("Checked in document ") + fileName + QStringLiteral(" back into system"), true});
    CORVANE_LOG(QStringLiteral("End createNewVersion"), LogLevel::Info, kTag);
    return result;
}

// The text sent as description is fileDescription; fileDescr and the creation date are ignored.
// The folder decides where the document goes, and documentID never enters the URL.
CheckInResult RestApiVersion1::createNewDocument(const QString& _folderID, const QString& documentID,
                                                 const QString& filePath, const QString& /*createDate*/,
                                                 bool deleteTempFile, const QString& /*fileDescr*/,
                                                 const DocumentProfile& docProfile, const QString& fileDescription,
                                                 const QString& databaseName, const QString& docClass,
                                                 const QString& docType, qint64 fileSize,
                                                 const std::shared_ptr<const OpenedFile>& fileStream,
                                                 const QString& fileName)
{
    CORVANE_LOG(QStringLiteral("Begin createNewDocument"), LogLevel::Info, kTag);
    // A folder id of 7 addresses folders/7/documents, the same path that upload uses for e-mails.
    const std::optional<QUrl> url = uploadUrl({QStringLiteral("folders"), _folderID, QStringLiteral("documents")});
    if (!url)
        return invalidUrl<CheckInResult>();
    // AUTHOR and OPERATOR are read at the time of the call, so a setUserID that should count has
    // to come before it.
    const QJsonObject profile = uploadProfile(
        documentAttributes(databaseName, limitstringLength(fileDescription), AUTHOR, OPERATOR, docClass, docType,
                           fileSize),
        docProfile, filePath);
    CORVANE_DUMP(profile.toVariantMap(), LogLevel::Debug, kTag);
    CORVANE_LOG(QStringLiteral("Uploading new document..."), LogLevel::Info, kTag);

    // documentID sits in the position that _documentID has in createNewVersion. Here it differs
    // from the id in the URL, which is the folder's.
    CheckInResult result = sendNewContent<CheckInResult>(
        &CheckInResult::checkInDocID,
        {profile, *url, fileStream, fileName, documentID, fileDescription, filePath, deleteTempFile,
         QStringLiteral("**Uploaded document ") + fileName + QStringLiteral(" into system successfully"), false});
    CORVANE_LOG(QStringLiteral("End createNewDocument"), LogLevel::Info, kTag);
    return result;
}

// The document keeps its id, so there is no new one to read: the success reader ignores the
// reply's JSON, and being called at all is what makes the result a Success.
StatusMessageResult RestApiVersion1::replace(const QString& _documentID, const QString& filePath,
                                             const QString& /*createDate*/, bool SaveAndSync,
                                             const DocumentProfile& docProfile, const QString& fileDescription,
                                             const QString& databaseName, const QString& docClass,
                                             const QString& docType, qint64 fileSize,
                                             const std::shared_ptr<const OpenedFile>& fileStream,
                                             const QString& fileName)
{
    CORVANE_LOG(QStringLiteral("Begin replace"), LogLevel::Info, kTag);
    const std::optional<QUrl> url = uploadUrl({QStringLiteral("documents"), _documentID, QStringLiteral("file")});
    if (!url)
        return invalidUrl<StatusMessageResult>();
    const QJsonObject profile = uploadProfile(
        documentAttributes(databaseName, limitstringLength(fileDescription), AUTHOR, OPERATOR, docClass, docType,
                           fileSize),
        docProfile, filePath);
    CORVANE_LOG(QStringLiteral("Replacing Original document with new document..."), LogLevel::Info, kTag);

    StatusMessageResult result;
    // The refusal must be complete before sendUpload, which takes it together with the success
    // reader. Its log line names the file because the URL carries only the document id.
    Refusal refusal;
    refusal.failureLine = QStringLiteral("Http Response != 201 - ") + fileName;
    refusal.describeFailure = describeDocumentFailure(_documentID, result.message, fileDescription);
    // The lambda captures by reference and result is returned right after the call, so the reply
    // has to be fully handled before sendUpload returns. Making the send asynchronous would leave
    // these references dangling.
    sendUpload(stateOf(result), profile, *url, "PUT", fileStream, fileName, refusal, [&](const QJsonValue&) {
        CORVANE_LOG(QStringLiteral("**Replaced Original document with new document - ") + fileName, LogLevel::Debug,
                    kTag);
        result.state = ApiReturnState::Success;
        result.status = true;
        result.message = uploadMessage(_documentID, fileDescription);
        // With SaveAndSync true the local file stays for further work; with false it is removed,
        // but only here, once the server has accepted the replacement.
        if (!SaveAndSync) {
            CORVANE_LOG(QStringLiteral("@@@@NOT saveAndSync - removing CheckOutFiles..."), LogLevel::Info, kTag);
            Global::cleanup(filePath, true);
        }
    });
    CORVANE_LOG(QStringLiteral("End replace"), LogLevel::Info, kTag);
    return result;
}

// Differs from createNewDocument in two ways: the profile is built from the e-mail's metadata, and
// there is no flag for keeping the local file, which is removed after every filing that returned
// an id.
CheckInResult RestApiVersion1::upload(const QString& _folderID, const QString& filePath,
                                      const QString& /*createDate*/, const QString& fileDescription,
                                      const EmailMetaData& emailMetaData,
                                      const std::shared_ptr<const OpenedFile>& fileStream,
                                      const QString& databaseName, const QString& fileName, const QString& docClass,
                                      const QString& docType, qint64 fileSize)
{
    CORVANE_LOG(QStringLiteral("Begin upload"), LogLevel::Info, kTag);
    const std::optional<QUrl> url = uploadUrl({QStringLiteral("folders"), _folderID, QStringLiteral("documents")});
    if (!url)
        return invalidUrl<CheckInResult>();
    // The database name is not one of the six leading attributes; it travels as an extra
    // "database" member of the profile.
    const QJsonObject profile =
        UploadProfile::emailProfile({limitstringLength(fileDescription), AUTHOR, OPERATOR, docClass, docType, fileSize},
                                    emailMetaData, {{QStringLiteral("database"), databaseName}});
    CORVANE_LOG(QStringLiteral("Uploading EML file as new document..."), LogLevel::Info, kTag);
    CORVANE_DUMP(profile.toVariantMap(), LogLevel::Debug, kTag);

    CheckInResult result;
    Refusal refusal;
    refusal.failureLine = QStringLiteral("Http Response != 201 - ") + fileName;
    // No document exists yet when an upload is refused, so the failure text is built around the
    // folder's id.
    refusal.describeFailure = describeDocumentFailure(_folderID, result.message, fileDescription);
    sendUpload(stateOf(result), profile, *url, "POST", fileStream, fileName, refusal, [&](const QJsonValue& json) {
        CORVANE_LOG(QStringLiteral("**Uploaded document ") + fileName + QStringLiteral(" into system successfully"),
                    LogLevel::Debug, kTag);
        // Without the new document's id nothing tells that the e-mail was filed, so it stays.
        const std::optional<QString> id = UploadRequest::uploadedId(json);
        // Leaving here keeps the id, state and status as they were, so this reader reports no
        // Success for a reply that lacks an id.
        if (!id)
            return;
        result.checkInDocID = *id;
        result.state = ApiReturnState::Success;
        result.status = true;
        // Removal comes last, after the id is known and stored in the result. Moving it above the
        // id check could delete the only local copy of an e-mail whose filing is unconfirmed.
        Global::cleanup(filePath, true);
    });
    CORVANE_LOG(QStringLiteral("End upload"), LogLevel::Info, kTag);
    return result;
}
