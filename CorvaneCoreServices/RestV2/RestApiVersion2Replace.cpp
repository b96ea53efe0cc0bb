// A local file in place of a document version's file, and an e-mail filed as a new document.
#include "RestV2/RestApiVersion2.h"

#include "Rest/EmailUploadSteps.h"
#include "Rest/UploadNaming.h"
#include "Rest/UploadProfile.h"
#include "Rest/UploadRequest.h"

namespace {

constexpr const char* kTag = "REST:V2";

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

// Prepares the send step and leaves opening the file to UploadEntry::run, which supplies the step
// with the opened file and its class type. The request itself is built in replace.
StatusMessageResult RestApiVersion2::replaceOriginal(const QString& _documentID, const QString& filePath,
                                                     const QString& createDate, bool SaveAndSync,
                                                     const DocumentProfile& docProfile,
                                                     const QString& fileDescription)
{
    UploadEntry::Steps<StatusMessageResult> steps;
    // The step captures the arguments by reference, so it must run before this method returns and
    // must not be stored for later.
    steps.send = [&](const std::shared_ptr<const OpenedFile>& file, const Global::DocumentClassType& classType) {
        // The description and the file name are both worked out from the path and the caller's
        // text. The first goes into the attributes and the message, the second goes with the file.
        const UploadNaming::ReplaceNames names = UploadNaming::replaceNames(filePath, fileDescription);
        return replace(_documentID, filePath, createDate, SaveAndSync, docProfile, names.description,
                       helper->getLibId(_documentID), classType.documentClass, classType.documentType, file->size(),
                       file, names.fileName);
    };
    return UploadEntry::run(filePath,
                            entryLines(QStringLiteral("Begin ReplaceOriginal"), QStringLiteral("End ReplaceOriginal"),
                                       {QStringLiteral("FilePath - ") + filePath}, QStringLiteral("FileSize - "),
                                       QStringLiteral(" @@@Save and Sync - ") + boolText(SaveAndSync)),
                            steps);
}

// The folder's library is looked up while the arguments of run are evaluated, so before run
// starts. In replaceOriginal the same kind of lookup waits until the send step is called.
CheckInResult RestApiVersion2::uploadEML(const QString& _folderID, const QString& filePath, const QString& createDate,
                                         const QString& fileDescr, const EmailMetaData& emailMetaData)
{
    return UploadEntry::run(filePath,
                            entryLines(QStringLiteral(" Begin UploadEML"), QStringLiteral("End UploadEML"), {},
                                       QStringLiteral(" FileSize - ")),
                            UploadEntry::emailSteps(*this, _folderID, helper->getLibId(_folderID), filePath,
                                                    createDate, fileDescr, emailMetaData));
}

// Builds the attributes and the body, frames a PUT to the document's "file" resource, then sends
// it with one reader for success and one for other replies. The creation date and the document
// type are accepted but not used, hence their commented-out names.
StatusMessageResult RestApiVersion2::replace(const QString& _documentID, const QString& filePath,
                                             const QString& /*createDate*/, bool SaveAndSync,
                                             const DocumentProfile& docProfile, const QString& fileDescription,
                                             const QString& databaseName, const QString& docClass,
                                             const QString& /*docType*/, qint64 fileSize,
                                             const std::shared_ptr<const OpenedFile>& fileStream,
                                             const QString& fileName)
{
    CORVANE_LOG(QStringLiteral("Begin replace"), LogLevel::Info, kTag);
    if (!validateParams())
        return failedPrecondition<StatusMessageResult>();
    // The shortened description goes into the attributes alone. The readers below use the full
    // text for their messages.
    const QJsonObject attributes =
        versionAttributes(limitstringLength(fileDescription), AUTHOR, OPERATOR, docClass, filePath, fileSize);
    const QJsonObject body = uploadBody(attributes, docProfile, filePath);
    CORVANE_LOG(QStringLiteral(" Replacing Original document with new document..."), LogLevel::Info, kTag);
    const std::optional<URLRequest> request =
        uploadRequest({databaseName, {QStringLiteral("documents"), _documentID, QStringLiteral("file")}, "PUT",
                       QStringLiteral(" REST API URL - ")},
                      body, fileStream, fileName);
    if (!request)
        return invalidUrl<StatusMessageResult>();
    UploadReplies<StatusMessageResult> replies;
    // Both statuses count as replaced, whereas upload accepts 201 alone.
    replies.successStatuses = {200, 201};
    // The texts are captured by value, so the reader does not depend on the caller's strings. It
    // does hold a plain pointer to this object, which must therefore live until the upload has
    // been answered.
    replies.readSuccess = [this, _documentID, fileName, fileDescription, filePath, SaveAndSync](
                              StatusMessageResult& result, const QJsonValue&) {
        CORVANE_LOG(QStringLiteral("**Replaced Original document with new document - ") + fileName, LogLevel::Debug,
                    kTag);
        result.state = ApiReturnState::Success;
        result.status = true;
        result.message = uploadMessage(_documentID, fileDescription);
        // Clean-up waits for the server's acceptance, so a refused replace leaves the local file
        // for another try. With SaveAndSync true the file stays after a success as well, because
        // the user goes on working with it.
        if (!SaveAndSync) {
            CORVANE_LOG(QStringLiteral("@@@@ NOT saveAndSync - removing CheckOutFiles..."), LogLevel::Debug, kTag);
            Global::cleanup(filePath, true);
        }
    };
    replies.readOther = [this, _documentID, fileName, fileDescription](StatusMessageResult& result,
                                                                       const QJsonValue& json) {
        readRefusedFile(stateOf(result), result.message, _documentID, fileName, fileDescription, json);
    };
    StatusMessageResult result = sendUpload(*request, std::move(replies));
    CORVANE_LOG(QStringLiteral(" End replace"), LogLevel::Info, kTag);
    return result;
}

// Files the e-mail by a POST to the folder's "documents" resource. The profile combines the common
// file attributes with the mail's metadata and a few extra members. As in replace, the creation
// date passed in is not used; the dates come from the file itself.
CheckInResult RestApiVersion2::upload(const QString& _folderID, const QString& filePath,
                                      const QString& /*createDate*/, const QString& fileDescription,
                                      const EmailMetaData& emailMetaData,
                                      const std::shared_ptr<const OpenedFile>& fileStream,
                                      const QString& databaseName, const QString& fileName, const QString& docClass,
                                      const QString& docType, qint64 fileSize)
{
    CORVANE_LOG(QStringLiteral(" Begin upload"), LogLevel::Info, kTag);
    if (!validateParams())
        return failedPrecondition<CheckInResult>();
    // A date that cannot be read becomes an empty text and does not stop the upload. The one value
    // fills both the edit date and the creation date below.
    const QString fileDate = UploadProfile::fileEditDate(filePath, kTag).value_or(QString());
    const QJsonObject body = UploadProfile::emailProfile(
        {limitstringLength(fileDescription), AUTHOR, OPERATOR, docClass, docType, fileSize}, emailMetaData,
        {{QStringLiteral("extension"), Global::getExtension(filePath)},
         {QStringLiteral("msg_id"), emailMetaData.MsgID},
         {QStringLiteral("file_edit_date"), fileDate},
         {QStringLiteral("file_create_date"), fileDate}});
    CORVANE_LOG(QStringLiteral(" Uploading EML file as new document..."), LogLevel::Info, kTag);
    CORVANE_LOG(QJsonValue(body), LogLevel::Debug, kTag);
    const std::optional<URLRequest> request =
        uploadRequest({databaseName, {QStringLiteral("folders"), _folderID, QStringLiteral("documents")}, "POST",
                       QStringLiteral(" REST API URL - ")},
                      body, fileStream, fileName);
    if (!request)
        return invalidUrl<CheckInResult>();
    UploadReplies<CheckInResult> replies;
    // Filing creates a document, so 201 is the one status handed to the success reader; even a 200
    // is not listed here.
    replies.successStatuses = {201};
    replies.readSuccess = [fileName, filePath](CheckInResult& result, const QJsonValue& json) {
        CORVANE_LOG(QStringLiteral(" **Uploaded document ") + fileName + QStringLiteral(" into system successfully"),
                    LogLevel::Debug, kTag);
        // A reply that is no object still tells of a stored upload; without an id there is no document to name.
        if (!json.isObject()) {
            // Here status is true while state is not set to Success and no id is given. A caller
            // that needs the new document must look at the state or the id, not at status alone.
            // The local file is kept.
            result.status = true;
            return;
        }
        const std::optional<QString> id = UploadRequest::uploadedId(json);
        // An object without an id sets neither status nor state, and the local file is kept
        // because the clean-up below is not reached.
        if (!id)
            return;
        result.state = ApiReturnState::Success;
        result.status = true;
        result.checkInDocID = *id;
        // Comes last, when the server has named the new document, so the local e-mail is not given
        // up while its upload is in doubt.
        Global::cleanup(filePath, true);
    };
    // There is no document id yet, so the folder's id takes that place in the refusal text.
    replies.readOther = [this, _folderID, fileName, fileDescription](CheckInResult& result, const QJsonValue& json) {
        readRefusedFile(stateOf(result), result.message, _folderID, fileName, fileDescription, json);
    };
    CheckInResult result = sendUpload(*request, std::move(replies));
    CORVANE_LOG(QStringLiteral("End upload"), LogLevel::Info, kTag);
    return result;
}

// Turns a refused upload into a Failure for both replace and upload. The helper's description is
// preferred; the reply's error object is read when that description is empty. The two callers pass
// different kinds of id, a document's or a folder's.
void RestApiVersion2::readRefusedFile(StateView result, QString& message, const QString& documentID,
                                      const QString& fileName, const QString& fileDescription,
                                      const QJsonValue& json) const
{
    // The text is fixed and does not show the real status; a refused replace logs the same words
    // although it accepts 200 too.
    CORVANE_LOG(QStringLiteral("Http Response != 201 - ") + fileName, LogLevel::Debug, kTag);
    result.state = ApiReturnState::Failure;
    const ApiHelper::ErrorDescription described = helper->getErrorDescription(documentID, fileDescription, json);
    message = described.message;
    result.errorDescription = described.errorDescription;
    // When the helper found a text, the error code is left as it was, since the code is filled
    // from the error object below.
    if (!described.errorDescription.isEmpty())
        return;
    // The reply has no text of its own: its error object speaks, and the message still names the document.
    const ErrorInfo info = getErrorInfo(json);
    result.errorCode = info.errorCode;
    result.errorDescription = info.errorDescription;
}
