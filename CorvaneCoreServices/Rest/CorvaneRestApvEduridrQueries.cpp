/*
 * Asks the server about a document, a folder or the databases, with GET requests that have no
 * body. The methods fill in path, token form and log messages and leave the rest to run(), so they
 * block until the completion has run. None of them reads the reply: a method whose name asks a
 * yes-or-no question still delivers raw data, and the completion has to find the answer in it.
 * Some of them send identical requests and differ only in their messages.
 */
#include "Rest/CorvaneRestApvEduridr.h"

namespace {

const QString kDocuments = QStringLiteral("documents/");

}  // namespace

// Fetches the document's `/path` resource; picking the folder out of the reply is left to the
// completion.
void CorvaneRestApvEduridr::GetFolderID(const QString& _documentID, const QString& _xauthToken,
                                        const Completion& completion)
{
    run(Lease(*this),
        {.path = {kDocuments, _documentID, QStringLiteral("/path")},
         .token = TokenForm::Cookie,
         .xauthToken = _xauthToken,
         .entry = QStringLiteral("Begin GetFolderID"),
         .end = QStringLiteral("End GetFolderID"),
         .further = {QStringLiteral("Get folderID of the document ") + _documentID + QStringLiteral(" from server...")}},
        completion, std::source_location::current());
}

// Takes the lease and passes it on, so that this public form and the one for an operation under
// way share a single request definition.
void CorvaneRestApvEduridr::GetDocumentProfile(const QString& _documentID, const QString& _xauthToken,
                                               const Completion& completion)
{
    GetDocumentProfile(Lease(*this), _documentID, _xauthToken, completion);
}

// Using the caller's lease instead of taking a new one keeps both requests of an operation on the
// same server, even if initSession() replaces the pair between them. The location is taken here,
// so the log names this overload for public calls too.
void CorvaneRestApvEduridr::GetDocumentProfile(const Lease& lease, const QString& _documentID,
                                               const QString& _xauthToken, const Completion& completion)
{
    run(lease,
        {.path = {kDocuments, _documentID},
         .token = TokenForm::Cookie,
         .xauthToken = _xauthToken,
         .entry = QStringLiteral("Begin GetDocumentProfile"),
         .end = QStringLiteral("End GetDocumentProfile"),
         .further = {QStringLiteral("Getting document profile from server - ") + SERVER_NAME() + QStringLiteral("...")}},
        completion, std::source_location::current());
}

// The request is the one GetDocumentProfile sends; nothing in it limits the reply to date and
// size, so the completion has to select them.
void CorvaneRestApvEduridr::GetDocumentEditDateAndSize(const QString& _documentID, const QString& _xauthToken,
                                                       const Completion& completion)
{
    run(Lease(*this),
        {.path = {kDocuments, _documentID},
         .token = TokenForm::Cookie,
         .xauthToken = _xauthToken,
         .entry = QStringLiteral("Begin GetDocumentEditDateAndSize"),
         .end = QStringLiteral("End GetDocumentEditDateAndSize"),
         .further = {QStringLiteral("Get document size from server...")}},
        completion, std::source_location::current());
}

// Uses the same path as GetDocumentProfile, but sends the token in the X-Auth-Token header and not
// as a cookie.
void CorvaneRestApvEduridr::IsDocumentCheckedOut(const QString& _documentID, const QString& _xauthToken,
                                                 const Completion& completion)
{
    run(Lease(*this),
        {.path = {kDocuments, _documentID},
         .token = TokenForm::Header,
         .xauthToken = _xauthToken,
         .entry = QStringLiteral("Begin IsDocumentCheckedOut"),
         .end = QStringLiteral("End IsDocumentCheckedOut")},
        completion, std::source_location::current());
}

// The id names the document whose latest version is wanted: id 42 gives
// `documents/42/versions/latest`. When the id makes no URL, the log holds only the Begin message,
// because the URL message waits for a successful parse.
void CorvaneRestApvEduridr::getLatestVersion(const QString& _documentID, const QString& _xauthToken,
                                             const Completion& completion)
{
    run(Lease(*this),
        {.path = {kDocuments, _documentID, QStringLiteral("/versions/latest")},
         .token = TokenForm::Header,
         .xauthToken = _xauthToken,
         .entry = QStringLiteral("Begin getLatestVersion"),
         .end = QStringLiteral("End getLatestVersion")},
        completion, std::source_location::current());
}

// A single GET of `/security` has to serve for both the access list and the default security; the
// completion separates them.
void CorvaneRestApvEduridr::GetACLAndDefaultSecurity(const QString& _documentID, const QString& _xauthToken,
                                                     const Completion& completion)
{
    run(Lease(*this),
        {.path = {kDocuments, _documentID, QStringLiteral("/security")},
         .token = TokenForm::Header,
         .xauthToken = _xauthToken,
         .entry = QStringLiteral("Begin GetACLAndDefaultSecurity"),
         .end = QStringLiteral("End GetACLAndDefaultSecurity")},
        completion, std::source_location::current());
}

// Fetches the document's `/operations` resource as a whole; which entry decides about a new
// version is for the completion to know.
void CorvaneRestApvEduridr::IsNewVersionAllowed(const QString& _documentID, const QString& _xauthToken,
                                                const Completion& completion)
{
    run(Lease(*this),
        {.path = {kDocuments, _documentID, QStringLiteral("/operations")},
         .token = TokenForm::Header,
         .xauthToken = _xauthToken,
         .entry = QStringLiteral("Begin IsNewVesionAllowed"),
         .end = QStringLiteral("End IsNewVesionAllowed")},
        completion, std::source_location::current());
}

// Repeats the request of IsNewVersionAllowed with other messages, so a caller that uses both
// methods sends it twice.
void CorvaneRestApvEduridr::IsUnLockAllowed(const QString& _documentID, const QString& _xauthToken,
                                            const Completion& completion)
{
    run(Lease(*this),
        {.path = {kDocuments, _documentID, QStringLiteral("/operations")},
         .token = TokenForm::Header,
         .xauthToken = _xauthToken,
         .entry = QStringLiteral("Begin IsUnLockAllowed"),
         .end = QStringLiteral("End IsUnLockAllowed")},
        completion, std::source_location::current());
}

// Takes a folder's id, not a document's: id 7 gives `folders/7/operations`. A document id would
// form a URL just as well, so a mix-up shows only in the server's reply.
void CorvaneRestApvEduridr::AddContentOperationAllowed(const QString& _folderID, const QString& _xauthToken,
                                                       const Completion& completion)
{
    run(Lease(*this),
        {.path = {QStringLiteral("folders/"), _folderID, QStringLiteral("/operations")},
         .token = TokenForm::Header,
         .xauthToken = _xauthToken,
         .entry = QStringLiteral("Begin AddContentOperationAllowed"),
         .end = QStringLiteral("End AddContentOperationAllowed")},
        completion, std::source_location::current());
}

// The path has no id to encode, so whether the request can be formed depends on the base URL
// alone.
void CorvaneRestApvEduridr::GetDatabases(const QString& _xauthToken, const Completion& completion)
{
    run(Lease(*this),
        {.path = {QStringLiteral("databases")},
         .token = TokenForm::Header,
         .xauthToken = _xauthToken,
         .entry = QStringLiteral("Begin GetDatabases"),
         .end = QStringLiteral("End GetDatabases")},
        completion, std::source_location::current());
}
