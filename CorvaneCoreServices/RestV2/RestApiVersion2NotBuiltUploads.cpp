// The uploads: each answers Error until its version-2 form is built.
#include "RestV2/RestApiVersion2.h"

// This body reads none of its arguments, so the local file behind the path is neither opened, sent
// nor removed by it. A caller still has its file after the call.
StatusMessageResult RestApiVersion2::replaceOriginal(const QString&, const QString&, const QString&, bool,
                                                     const DocumentProfile&, const QString&)
{
    return notBuilt<StatusMessageResult>("replaceOriginal");
}

CheckInResult RestApiVersion2::uploadEML(const QString&, const QString&, const QString&, const QString&,
                                         const EmailMetaData&)
{
    return notBuilt<CheckInResult>("uploadEML");
}

CheckInResult RestApiVersion2::uploadAsNewDocument(const QString&, const QString&, const QString&, const QString&,
                                                   bool, const QString&, const DocumentProfile&, bool)
{
    return notBuilt<CheckInResult>("uploadAsNewDocument");
}

// The parameters are those of uploadAsNewDocument with one QString fewer, but the answer is a
// NewVersionResult, so the two bodies cannot share a template argument.
NewVersionResult RestApiVersion2::uploadDocumentAsNewVersion(const QString&, const QString&, const QString&, bool,
                                                             const QString&, const DocumentProfile&, bool)
{
    return notBuilt<NewVersionResult>("uploadDocumentAsNewVersion");
}
