// A document fetched for opening and a document checked out: both become
// "<base> (<number>.v<version>).<extension>" of the checkout folder beside
// their side file, and the other programs are told to open them.
#include "RestV2/RestApiVersion2.h"

#include "Foundation/ExtendDate.h"
#include "Platform/OwnFiles.h"
#include "Platform/ResponseBodyFile.h"
#include "Rest/DispositionFileName.h"
#include "Rest/DocumentDownload.h"
#include "Rest/StoredDocument.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr const char* kTag = "REST:V2";
const QString kOpenCommand = QStringLiteral("open");
// Both operations write the creation date with the same lead.
const QString kCreatedLead = QStringLiteral(" ###****file creation date - ");

// Stamps the command and document ID on a result and hands it back, so early failures carry the
// same two fields as a finished call. It is a template because GetDocumentResult and
// CheckoutResult both pass through it, and a check-out is therefore also reported with the command
// "open".
template <typename Result>
Result opened(Result result, const QString& documentID)
{
    result.command = kOpenCommand;
    result._documentID = documentID;
    return result;
}

// Builds the JSON that checkoutRequest posts. The due date is the moment of the call, so the body
// has to be built anew for each check-out and not cached.
QByteArray checkoutBody()
{
    const QString dueDate = ExtendDate::toLocalStringWithFormat(QDateTime::currentDateTime(),
                                                                QStringLiteral("yyyy-MM-dd'T'HH:mm:ssZZZZZ"));
    // QJsonObject keeps its members sorted by key, so the text runs appname, comments, due_date
    // whatever the order of this list.
    return QJsonDocument(QJsonObject{{"comments", "Checkout on Mac"}, {"appname", "Vell for Mac"}, {"due_date", dueDate}})
        .toJson(QJsonDocument::Compact);
}

}  // namespace

// Validates, builds the address and a GET request, then leaves the transfer, naming and storing to
// fetchStored, which checkoutDocument shares. Both early returns go through opened, so a caller
// can match even a refused call to its document.
GetDocumentResult RestApiVersion2::getDocument(const QString& _documentID, bool readOnly,
                                               const QString& unicodeFileName, const QString& unicodeFileExt,
                                               const QString& operatorName, const QString& authorName)
{
    CORVANE_LOG(QStringLiteral("Begin getDocument"), LogLevel::Info, kTag);
    if (!validateParams())
        return opened(failedPrecondition<GetDocumentResult>(), _documentID);
    // The library is derived from the document ID. For library L and document D the path below the
    // base is customers/<customerId>/libraries/L/documents/D/download.
    const std::optional<QUrl> url = libraryScopedUrl(
        helper->getLibraryId(_documentID), {QStringLiteral("documents"), _documentID, QStringLiteral("download")});
    if (!url)
        return opened(invalidUrl<GetDocumentResult>(), _documentID);

    URLRequest request = frameRequest(*url, "GET", TokenForm::Cookie, UrlLogging{"REST:V2: REST API URL - ", ""});
    CORVANE_LOG(" Downloading document " + _documentID + " from server - " + SERVER_NAME + "...", LogLevel::Debug,
                kTag);
    // The result must exist before the fetch: bodyResultOf is given the result and the address of
    // its message, so it has to stay in place until fetchStored has returned.
    GetDocumentResult result = opened(GetDocumentResult{}, _documentID);
    // The fetch keeps the server's punctuation: no special characters are stripped.
    const std::optional<StoredDocument::Stored> stored =
        fetchStored(std::move(request), bodyResultOf(result, &result.message),
                    {_documentID, unicodeFileName, unicodeFileExt, readOnly, operatorName, authorName, false, QString()});
    // No value means the exchange yielded no disposition and nothing was stored; the result then
    // goes back with whatever the exchange wrote into it.
    if (stored) {
        StoredDocument::takeInto(result, result.fileFullPath, *stored);
        // An attempt to store can come back with this flag false. takeInto has already run by
        // then, so the outcome reaches the result either way, and just the success lines depend on
        // the flag.
        if (stored->stored) {
            CORVANE_LOG("The file " + stored->fileName + " was downloaded successfully", LogLevel::Debug, kTag);
            StoredDocument::logAttributes(*stored, {QStringLiteral(" ###****FileSize - "), kCreatedLead, QStringLiteral("###****file Modified date - ")}, kTag);
        }
    }
    CORVANE_LOG(QStringLiteral("End getDocument"), LogLevel::Info, kTag);
    return result;
}

