// A local file as a new version of a document or as a new document in a folder.
#include "RestV2/RestApiVersion2.h"

#include "Rest/UploadEntry.h"
#include "Rest/UploadNaming.h"
#include "Rest/UploadRequest.h"

namespace {

constexpr const char* kTag = "REST:V2";

}  // namespace

// Prepares two steps and the log texts, then leaves the sequence to UploadEntry::run: "refused"
// answers whether the document may take a new version, and "send" receives the opened file and its
// class and passes them to createNewVersion. Both lambdas capture by reference, so they are valid
// only until this function returns and must not be stored beyond run.
NewVersionResult RestApiVersion2::uploadDocumentAsNewVersion(const QString& _documentID, const QString& filePath,
                                                             const QString& createDate, bool deleteTempFile,
                                                             const QString& fileDescr,
                                                             const DocumentProfile& docProfile, bool deletePRF)
{
    UploadEntry::Steps<NewVersionResult> steps;
    steps.refused = [&] { return UploadRequest::refusedNewVersion<NewVersionResult>(isNewVersionAllowed(_documentID)); };
    steps.send = [&](const std::shared_ptr<const OpenedFile>& file, const Global::DocumentClassType& classType) {
        // Computed once and passed for both description parameters of createNewVersion, so the
        // name in the profile, the refusal text and the log line start from the same text.
        const QString description = UploadNaming::newContentDescription(filePath, fileDescr);
        // getLibId splits at "!" and needs exactly two pieces, so it serves document ids as well:
        // "LIB!42.3" gives "LIB". The size is asked of the opened file and not looked up again by
        // path, so it describes the very file being sent.
        return createNewVersion(_documentID, filePath, helper->getLibId(_documentID), UploadNaming::fileName(filePath),
                                description, file, deleteTempFile, AUTHOR, OPERATOR, createDate, file->size(),
                                classType.documentClass, classType.documentType, Global::getExtension(filePath),
                                description, docProfile, deletePRF);
    };
    UploadEntry::Lines lines = entryLines(QStringLiteral(" Begin UploadDocumentAsNewVersion"),
                                          QStringLiteral(" End UploadDocumentAsNewVersion"),
                                          {QStringLiteral(" Check in..."), QStringLiteral(" FilePath - ") + filePath},
                                          QStringLiteral(" FileSize - "));
    // Replaces the text that entryLines fills in, which has a leading blank; this upload logs the
    // line without it.
    lines.unreadable = QStringLiteral("**Failed to initialize InputStream object that reads data from the file - ");
    return UploadEntry::run(filePath, lines, steps);
}

// Works like uploadDocumentAsNewVersion, but permission and library both come from the folder,
// because the new document has no id yet. The documentID passed in does not choose the target; it
// goes along for the reader of refused replies.
CheckInResult RestApiVersion2::uploadAsNewDocument(const QString& _folderID, const QString& documentID,
                                                   const QString& filePath, const QString& createDate,
                                                   bool deleteTempFile, const QString& fileDescr,
                                                   const DocumentProfile& docProfile, bool deletePRF)
{
    UploadEntry::Steps<CheckInResult> steps;
    steps.refused = [&] { return UploadRequest::refusedNewContent<CheckInResult>(addContentOperationAllowed(_folderID)); };
    steps.send = [&](const std::shared_ptr<const OpenedFile>& file, const Global::DocumentClassType& classType) {
        // Logs the description exactly as the caller gave it. What is sent is the result of
        // newContentDescription, which also takes the file path into account.
        if (!fileDescr.isEmpty())
            CORVANE_LOG(QStringLiteral(" AT: fileDescr ") + fileDescr, LogLevel::Info, kTag);
        return createNewDocument(_folderID, documentID, filePath, createDate, deleteTempFile, fileDescr, docProfile,
                                 UploadNaming::newContentDescription(filePath, fileDescr), helper->getLibId(_folderID),
                                 classType.documentClass, classType.documentType, file->size(), file,
                                 UploadNaming::fileName(filePath), deletePRF);
    };
    return UploadEntry::run(filePath,
                            entryLines(QStringLiteral("Begin UploadAsNewDocument"),
                                       QStringLiteral("End UploadAsNewDocument"),
                                       {QStringLiteral(" FilePath - ") + filePath}, QStringLiteral("FileSize - ")),
                            steps);
}

