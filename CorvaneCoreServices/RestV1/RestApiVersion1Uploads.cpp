// The check-in and filing operations: each checks its inputs and permission,
// names the upload, opens the file and hands it to one multipart upload.
#include "RestV1/RestApiVersion1.h"

#include "Rest/EmailUploadSteps.h"
#include "Rest/UploadEntry.h"
#include "Rest/UploadNaming.h"
#include "Rest/UploadRequest.h"

#include <QFileInfo>

namespace {

// Implements the public upload operations as thin descriptions of work that UploadEntry::run
// carries out. Each one supplies its log lines and a set of steps; run opens the file and calls
// send with the opened file and its document class. The send step then works out names, library
// and extension and passes them to replace, createNewDocument or createNewVersion, while e-mails
// get their steps from UploadEntry::emailSteps. The operations that add a document or a version
// also supply a refused step, which asks the server's permission. The steps written here capture
// arguments by reference, so run has to finish with them before it returns.
constexpr const char* kTag = "REST:V1";

QString flagText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Gives the text after the last dot: "report.final.docx" yields "docx", and a name without a dot
// yields an empty string.
QString pathExtension(const QString& filePath) { return QFileInfo(filePath).suffix(); }

// The entry point's lines: an unreadable file is an Error that names it.
UploadEntry::Lines entryLines(const char* operation, QStringList beforeOpen = {}, QString afterBegin = {})
{
    // The members are filled by position and most are strings, so the order matters and a swap
    // would go unnoticed by the compiler. For "UploadEML" the first two texts become "Begin
    // UploadEML" and "End UploadEML".
    return UploadEntry::Lines{kTag,
                              QStringLiteral("Begin ") + QLatin1String(operation),
                              QStringLiteral("End ") + QLatin1String(operation),
                              std::move(afterBegin),
                              std::move(beforeOpen),
                              QStringLiteral("**Failed to initialize InputStream object that reads data from the file - "),
                              QStringLiteral("FileSize - "),
                              true};
}

// Needs only the path, so the line can be ready before the file is opened.
QString pathLine(const QString& filePath)
{
    return QStringLiteral("FilePath - ") + filePath + QStringLiteral(" Extension - ") + Global::getExtension(filePath);
}

}  // namespace

// Supplies only a send step. SaveAndSync is passed on to replace, which decides by it whether the
// local file is removed after success.
StatusMessageResult RestApiVersion1::replaceOriginal(const QString& _documentID, const QString& filePath,
                                                     const QString& createDate, bool SaveAndSync,
                                                     const DocumentProfile& docProfile,
                                                     const QString& fileDescription)
{
    UploadEntry::Steps<StatusMessageResult> steps;
    steps.send = [&](const std::shared_ptr<const OpenedFile>& file, const Global::DocumentClassType& classType) {
        // The description and the file name come from one call, and these derived values, not the
        // raw arguments, are what replace receives.
        const UploadNaming::ReplaceNames names = UploadNaming::replaceNames(filePath, fileDescription);
        // The library is looked up from the document's id, and the size is taken from the opened
        // file instead of asking the path again.
        return replace(_documentID, filePath, createDate, SaveAndSync, docProfile, names.description,
                       helper->getLibId(_documentID), classType.documentClass, Global::getExtension(filePath),
                       file->size(), file, names.fileName);
    };
    return UploadEntry::run(filePath,
                            entryLines("ReplaceOriginal", {pathLine(filePath)},
                                       QStringLiteral("@@@Save and Sync - ") + flagText(SaveAndSync)),
                            steps);
}

CheckInResult RestApiVersion1::uploadEML(const QString& _folderID, const QString& filePath, const QString& createDate,
                                         const QString& fileDescr, const EmailMetaData& emailMetaData)
{
    // The library is looked up while the arguments are evaluated, so before run opens the file;
    // the other operations look it up inside send. Passing *this lets the shared e-mail steps work
    // on this client.
    return UploadEntry::run(filePath, entryLines("UploadEML"),
                            UploadEntry::emailSteps(*this, _folderID, helper->getLibId(_folderID), filePath,
                                                    createDate, fileDescr, emailMetaData));
}

CheckInResult RestApiVersion1::uploadAsNewDocument(const QString& _folderID, const QString& documentID,
                                                   const QString& filePath, const QString& createDate,
                                                   bool deleteTempFile, const QString& fileDescr,
                                                   const DocumentProfile& docProfile, bool /*deletePRF*/)
{
    UploadEntry::Steps<CheckInResult> steps;
    // Wrapped in a lambda so that the permission request goes out when run asks for it, not while
    // the steps are being set up. The folder's answer is turned into the CheckInResult that this
    // operation returns.
    steps.refused = [&] { return UploadRequest::refusedNewContent<CheckInResult>(addContentOperationAllowed(_folderID)); };
    steps.send = [&](const std::shared_ptr<const OpenedFile>& file, const Global::DocumentClassType& classType) {
        if (!fileDescr.isEmpty())
            CORVANE_LOG(QStringLiteral("fileDescr ") + fileDescr, LogLevel::Info, kTag);
        // The caller's description is passed twice: raw, which createNewDocument ignores, and
        // through newContentDescription, which is the text that reaches the profile.
        return createNewDocument(_folderID, documentID, filePath, createDate, deleteTempFile, fileDescr, docProfile,
                                 UploadNaming::newContentDescription(filePath, fileDescr), helper->getLibId(_folderID),
                                 classType.documentClass, Global::getExtension(filePath), file->size(), file,
                                 UploadNaming::fileName(filePath));
    };
    return UploadEntry::run(filePath, entryLines("UploadAsNewDocument", {pathLine(filePath)}), steps);
}

NewVersionResult RestApiVersion1::uploadDocumentAsNewVersion(const QString& _documentID, const QString& filePath,
                                                             const QString& createDate, bool deleteTempFile,
                                                             const QString& fileDescr,
                                                             const DocumentProfile& docProfile, bool deletePRF)
{
    UploadEntry::Steps<NewVersionResult> steps;
    // Permission is asked for the document itself, where a new document asks for its folder.
    steps.refused = [&] { return UploadRequest::refusedNewVersion<NewVersionResult>(isNewVersionAllowed(_documentID)); };
    steps.send = [&](const std::shared_ptr<const OpenedFile>& file, const Global::DocumentClassType& classType) {
        // Worked out once and passed as both descriptions of createNewVersion, so the text it logs
        // and the text it sends agree.
        const QString description = UploadNaming::newContentDescription(filePath, fileDescr);
        // Two extensions are passed: Global::getExtension supplies the document type, and the
        // plain suffix fills the file extension parameter. Author and operator are the client's
        // current values, handed over as arguments because createNewVersion does not read the
        // members itself.
        return createNewVersion(_documentID, filePath, helper->getLibId(_documentID), UploadNaming::fileName(filePath),
                                description, file, deleteTempFile, AUTHOR, OPERATOR, createDate, file->size(),
                                classType.documentClass, Global::getExtension(filePath), pathExtension(filePath),
                                description, docProfile, deletePRF);
    };
    const QString checkInLine = QStringLiteral("Check-in file ") + filePath + QStringLiteral("...Extension - ") +
                                Global::getExtension(filePath);
    return UploadEntry::run(filePath, entryLines("UploadDocumentAsNewVersion", {checkInLine}), steps);
}