// The order is fixed: choose the destination, run the exchange against it, work out the name from
// the disposition, then store that same body under the name. The name can't be settled sooner,
// because it depends on a header of the reply.
std::optional<StoredDocument::Stored> RestApiVersion2::fetchStored(URLRequest request, BodyResultView result,
                                                                   const StoredOperation& operation)
{
    // The document ID goes into the destination for a check-out alone; a plain fetch passes an
    // empty string there.
    const auto body = DocumentDownload::destinationIn(helper->DOWNLOAD_PATH, OwnFiles::FileMode,
                                                      operation.checkOut ? operation.documentID : QString());
    const std::optional<QString> disposition =
        exchangeForBody(std::move(request), body, result, operation.documentID, operation.unicodeFileName,
                        operation.where);
    // Leaves before naming and storing, so the body is dereferenced below only after an exchange
    // that returned a disposition.
    if (!disposition)
        return std::nullopt;
    // The caller's name and extension and the document ID go in beside the server's disposition.
    // The options carry the two things in which the operations differ here: whether special
    // characters are stripped, and the lead of the notice.
    const DispositionFileName::Name name =
        DispositionFileName::read(*disposition, operation.unicodeFileName, operation.unicodeFileExt,
                                  operation.documentID,
                                  {kTag, operation.stripSpecialCharacters, operation.unicodeNoticeLead, operation.where});
    return StoredDocument::store(*body, *helper,
                                 {operation.documentID, name, operation.readOnly, operation.operatorName,
                                  operation.authorName, kTag, operation.where});
}

// Takes the common frame with the token in a header instead of a cookie, then adjusts it for a
// POST that expects JSON.
URLRequest RestApiVersion2::checkoutRequest(const QUrl& url, std::source_location where) const
{
    URLRequest request = frameRequest(url, "POST", TokenForm::Header, {}, where);
    request.headers.set(QStringLiteral("Accept"), QStringLiteral("application/json"));
    request.body = checkoutBody();
    return request;
}

// Follows the same path as getDocument, but the request is a POST with a body, and the reply to it
// is the document itself. The file is never passed on as read-only, its name is stripped of
// special characters, and the check-out flag makes fetchStored give the document ID to the
// destination.
CheckoutResult RestApiVersion2::checkoutDocument(const QString& _documentID, const QString& unicodeFileName,
                                                 const QString& unicodeFileExt, const QString& operatorName,
                                                 const QString& authorName)
{
    CORVANE_LOG(QStringLiteral(" Begin CheckoutDocument"), LogLevel::Info, kTag);
    if (!validateParams())
        return opened(failedPrecondition<CheckoutResult>(), _documentID);
    const std::optional<QUrl> url = libraryScopedUrl(
        helper->getLibraryId(_documentID), {QStringLiteral("documents"), _documentID, QStringLiteral("checkout")});
    if (!url)
        return opened(invalidUrl<CheckoutResult>(), _documentID);

    URLRequest request = checkoutRequest(*url);
    CORVANE_LOG("**Checking out document " + _documentID + " from server " + SERVER_NAME + "...", LogLevel::Debug,
                kTag);
    // Unlike getDocument, no message address is handed to bodyResultOf below.
    CheckoutResult result = opened(CheckoutResult{}, _documentID);
    const std::optional<StoredDocument::Stored> stored =
        fetchStored(std::move(request), bodyResultOf(result),
                    {_documentID, unicodeFileName, unicodeFileExt, false, operatorName, authorName, true, QStringLiteral(" "),
                     true});
    if (stored) {
        // The path lands in filepath here, where getDocument fills fileFullPath; takeInto is told
        // which member to use because the two result types name it differently.
        StoredDocument::takeInto(result, result.filepath, *stored);
        if (stored->stored) {
            CORVANE_LOG("The file " + stored->filePath + " was checked-out successfully", LogLevel::Debug, kTag);
            StoredDocument::logAttributes(*stored, {QStringLiteral(" ###FileSize - "), kCreatedLead, QStringLiteral("###File Modified date - ")}, kTag);
        }
    }
    CORVANE_LOG(QStringLiteral(" End CheckoutDocument"), LogLevel::Info, kTag);
    return result;
}
