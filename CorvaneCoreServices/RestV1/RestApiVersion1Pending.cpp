/*
 * Gives a ready result to callers of four operations that replace or upload content. The
 * parameters are unnamed because the bodies read none of them, and no request is framed here. Each
 * method passes its own name and result type to one template, which adds the version text and
 * leaves the result's contents to RestNotBuilt.
 */
#include "RestV1/RestApiVersion1.h"

#include "Rest/RestNotBuilt.h"

// The operations whose requests this client does not make yet.

namespace {

// Result appears only as the return type, so it cannot be deduced and each caller has to name it.
template <typename Result>
Result notBuiltYet(const char* operation)
{
    return RestNotBuilt::result<Result>("version 1", operation);
}

}  // namespace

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
