// Folder, profile, version, check-out state, library, access and permission
// queries: each answers Error until its version-2 form is built.
#include "RestV2/RestApiVersion2.h"

// The argument stays unnamed because this body reads nothing from it: no folder is looked up and
// no request is framed here. The template argument must match the declared return type, while the
// text is a plain literal that the compiler does not compare with the method's name, so a rename
// has to change both.
FolderIDResult RestApiVersion2::getFolderID(const QString&) { return notBuilt<FolderIDResult>("getFolderID"); }

FolderPathResult RestApiVersion2::getFolderPath(const QString&)
{
    return notBuilt<FolderPathResult>("getFolderPath");
}

DocumentProfileResult RestApiVersion2::getDocumentProfile(const QString&)
{
    return notBuilt<DocumentProfileResult>("getDocumentProfile");
}

AttachmentListResult RestApiVersion2::getEmailAttachments(const QString&)
{
    return notBuilt<AttachmentListResult>("getEmailAttachments");
}

EditDateAndSizeResult RestApiVersion2::getDocumentEditDateAndSize(const QString&)
{
    return notBuilt<EditDateAndSizeResult>("getDocumentEditDateAndSize");
}

LatestVersionResult RestApiVersion2::getLatestVersion(const QString&)
{
    return notBuilt<LatestVersionResult>("getLatestVersion");
}

CheckedOutResult RestApiVersion2::isDocumentCheckedOut(const QString&)
{
    return notBuilt<CheckedOutResult>("isDocumentCheckedOut");
}

DatabaseListResult RestApiVersion2::getDatabases() { return notBuilt<DatabaseListResult>("getDatabases"); }

ACLAndDefaultSecurityResult RestApiVersion2::getACLAndDefaultSecurity(const QString&)
{
    return notBuilt<ACLAndDefaultSecurityResult>("getACLAndDefaultSecurity");
}

AllowedResult RestApiVersion2::isNewVersionAllowed(const QString&)
{
    return notBuilt<AllowedResult>("isNewVersionAllowed");
}

AllowedResult RestApiVersion2::isUnLockAllowed(const QString&) { return notBuilt<AllowedResult>("isUnLockAllowed"); }

// The result type here carries a message besides the permission, unlike the AllowedResult of the
// two permission queries above, so the template argument differs as well.
AllowedWithMessageResult RestApiVersion2::addContentOperationAllowed(const QString&)
{
    return notBuilt<AllowedWithMessageResult>("addContentOperationAllowed");
}
