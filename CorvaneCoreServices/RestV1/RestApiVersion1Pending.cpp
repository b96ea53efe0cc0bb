#include "RestV1/RestApiVersion1.h"

#include "Rest/RestNotBuilt.h"

// The operations whose requests this client does not make yet.

namespace {

template <typename Result>
Result notBuiltYet(const char* operation)
{
    return RestNotBuilt::result<Result>("version 1", operation);
}

}  // namespace

StatusResult RestApiVersion1::downloadConfig() { return notBuiltYet<StatusResult>("downloadConfig"); }

DownloadResult RestApiVersion1::downloadAttachment(const QString&, const QString&, const QString&, const QString&,
                                                   const QString&)
{
    return notBuiltYet<DownloadResult>("downloadAttachment");
}

DownloadResult RestApiVersion1::downloadDocumentToSpecificPath(const QString&, const QString&, const QString&,
                                                               const QString&)
{
    return notBuiltYet<DownloadResult>("downloadDocumentToSpecificPath");
}

DownloadResult RestApiVersion1::downloadDocument(const QString&, const QString&, const QString&)
{
    return notBuiltYet<DownloadResult>("downloadDocument");
}

DLKFileResult RestApiVersion1::downloadDLKFile(const QString&, const QString&)
{
    return notBuiltYet<DLKFileResult>("downloadDLKFile");
}

GetDocumentResult RestApiVersion1::getDocument(const QString&, bool, const QString&, const QString&, const QString&,
                                               const QString&)
{
    return notBuiltYet<GetDocumentResult>("getDocument");
}

CheckoutResult RestApiVersion1::checkoutDocument(const QString&, const QString&, const QString&, const QString&,
                                                 const QString&)
{
    return notBuiltYet<CheckoutResult>("checkoutDocument");
}

StatusMessageResult RestApiVersion1::replaceOriginal(const QString&, const QString&, const QString&, bool,
                                                     const DocumentProfile&, const QString&)
{
    return notBuiltYet<StatusMessageResult>("replaceOriginal");
}

CheckInResult RestApiVersion1::uploadEML(const QString&, const QString&, const QString&, const QString&,
                                         const EmailMetaData&)
{
    return notBuiltYet<CheckInResult>("uploadEML");
}

CheckInResult RestApiVersion1::uploadAsNewDocument(const QString&, const QString&, const QString&, const QString&, bool,
                                                   const QString&, const DocumentProfile&, bool)
{
    return notBuiltYet<CheckInResult>("uploadAsNewDocument");
}

NewVersionResult RestApiVersion1::uploadDocumentAsNewVersion(const QString&, const QString&, const QString&, bool,
                                                             const QString&, const DocumentProfile&, bool)
{
    return notBuiltYet<NewVersionResult>("uploadDocumentAsNewVersion");
}