// Sends the opened file to the "versions" resource of an existing document. The creation date,
// document type and extension parameters are ignored: the extension is derived from filePath
// again, and the dates are handled in uploadBody. The two early returns report a failed
// precondition and an unusable URL, and in both cases nothing has been sent.
NewVersionResult RestApiVersion2::createNewVersion(const QString& _documentID, const QString& filePath,
                                                   const QString& databaseName, const QString& fileName,
                                                   const QString& fileDescription,
                                                   const std::shared_ptr<const OpenedFile>& fileStream,
                                                   bool deleteTempFile, const QString& authorName,
                                                   const QString& operatorName, const QString& /*createDate*/,
                                                   qint64 fileSize, const QString& docClass,
                                                   const QString& /*docType*/, const QString& /*fileExtension*/,
                                                   const QString& fileDescr, const DocumentProfile& docProfile,
                                                   bool deletePRF)
{
    CORVANE_LOG(QStringLiteral(" Begin createNewVersion"), LogLevel::Info, kTag);
    CORVANE_LOG(QStringLiteral(" Begin UploadDocumentAsNewVersion arguments : filepath:") + filePath +
                    QStringLiteral(", fileName:") + fileName + QStringLiteral(", fileDescr:") + fileDescr,
                LogLevel::Debug, kTag);
    // Checked before the body is built, so a session that is not usable costs no work on the
    // profile.
    if (!validateParams())
        return failedPrecondition<NewVersionResult>();
    // Only the "name" attribute is shortened. The readers further down receive the full
    // fileDescription, so texts built from it are not cut.
    const QJsonObject attributes = versionAttributes(limitstringLength(fileDescription), authorName, operatorName,
                                                     docClass, filePath, fileSize);
    const QJsonObject body = uploadBody(attributes, docProfile, filePath);
    CORVANE_LOG(QJsonValue(body), LogLevel::Debug, kTag);
    // The resource pieces follow the library in the URL: documents, then the document id, then
    // versions. The empty last entry is the tag of the URL's log line, whose text already carries
    // "REST:V2: " itself.
    const std::optional<URLRequest> request = uploadRequest(
        {databaseName, {QStringLiteral("documents"), _documentID, QStringLiteral("versions")}, "POST",
         QStringLiteral("REST:V2: REST API URL - "), ""},
        body, fileStream, fileName);
    if (!request)
        return invalidUrl<NewVersionResult>();
    UploadReplies<NewVersionResult> replies;
    // Both 200 and 201 count as a created version, whereas createNewDocument accepts 201 alone.
    replies.successStatuses = {200, 201};
    // The member pointer tells the shared reader which field receives the new id, so one reader
    // can serve result types whose id fields have different names. The two delete flags travel
    // with it and therefore matter only once the server has accepted the upload.
    const UploadReader<NewVersionResult> readCreated = createdReader(
        &NewVersionResult::newVersionDocID, fileDescription, filePath, deleteTempFile, deletePRF, true);
    // The name and the inner reader are captured by value, so the lambda does not depend on this
    // frame once the replies have been moved away. The log line is written first, before
    // readCreated touches the result.
    replies.readSuccess = [fileName, readCreated](NewVersionResult& result, const QJsonValue& json) {
        CORVANE_LOG(QStringLiteral("REST:V2: Checked in document ") + fileName + QStringLiteral(" back into system"),
                    LogLevel::Debug, "");
        readCreated(result, json);
    };
    replies.readOther = refusedReader<NewVersionResult>(_documentID, fileDescription);
    // The replies are moved into the call and must not be used afterwards.
    NewVersionResult result = sendUpload(*request, std::move(replies));
    CORVANE_LOG(QStringLiteral("End createNewVersion"), LogLevel::Info, kTag);
    return result;
}

// Sends the opened file to the "documents" resource of a folder. It follows the same order as
// createNewVersion, but takes its text from fileDescription alone; fileDescr, the creation date
// and the document type are ignored.
CheckInResult RestApiVersion2::createNewDocument(const QString& _folderID, const QString& documentID,
                                                 const QString& filePath, const QString& /*createDate*/,
                                                 bool deleteTempFile, const QString& /*fileDescr*/,
                                                 const DocumentProfile& docProfile, const QString& fileDescription,
                                                 const QString& databaseName, const QString& docClass,
                                                 const QString& /*docType*/, qint64 fileSize,
                                                 const std::shared_ptr<const OpenedFile>& fileStream,
                                                 const QString& fileName, bool deletePRF)
{
    CORVANE_LOG(QStringLiteral("Begin createNewDocument"), LogLevel::Info, kTag);
    if (!validateParams())
        return failedPrecondition<CheckInResult>();
    // Built here and not with versionAttributes because a new document carries no "author" or
    // "operator" among these attributes. As with versions, only this copy of the description is
    // shortened.
    const QJsonObject attributes{{QStringLiteral("name"), limitstringLength(fileDescription)},
                                 {QStringLiteral("extension"), Global::getExtension(filePath)},
                                 {QStringLiteral("size"), fileSize},
                                 {QStringLiteral("class"), docClass}};
    const QJsonObject body = uploadBody(attributes, docProfile, filePath);
    CORVANE_LOG(QStringLiteral("Uploading new document..."), LogLevel::Info, kTag);
    CORVANE_LOG(QJsonValue(body), LogLevel::Debug, kTag);
    // No log tag is given, so the default of the target applies, unlike the explicit empty tag of
    // createNewVersion.
    const std::optional<URLRequest> request = uploadRequest(
        {databaseName, {QStringLiteral("folders"), _folderID, QStringLiteral("documents")}, "POST",
         QStringLiteral("REST API URL - ")},
        body, fileStream, fileName);
    if (!request)
        return invalidUrl<CheckInResult>();
    UploadReplies<CheckInResult> replies;
    // A 200 is not a success for this call; it is left to readOther, although the same status is
    // accepted for a new version.
    replies.successStatuses = {201};
    // The id of the created document goes to checkInDocID, the counterpart of newVersionDocID in
    // the other upload.
    const UploadReader<CheckInResult> readCreated = createdReader(
        &CheckInResult::checkInDocID, fileDescription, filePath, deleteTempFile, deletePRF, false);
    replies.readSuccess = [fileName, readCreated](CheckInResult& result, const QJsonValue& json) {
        CORVANE_LOG(QStringLiteral(" **Uploaded document ") + fileName + QStringLiteral(" into system successfully"),
                    LogLevel::Debug, kTag);
        readCreated(result, json);
    };
    // This is the one use of documentID here. The folder id would not do for a text with number
    // and version, since it has the form "<library>!<number>".
    replies.readOther = refusedReader<CheckInResult>(documentID, fileDescription);
    CheckInResult result = sendUpload(*request, std::move(replies));
    CORVANE_LOG(QStringLiteral("End createNewDocument"), LogLevel::Info, kTag);
    return result;
}
