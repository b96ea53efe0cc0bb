#pragma once

#include "Foundation/EmailMetaData.h"
#include "Rest/RestApiProtocol.h"
#include "Rest/UploadEntry.h"
#include "Rest/UploadNaming.h"
#include "Rest/UploadRequest.h"

#include <QString>

namespace UploadEntry {

// The steps of filing an e-mail into a folder, alike in every client
// version: the folder's add-content permission, then the client's own
// upload of the file as a new document of the folder's library.
template <typename Client>
Steps<CheckInResult> emailSteps(Client& client, const QString& folderID, const QString& library,
                                const QString& filePath, const QString& createDate, const QString& fileDescr,
                                const EmailMetaData& emailMetaData)
{
    Steps<CheckInResult> steps;
    steps.refused = [&client, folderID] {
        return UploadRequest::refusedNewContent<CheckInResult>(client.addContentOperationAllowed(folderID));
    };
    steps.send = [&client, folderID, library, filePath, createDate, fileDescr, emailMetaData](
                     const std::shared_ptr<const OpenedFile>& file, const Global::DocumentClassType& classType) {
        return client.upload(folderID, filePath, createDate,
                             UploadNaming::emailDescription(filePath, fileDescr, emailMetaData.Subject),
                             emailMetaData, file, library, UploadNaming::fileName(filePath),
                             classType.documentClass, classType.documentType, file->size());
    };
    return steps;
}

}  // namespace UploadEntry
