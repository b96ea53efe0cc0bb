// A local file as a new version of a document or as a new document in a folder.
#include "RestV2/RestApiVersion2.h"

#include "Rest/UploadNaming.h"
#include "Rest/UploadRequest.h"

namespace {

constexpr const char* kTag = "REST:V2";

void logFileSize(const QString& label, const OpenedFile& file)
{
    CORVANE_LOG(label + QString::number(file.size()), LogLevel::Debug, kTag);
}

}  // namespace

NewVersionResult RestApiVersion2::uploadDocumentAsNewVersion(const QString& _documentID, const QString& filePath,
                                                             const QString& createDate, bool deleteTempFile,
                                                             const QString& fileDescr,
                                                             const DocumentProfile& docProfile, bool deletePRF)
{
    CORVANE_LOG(QStringLiteral(" Begin UploadDocumentAsNewVersion"), LogLevel::Info, kTag);
    if (filePath.isEmpty())
        return {};
    if (const auto refused = UploadRequest::refusedUpload<NewVersionResult>(isNewVersionAllowed(_documentID)))
        return *refused;
    const QString description = UploadNaming::newContentDescription(filePath, fileDescr);
    const Global::DocumentClassType classType = Global::getDocumentClassType(filePath);
    CORVANE_LOG(QStringLiteral(" Check in..."), LogLevel::Debug, kTag);
    CORVANE_LOG(QStringLiteral(" FilePath - ") + filePath, LogLevel::Debug, kTag);
    const std::shared_ptr<const OpenedFile> file = OpenedFile::open(filePath);
    NewVersionResult result;
    if (!file) {
        CORVANE_LOG(QStringLiteral("**Failed to initialize InputStream object that reads data from the file - ") +
                        filePath,
                    LogLevel::Debug, kTag);
    } else {
        logFileSize(QStringLiteral(" FileSize - "), *file);
        result = createNewVersion(_documentID, filePath, helper->getLibId(_documentID),
                                  UploadNaming::fileName(filePath), description, file, deleteTempFile, AUTHOR,
                                  OPERATOR, createDate, file->size(), classType.documentClass,
                                  classType.documentType, Global::getExtension(filePath), description, docProfile,
                                  deletePRF);
    }
    CORVANE_LOG(QStringLiteral(" End UploadDocumentAsNewVersion"), LogLevel::Info, kTag);
    return result;
}

CheckInResult RestApiVersion2::uploadAsNewDocument(const QString& _folderID, const QString& documentID,
                                                   const QString& filePath, const QString& createDate,
                                                   bool deleteTempFile, const QString& fileDescr,
                                                   const DocumentProfile& docProfile, bool deletePRF)
{
    CORVANE_LOG(QStringLiteral("Begin UploadAsNewDocument"), LogLevel::Info, kTag);
    if (filePath.isEmpty())
        return {};
    if (const auto refused = UploadRequest::refusedUpload<CheckInResult>(addContentOperationAllowed(_folderID)))
        return *refused;
    const Global::DocumentClassType classType = Global::getDocumentClassType(filePath);
    CORVANE_LOG(QStringLiteral(" FilePath - ") + filePath, LogLevel::Debug, kTag);
    const std::shared_ptr<const OpenedFile> file = OpenedFile::open(filePath);
    CheckInResult result;
    if (!file) {
        CORVANE_LOG(QStringLiteral(" **Failed to initialize InputStream object that reads data from the file - ") +
                        filePath,
                    LogLevel::Debug, kTag);
    } else {
        logFileSize(QStringLiteral("FileSize - "), *file);
        if (!fileDescr.isEmpty())
            CORVANE_LOG(QStringLiteral(" AT: fileDescr ") + fileDescr, LogLevel::Info, kTag);
        const QString description = UploadNaming::newContentDescription(filePath, fileDescr);
        result = createNewDocument(_folderID, documentID, filePath, createDate, deleteTempFile, fileDescr, docProfile,
                                   description, helper->getLibId(_folderID), classType.documentClass,
                                   classType.documentType, file->size(), file, UploadNaming::fileName(filePath),
                                   deletePRF);
    }
    CORVANE_LOG(QStringLiteral("End UploadAsNewDocument"), LogLevel::Info, kTag);
    return result;
}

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
    if (!validateParams())
        return failedPrecondition<NewVersionResult>();
    const QJsonObject attributes = versionAttributes(limitstringLength(fileDescription), authorName, operatorName,
                                                     docClass, filePath, fileSize);
    const QJsonObject body = uploadBody(attributes, docProfile, filePath);
    CORVANE_LOG(QJsonValue(body), LogLevel::Debug, kTag);
    const std::optional<URLRequest> request = uploadRequest(
        {databaseName, {QStringLiteral("documents"), _documentID, QStringLiteral("versions")}, "POST",
         QStringLiteral("REST:V2: REST API URL - ")},
        body, fileStream, fileName);
    if (!request)
        return invalidUrl<NewVersionResult>();
    UploadReplies<NewVersionResult> replies;
    replies.successStatuses = {200, 201};
    const UploadReader<NewVersionResult> readCreated = createdReader(
        &NewVersionResult::newVersionDocID, fileDescription, filePath, deleteTempFile, deletePRF, true);
    replies.readSuccess = [fileName, readCreated](NewVersionResult& result, const QJsonValue& json) {
        CORVANE_LOG(QStringLiteral("REST:V2: Checked in document ") + fileName + QStringLiteral(" back into system"),
                    LogLevel::Debug, "");
        readCreated(result, json);
    };
    replies.readOther = refusedReader<NewVersionResult>(_documentID, fileDescription);
    NewVersionResult result = sendUpload(*request, std::move(replies));
    CORVANE_LOG(QStringLiteral("End createNewVersion"), LogLevel::Info, kTag);
    return result;
}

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
    const QJsonObject attributes{{QStringLiteral("name"), limitstringLength(fileDescription)},
                                 {QStringLiteral("extension"), Global::getExtension(filePath)},
                                 {QStringLiteral("size"), fileSize},
                                 {QStringLiteral("class"), docClass}};
    const QJsonObject body = uploadBody(attributes, docProfile, filePath);
    CORVANE_LOG(QStringLiteral("Uploading new document..."), LogLevel::Info, kTag);
    CORVANE_LOG(QJsonValue(body), LogLevel::Debug, kTag);
    const std::optional<URLRequest> request = uploadRequest(
        {databaseName, {QStringLiteral("folders"), _folderID, QStringLiteral("documents")}, "POST",
         QStringLiteral("REST API URL - ")},
        body, fileStream, fileName);
    if (!request)
        return invalidUrl<CheckInResult>();
    UploadReplies<CheckInResult> replies;
    replies.successStatuses = {201};
    const UploadReader<CheckInResult> readCreated = createdReader(
        &CheckInResult::checkInDocID, fileDescription, filePath, deleteTempFile, deletePRF, false);
    replies.readSuccess = [fileName, readCreated](CheckInResult& result, const QJsonValue& json) {
        CORVANE_LOG(QStringLiteral(" **Uploaded document ") + fileName + QStringLiteral(" into system successfully"),
                    LogLevel::Debug, kTag);
        readCreated(result, json);
    };
    replies.readOther = refusedReader<CheckInResult>(documentID, fileDescription);
    CheckInResult result = sendUpload(*request, std::move(replies));
    CORVANE_LOG(QStringLiteral("End createNewDocument"), LogLevel::Info, kTag);
    return result;
}
