// The link file, the configuration download, locks, print history and the
// check-out list: each answers Error until its version-2 form is built.
#include "RestV2/RestApiVersion2.h"

DLKFileResult RestApiVersion2::downloadDLKFile(const QString&, const QString&)
{
    return notBuilt<DLKFileResult>("downloadDLKFile");
}

StatusResult RestApiVersion2::downloadConfig() { return notBuilt<StatusResult>("downloadConfig"); }

StatusResult RestApiVersion2::lockDocument(const QString&) { return notBuilt<StatusResult>("lockDocument"); }

StatusResult RestApiVersion2::unlockDocument(const QString&, bool, const QString&)
{
    return notBuilt<StatusResult>("unlockDocument");
}

StatusResult RestApiVersion2::addPrintHistory(const QString&) { return notBuilt<StatusResult>("addPrintHistory"); }

DocumentListResult RestApiVersion2::getAllCheckoutdocumentsforUser()
{
    return notBuilt<DocumentListResult>("getAllCheckoutdocumentsforUser");
}
