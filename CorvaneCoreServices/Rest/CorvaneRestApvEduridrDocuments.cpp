/*
 * Locks, unlocks, checks out and downloads a single document, and lists the documents a user has
 * checked out. The methods only fill in a Call and hand it to run(), which builds the URL, sends,
 * waits and runs the completion. The Lease is a temporary in the argument list, so it lives until
 * run() has returned. The source location is taken in the method itself, so the log names the
 * operation and not run().
 */
#include "Rest/CorvaneRestApvEduridr.h"

namespace {

// Ends in a slash because the parts of a path are joined as they stand, with no separator added.
const QString kDocuments = QStringLiteral("documents/");

// The server name is only text for the log; the request goes to the lease's base URL, which is
// read separately. With document 42 and an empty server name the message reads "Downloading
// document 42 from server - ...".
QString downloadingMessage(const QString& documentID, const QString& serverName)
{
    return QStringLiteral("Downloading document ") + documentID + QStringLiteral(" from server - ") + serverName
         + QStringLiteral("...");
}

}  // namespace

// Shares its path with UnlockDocument; only the HTTP method tells the server whether the lock is
// taken (POST) or given back (DELETE).
void CorvaneRestApvEduridr::LockDocument(const QString& _documentID, const QString& _xauthToken,
                                         const Completion& completion)
{
    run(Lease(*this),
        {.method = "POST",
         .path = {kDocuments, _documentID, QStringLiteral("/lock")},
         .token = TokenForm::Header,
         .xauthToken = _xauthToken,
         .body = QJsonObject(),
         .entry = QStringLiteral("Begin LockDocument"),
         .end = QStringLiteral("End LockDocument"),
         .messagesBeforeParse = true},
        completion, std::source_location::current());
}

void CorvaneRestApvEduridr::UnlockDocument(const QString& documentID, const QString& xauthToken,
                                           const Completion& completion)
{
    run(Lease(*this),
        {.method = "DELETE",
         .path = {kDocuments, documentID, QStringLiteral("/lock")},
         .token = TokenForm::Header,
         .xauthToken = xauthToken,
         .body = QJsonObject(),
         .entry = QStringLiteral("Begin UnlockDocument "),
         .end = QStringLiteral("End UnlockDocument"),
         .messagesBeforeParse = true},
        completion, std::source_location::current());
}

// The comment in the body is the same for each check-out. The document id travels in the path, and
// SERVER_NAME appears only in the log.
void CorvaneRestApvEduridr::CheckoutDocument(const QString& _documentID, const QString& _xauthToken,
                                             const QString& /*unicodeFileName*/, const QString& /*unicodeFileExt*/,
                                             const Completion& completion)
{
    run(Lease(*this),
        {.method = "POST",
         .path = {kDocuments, _documentID, QStringLiteral("/checkout")},
         .token = TokenForm::Header,
         .xauthToken = _xauthToken,
         .body = QJsonObject{{"comment", "Checkout on Mac "}},
         .entry = QStringLiteral("Begin CheckoutDocument"),
         .end = QStringLiteral("End CheckoutDocument"),
         .further = {QStringLiteral("**Checking out document ") + _documentID + QStringLiteral(" from server ")
                     + SERVER_NAME() + QStringLiteral("...")},
         .messagesBeforeParse = true},
        completion, std::source_location::current());
}

// The path is a literal without an id, so only a bad base URL can keep this request from being
// formed.
void CorvaneRestApvEduridr::GetAllCheckoutdocumentsforUser(const QString& _xauthToken, const QString& operatorName,
                                                           const Completion& completion)
{
    run(Lease(*this),
        {.path = {QStringLiteral("documents/checkout")},
         .token = TokenForm::Header,
         .xauthToken = _xauthToken,
         .body = QJsonObject{{"user", operatorName}},
         .entry = QStringLiteral("Begin GetAllCheckoutdocumentsforUser"),
         .end = QStringLiteral("End GetAllCheckoutdocumentsforUser"),
         .further = {QStringLiteral("Get all checkout documents of current user...")}},
        completion, std::source_location::current());
}

// The reply comes as one QByteArray, so the whole document is in memory at once, and nothing here
// writes it to a file.
void CorvaneRestApvEduridr::DownloadDocument(const QString& _documentID, const QString& _xauthToken,
                                             const QString& /*unicodeFileName*/, const QString& /*unicodeFileExt*/,
                                             const Completion& completion)
{
    run(Lease(*this),
        {.path = {kDocuments, _documentID, QStringLiteral("/download")},
         .token = TokenForm::Cookie,
         .xauthToken = _xauthToken,
         .entry = QStringLiteral("Begin DownloadDocument"),
         .end = QStringLiteral("End DownloadDocument"),
         .further = {downloadingMessage(_documentID, SERVER_NAME())}},
        completion, std::source_location::current());
}

// Sends the same request as GetDocumentProfile: a GET of the document's own path with the token as
// a cookie. The URL text is logged even when it makes no URL, whereas DownloadDocument logs it
// only once the URL has parsed.
void CorvaneRestApvEduridr::downloadDLKFile(const QString& _documentID, const QString& _xauthToken,
                                            const QString& /*servername*/, const Completion& completion)
{
    run(Lease(*this),
        {.path = {kDocuments, _documentID},
         .token = TokenForm::Cookie,
         .xauthToken = _xauthToken,
         .entry = QStringLiteral("Begin DownloadDLKFile"),
         .end = QStringLiteral("End DownloadDLKFile"),
         .further = {downloadingMessage(_documentID, SERVER_NAME())},
         .messagesBeforeParse = true},
        completion, std::source_location::current());
}
