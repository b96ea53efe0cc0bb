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

UserTitleResult RestApiVersion1::getCurrentUserInformation()
{
    return notBuiltYet<UserTitleResult>("getCurrentUserInformation");
}

UserNameResult RestApiVersion1::getCurrentUserName(const QString&)
{
    return notBuiltYet<UserNameResult>("getCurrentUserName");
}

FolderIDResult RestApiVersion1::getFolderID(const QString&) { return notBuiltYet<FolderIDResult>("getFolderID"); }

FolderPathResult RestApiVersion1::getFolderPath(const QString&)
{
    return notBuiltYet<FolderPathResult>("getFolderPath");
}

DocumentProfileResult RestApiVersion1::getDocumentProfile(const QString&)
{
    return notBuiltYet<DocumentProfileResult>("getDocumentProfile");
}

AttachmentListResult RestApiVersion1::getEmailAttachments(const QString&)
{
    return notBuiltYet<AttachmentListResult>("getEmailAttachments");
}

EditDateAndSizeResult RestApiVersion1::getDocumentEditDateAndSize(const QString&)
{
    return notBuiltYet<EditDateAndSizeResult>("getDocumentEditDateAndSize");
}

StatusResult RestApiVersion1::lockDocument(const QString&) { return notBuiltYet<StatusResult>("lockDocument"); }

StatusResult RestApiVersion1::unlockDocument(const QString&, bool, const QString&)
{
    return notBuiltYet<StatusResult>("unlockDocument");
}

StatusResult RestApiVersion1::addPrintHistory(const QString&)
{
    return notBuiltYet<StatusResult>("addPrintHistory");
}

DocumentListResult RestApiVersion1::getAllCheckoutdocumentsforUser()
{
    return notBuiltYet<DocumentListResult>("getAllCheckoutdocumentsforUser");
}

LatestVersionResult RestApiVersion1::getLatestVersion(const QString&)
{
    return notBuiltYet<LatestVersionResult>("getLatestVersion");
}

CheckedOutResult RestApiVersion1::isDocumentCheckedOut(const QString&)
{
    return notBuiltYet<CheckedOutResult>("isDocumentCheckedOut");
}

DatabaseListResult RestApiVersion1::getDatabases() { return notBuiltYet<DatabaseListResult>("getDatabases"); }

ACLAndDefaultSecurityResult RestApiVersion1::getACLAndDefaultSecurity(const QString&)
{
    return notBuiltYet<ACLAndDefaultSecurityResult>("getACLAndDefaultSecurity");
}

AllowedResult RestApiVersion1::isNewVersionAllowed(const QString&)
{
    return notBuiltYet<AllowedResult>("isNewVersionAllowed");
}

AllowedResult RestApiVersion1::isUnLockAllowed(const QString&) { return notBuiltYet<AllowedResult>("isUnLockAllowed"); }

AllowedWithMessageResult RestApiVersion1::addContentOperationAllowed(const QString&)
{
    return notBuiltYet<AllowedWithMessageResult>("addContentOperationAllowed");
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
