#include "Rest/DocumentDownload.h"

#include "Platform/ResponseBodyFile.h"
#include "Session/Global.h"

std::shared_ptr<ResponseBodyFile> DocumentDownload::destinationIn(const QString& folder)
{
    // The prefix of the suite's temporary copies, which the folder's watchers pass over.
    return std::make_shared<ResponseBodyFile>(folder, Global::FILENAME_PREFIX);
}

QString DocumentDownload::failureText(const URLError& error, const ResponseBodyFile& body)
{
    if (error.code == URLError::Code::CannotWriteToFile)
        return error.description;
    return error.description + " (nothing was stored in " + body.folder() + ")";
}
