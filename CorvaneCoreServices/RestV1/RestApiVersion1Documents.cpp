// A document fetched for opening and a document checked out: both become
// "<base> (<number>.v<version>).<extension>" of the checkout folder beside
// their side file, and the other programs are told to open them.
#include "RestV1/RestApiVersion1.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr const char* kTag = "REST:V1";

// Fills in the command and the ID before anything can fail, so a result returned early still says
// which document it concerns. Result can be any type with these two members.
template <typename Result>
Result opened(const QString& documentID)
{
    Result result;
    result.command = QStringLiteral("open");
    result._documentID = documentID;
    return result;
}

}  // namespace

// Fetches a document for opening, without checking it out. fetchStored does the work: it streams
// the body to disk, reads the file name from the reply's disposition and stores the file. This
// method frames the request and copies the outcome into the result.
GetDocumentResult RestApiVersion1::getDocument(const QString& _documentID, bool readOnly,
                                               const QString& unicodeFileName, const QString& unicodeFileExt,
                                               const QString& operatorName, const QString& authorName)
{
    CORVANE_LOG(QStringLiteral("Begin getDocument"), LogLevel::Info, kTag);
    GetDocumentResult result = opened<GetDocumentResult>(_documentID);
    const std::optional<QUrl> url = operationUrl({QStringLiteral("documents"), _documentID, QStringLiteral("download")});
    // Only the state changes here; the "open" command and the ID set by opened go back to the
    // caller with the error.
    if (!url) {
        result.state = ApiReturnState::Error;
        return result;
    }
    URLRequest request = frameRequest(*url, "GET", TokenForm::Cookie);
    CORVANE_LOG("Downloading document " + _documentID + " from server - " + SERVER_NAME + "...", LogLevel::Debug, kTag);
    // The fetch keeps the server's punctuation: no special characters are stripped.
    const std::optional<StoredDocument::Stored> stored =
        fetchStored(std::move(request), RestReply::stateOf(result), result.status,
                    {_documentID, unicodeFileName, &result.message, false},
                    {_documentID, unicodeFileName, unicodeFileExt, readOnly, operatorName, authorName, false});
    // There are two levels of success. An empty optional means that no usable reply came, and the
    // state and message were already written through the arguments of fetchStored. A value means
    // that storing was attempted, and its own stored flag tells whether it worked.
    if (stored) {
        // Runs for a failed store as well, so that the result carries that outcome too; only the
        // log lines below depend on the flag.
        StoredDocument::takeInto(result, result.fileFullPath, *stored);
        if (stored->stored) {
            CORVANE_LOG("The file " + stored->fileName + " was downloaded successfully", LogLevel::Debug, kTag);
            StoredDocument::logAttributes(*stored,
                                          {QStringLiteral("###****FileSize - "),
                                           QStringLiteral("###****file creation date - "),
                                           QStringLiteral("###****file Modified date - ")},
                                          kTag);
        }
    }
    CORVANE_LOG(QStringLiteral("End getDocument"), LogLevel::Info, kTag);
    return result;
}

// Follows the same path as getDocument, but with a POST to "checkout" and the token in header
// form. The reply to that POST is itself the file, so one exchange both checks the document out
// and delivers its content.
CheckoutResult RestApiVersion1::checkoutDocument(const QString& _documentID, const QString& unicodeFileName,
                                                 const QString& unicodeFileExt, const QString& operatorName,
                                                 const QString& authorName)
{
    CORVANE_LOG(QStringLiteral("Begin CheckoutDocument"), LogLevel::Info, kTag);
    CheckoutResult result = opened<CheckoutResult>(_documentID);
    const std::optional<QUrl> url = operationUrl({QStringLiteral("documents"), _documentID, QStringLiteral("checkout")});
    if (!url) {
        result.state = ApiReturnState::Error;
        return result;
    }
    URLRequest request = frameRequest(*url, "POST", TokenForm::Header);
    CORVANE_LOG("**Checking out document " + _documentID + " from server " + SERVER_NAME + "...", LogLevel::Debug,
                kTag);
    // The server keeps the comment as it comes, trailing blank included.
    request.body =
        QJsonDocument(QJsonObject{{"comment", "Checkout on Mac "}}).toJson(QJsonDocument::Compact);
    // The null pointer means that a refusal's message is not copied out; the error description
    // still reaches the result through the state view. The false makes the local copy writable,
    // and the two closing trues strip special characters from the name and mark the operation as a
    // check-out, which makes fetchStored pass the document ID on when it picks the destination.
    const std::optional<StoredDocument::Stored> stored =
        fetchStored(std::move(request), RestReply::stateOf(result), result.status, {_documentID, unicodeFileName, nullptr, true},
                    {_documentID, unicodeFileName, unicodeFileExt, false, operatorName, authorName, true, true});
    if (stored) {
        // The path goes into filepath here, where getDocument uses fileFullPath; takeInto is given
        // the member because the two result types name it differently.
        StoredDocument::takeInto(result, result.filepath, *stored);
        if (stored->stored) {
            CORVANE_LOG("The file " + stored->filePath + " was checked-out successfully", LogLevel::Debug, kTag);
            StoredDocument::logAttributes(*stored,
                                          {QStringLiteral("###FileSize - "), QStringLiteral("###File creation date - "),
                                           QStringLiteral("###File Modified date - ")},
                                          kTag);
        }
    }
    CORVANE_LOG(QStringLiteral("End CheckoutDocument"), LogLevel::Info, kTag);
    return result;
}
