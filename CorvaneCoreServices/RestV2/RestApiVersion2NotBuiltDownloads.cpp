// Downloads, the fetch for opening and the check-out: each answers Error
// until its version-2 form is built.
#include "RestV2/RestApiVersion2.h"

// The parameters are unnamed because none is read: no request is sent and no file is written.
// RestApiVersion2Downloads.cpp defines the same member, and a program may hold one definition
// only, so a build takes one of the two files.
DownloadResult RestApiVersion2::downloadAttachment(const QString&, const QString&, const QString&, const QString&,
                                                   const QString&)
{
    return notBuilt<DownloadResult>("downloadAttachment");
}

DownloadResult RestApiVersion2::downloadDocumentToSpecificPath(const QString&, const QString&, const QString&,
                                                               const QString&)
{
    return notBuilt<DownloadResult>("downloadDocumentToSpecificPath");
}

DownloadResult RestApiVersion2::downloadDocument(const QString&, const QString&, const QString&)
{
    return notBuilt<DownloadResult>("downloadDocument");
}

// Returns without the command and document ID that opened puts on a result in
// RestApiVersion2Documents.cpp, the other definition of this member.
GetDocumentResult RestApiVersion2::getDocument(const QString&, bool, const QString&, const QString&, const QString&,
                                               const QString&)
{
    return notBuilt<GetDocumentResult>("getDocument");
}

// Nothing is checked out on the server by this form.
CheckoutResult RestApiVersion2::checkoutDocument(const QString&, const QString&, const QString&, const QString&,
                                                 const QString&)
{
    return notBuilt<CheckoutResult>("checkoutDocument");
}
