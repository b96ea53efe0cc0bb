// The check-in and filing operations: each checks its inputs and permission,
// names the upload, opens the file and hands it to one multipart upload.
#include "RestV1/RestApiVersion1.h"

#include "Rest/RestReply.h"
#include "Rest/UploadNaming.h"
#include "Rest/UploadRequest.h"

#include <QFileInfo>

namespace {

constexpr const char* kTag = "REST:V1";

QString flagText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The file to send, opened once: its size is taken now and announced. A file
// that cannot be opened is an Error that names it, and nothing is sent.
template <typename Result>
std::shared_ptr<const OpenedFile> openForUpload(const QString& filePath, Result& result,
                                                std::source_location where = std::source_location::current())
{
    std::shared_ptr<const OpenedFile> file = OpenedFile::open(filePath);
    if (!file) {
        RestReply::logAt(where, LogLevel::Debug, kTag, [&] {
            return QStringLiteral("**Failed to initialize InputStream object that reads data from the file - ") + filePath;
        });
        result.state = ApiReturnState::Error;
        result.errorDescription = QStringLiteral("The file \"%1\" could not be opened for reading.").arg(filePath);
        return nullptr;
    }
    RestReply::logAt(where, LogLevel::Debug, kTag, [&] { return QStringLiteral("FileSize - ") + QString::number(file->size()); });
    return file;
}

QString pathExtension(const QString& filePath) { return QFileInfo(filePath).suffix(); }

}  // namespace

StatusMessageResult RestApiVersion1::replaceOriginal(const QString& _documentID, const QString& filePath,
                                                     const QString& createDate, bool SaveAndSync,
                                                     const DocumentProfile& docProfile,
                                                     const QString& fileDescription)
{
    CORVANE_LOG(QStringLiteral("Begin ReplaceOriginal"), LogLevel::Info, kTag);
    CORVANE_LOG(QStringLiteral("@@@Save and Sync - ") + flagText(SaveAndSync), LogLevel::Info, kTag);
    if (filePath.isEmpty())
        return {};
    const UploadNaming::ReplaceNames names = UploadNaming::replaceNames(filePath, fileDescription);
    const Global::DocumentClassType classType = Global::getDocumentClassType(filePath);
    const QString extension = Global::getExtension(filePath);
    CORVANE_LOG(QStringLiteral("FilePath - ") + filePath + QStringLiteral(" Extension - ") + extension, LogLevel::Debug,
                kTag);
    StatusMessageResult result;
    if (const auto file = openForUpload(filePath, result)) {
        result = replace(_documentID, filePath, createDate, SaveAndSync, docProfile, names.description,
                         helper->getLibId(_documentID), classType.documentClass, extension, file->size(), file,
                         names.fileName);
    }
    CORVANE_LOG(QStringLiteral("End ReplaceOriginal"), LogLevel::Info, kTag);
    return result;
}

CheckInResult RestApiVersion1::uploadEML(const QString& _folderID, const QString& filePath, const QString& createDate,
                                         const QString& fileDescr, const EmailMetaData& emailMetaData)
{
    CORVANE_LOG(QStringLiteral("Begin UploadEML"), LogLevel::Info, kTag);
    if (filePath.isEmpty())
        return {};
    if (const auto refused = UploadRequest::refusedUpload<CheckInResult>(addContentOperationAllowed(_folderID)))
        return *refused;
    const QString description = UploadNaming::emailDescription(filePath, fileDescr, emailMetaData.Subject);
    const Global::DocumentClassType classType = Global::getDocumentClassType(filePath);
    CheckInResult result;
    if (const auto file = openForUpload(filePath, result)) {
        result = upload(_folderID, filePath, createDate, description, emailMetaData, file, helper->getLibId(_folderID),
                        UploadNaming::fileName(filePath), classType.documentClass, classType.documentType,
                        file->size());
    }
    CORVANE_LOG(QStringLiteral("End UploadEML"), LogLevel::Info, kTag);
    return result;
}

CheckInResult RestApiVersion1::uploadAsNewDocument(const QString& _folderID, const QString& documentID,
                                                   const QString& filePath, const QString& createDate,
                                                   bool deleteTempFile, const QString& fileDescr,
                                                   const DocumentProfile& docProfile, bool /*deletePRF*/)
{
    CORVANE_LOG(QStringLiteral("Begin UploadAsNewDocument"), LogLevel::Info, kTag);
    if (filePath.isEmpty())
        return {};
    if (const auto refused = UploadRequest::refusedUpload<CheckInResult>(addContentOperationAllowed(_folderID)))
        return *refused;
    const Global::DocumentClassType classType = Global::getDocumentClassType(filePath);
    const QString extension = Global::getExtension(filePath);
    CORVANE_LOG(QStringLiteral("FilePath - ") + filePath + QStringLiteral(" Extension - ") + extension, LogLevel::Debug,
                kTag);
    CheckInResult result;
    if (const auto file = openForUpload(filePath, result)) {
        if (!fileDescr.isEmpty())
            CORVANE_LOG(QStringLiteral("fileDescr ") + fileDescr, LogLevel::Info, kTag);
        result = createNewDocument(_folderID, documentID, filePath, createDate, deleteTempFile, fileDescr, docProfile,
                                   UploadNaming::newContentDescription(filePath, fileDescr),
                                   helper->getLibId(_folderID), classType.documentClass, extension, file->size(), file,
                                   UploadNaming::fileName(filePath));
    }
    CORVANE_LOG(QStringLiteral("End UploadAsNewDocument"), LogLevel::Info, kTag);
    return result;
}

NewVersionResult RestApiVersion1::uploadDocumentAsNewVersion(const QString& _documentID, const QString& filePath,
                                                             const QString& createDate, bool deleteTempFile,
                                                             const QString& fileDescr,
                                                             const DocumentProfile& docProfile, bool deletePRF)
{
    CORVANE_LOG(QStringLiteral("Begin UploadDocumentAsNewVersion"), LogLevel::Info, kTag);
    if (filePath.isEmpty())
        return {};
    if (const auto refused = UploadRequest::refusedUpload<NewVersionResult>(isNewVersionAllowed(_documentID)))
        return *refused;
    const QString description = UploadNaming::newContentDescription(filePath, fileDescr);
    const Global::DocumentClassType classType = Global::getDocumentClassType(filePath);
    const QString extension = Global::getExtension(filePath);
    CORVANE_LOG(QStringLiteral("Check-in file ") + filePath + QStringLiteral("...Extension - ") + extension,
                LogLevel::Debug, kTag);
    NewVersionResult result;
    if (const auto file = openForUpload(filePath, result)) {
        result = createNewVersion(_documentID, filePath, helper->getLibId(_documentID), UploadNaming::fileName(filePath),
                                  description, file, deleteTempFile, AUTHOR, OPERATOR, createDate, file->size(),
                                  classType.documentClass, extension, pathExtension(filePath), description,
                                  docProfile, deletePRF);
    }
    CORVANE_LOG(QStringLiteral("End UploadDocumentAsNewVersion"), LogLevel::Info, kTag);
    return result;
}
