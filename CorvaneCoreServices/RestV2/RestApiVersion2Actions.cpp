// Locks, print history and the user's check-out list.
#include "RestV2/RestApiVersion2.h"

#include "Rest/RestCheckOutList.h"
#include "Session/SourceLog.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Changes a document's lock, records a print in its history and fetches the user's check-out list,
// each as one blocking REST call. The public calls run in the same order: check the parameters,
// build a library-scoped URL, build the request, wait for the reply, log the end. Lock, unlock and
// print history judge success by the HTTP status before looking at any JSON, through a shared
// exchange. The check-out list instead goes through the general frame, which hands its reader
// parsed JSON.
constexpr const char* kTag = "REST:V2";

const QString kContentType = QStringLiteral("Content-Type");
const QString kAccept = QStringLiteral("Accept");
const QString kJson = QStringLiteral("application/json");

}  // namespace

// The library is derived from the document's own ID, not from the session's current library. The
// segments go in path order, so a suffix of "lock" ends the path as documents, then the ID, then
// lock. An empty optional means no URL could be built, and callers must test for it before
// dereferencing.
std::optional<QUrl> RestApiVersion2::documentUrl(const QString& documentID, const QString& suffix) const
{
    return libraryScopedUrl(helper->getLibraryId(documentID), {QStringLiteral("documents"), documentID, suffix});
}

// The caller's fields are added in list order and the session token after them, so callers pass
// only the content headers and never the token.
URLRequest RestApiVersion2::actionRequest(const QUrl& url, const QByteArray& method,
                                          const QList<HTTPHeaders::Field>& fields, const QByteArray& body) const
{
    URLRequest request = RestExchange::makeRequest(url, method);
    for (const auto& [name, value] : fields)
        request.headers.add(name, value);
    request.headers.add(REST_X_AUTH_TOKEN, xauthToken);
    request.body = body;
    return request;
}

// This only sorts replies into success and refusal. It does not mark success itself: readSuccess
// must set both state and status, or a 200 leaves them as they were.
StatusResult RestApiVersion2::exchangeStatusFirst(const URLRequest& request, const StatusReader& readSuccess,
                                                  std::source_location where)
{
    StatusResult result;
    // The caller's wait ends only once the handler has returned, so it may fill the local result.
    RestExchange::sendAndWait(*session, request,
                              [&](std::optional<QByteArray> data, std::optional<HTTPURLResponse> response,
                                  std::optional<URLError> error) {
                                  // Only 200 counts as success, so a 201 or 204 takes the refusal
                                  // path below.
                                  if (data && response && response->statusCode == 200) {
                                      // The body is withheld from the JSON reading here, so a 200
                                      // with an empty or non-JSON body still succeeds. It runs
                                      // before readSuccess so that the callback has the last word
                                      // on the result.
                                      readBody(stateOf(result), std::nullopt, response, error, {}, where);
                                      readSuccess(result, *data, *response);
                                      return;
                                  }
                                  // A refusal is mapped only when the body gave JSON; otherwise
                                  // the result stays as readBody left it.
                                  if (const std::optional<QJsonValue> json =
                                          readBody(stateOf(result), data, response, error, {}, where))
                                      mapRefusal(stateOf(result), response, *json, where);
                              });
    return result;
}

// Locking and unlocking share the same "lock" URL and differ in the HTTP method and log wording.
// Both early returns happen before anything is sent, and they also skip endText, so a Begin line
// without its End in the log points to a call that stopped there.
StatusResult RestApiVersion2::changeLock(const QString& documentID, const QByteArray& method,
                                         const QString& urlLogPrefix, const QString& endText,
                                         const std::function<QString(const QByteArray& body)>& successText,
                                         std::source_location where)
{
    if (!validateParams())
        return failedPrecondition<StatusResult>();
    const std::optional<QUrl> url = documentUrl(documentID, QStringLiteral("lock"));
    if (!url)
        return invalidUrl<StatusResult>();
    SourceLog::write(urlLogPrefix + url->toString(), LogLevel::Debug, kTag, where);
    // An empty JSON object is sent for DELETE as well as POST, which keeps the body in line with
    // the declared content type.
    const URLRequest request = actionRequest(*url, method, {{kContentType, kJson}, {kAccept, kJson}}, "{}");
    const StatusResult result = exchangeStatusFirst(
        request,
        [&](StatusResult& changed, const QByteArray& body, const HTTPURLResponse&) {
            SourceLog::write(successText(body), LogLevel::Debug, kTag, where);
            changed.state = ApiReturnState::Success;
            changed.status = true;
        },
        where);
    // Written whatever the outcome, so this line shows that the exchange ended, not that the lock
    // changed.
    SourceLog::write(endText, LogLevel::Info, kTag, where);
    return result;
}

StatusResult RestApiVersion2::lockDocument(const QString& _documentID)
{
    CORVANE_LOG(QStringLiteral("Begin LockDocument"), LogLevel::Info, kTag);
    // The lambda may hold the ID by reference because changeLock calls it, if at all, before
    // returning.
    return changeLock(_documentID, "POST", QStringLiteral(" REST API URL - "),
                      QStringLiteral("REST:V2: End LockDocument"),
                      [&](const QByteArray&) { return QStringLiteral("**Locked document ") + _documentID; });
}

// `unlock` and `_filePath` belong to the protocol; the server's lock is released either way.
StatusResult RestApiVersion2::unlockDocument(const QString& _documentID, bool, const QString&)
{
    CORVANE_LOG(QStringLiteral("Begin UnlockDocument "), LogLevel::Info, kTag);
    return changeLock(_documentID, "DELETE", QStringLiteral("REST API URL - "),
                      QStringLiteral(" End UnlockDocument"), [&](const QByteArray& body) {
                          // The size is that of the raw reply: a two-byte "{}" logs "2 bytes", an
                          // empty reply "0 bytes".
                          return QStringLiteral("**Unlock document - %1 - %2 bytes").arg(_documentID).arg(body.size());
                      });
}

StatusResult RestApiVersion2::addPrintHistory(const QString& _documentID)
{
    CORVANE_LOG(QStringLiteral("Begin addPrintHistory "), LogLevel::Info, kTag);
    if (!validateParams())
        return failedPrecondition<StatusResult>();
    const std::optional<QUrl> url = documentUrl(_documentID, QStringLiteral("history"));
    if (!url)
        return invalidUrl<StatusResult>();
    CORVANE_LOG(QStringLiteral("REST API URL - ") + url->toString(), LogLevel::Debug, kTag);
    // The fields must sit inside an "audit" object, so the body sent has the shape {"audit":
    // {"activity": "print", ...}}.
    const QJsonObject audit{{QStringLiteral("activity"), QStringLiteral("print")},
                            {QStringLiteral("activity_code"), 10},
                            {QStringLiteral("application_name"), Global::ApplicationName()}};
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("audit"), audit}}).toJson(QJsonDocument::Indented);
    const URLRequest request = actionRequest(*url, "POST", {{kAccept, kJson}, {kContentType, kJson}}, body);
    const StatusResult result =
        exchangeStatusFirst(request, [&](StatusResult& done, const QByteArray& reply, const HTTPURLResponse&) {
            CORVANE_LOG(QStringLiteral("**AuditID - %1 - %2 bytes").arg(_documentID).arg(reply.size()),
                        LogLevel::Debug, kTag);
            done.state = ApiReturnState::Success;
            done.status = true;
        });
    CORVANE_LOG(QStringLiteral("End addPrintHistory"), LogLevel::Info, kTag);
    return result;
}

DocumentListResult RestApiVersion2::getAllCheckoutdocumentsforUser()
{
    CORVANE_LOG(QStringLiteral("Begin GetAllCheckoutdocumentsforUser"), LogLevel::Info, kTag);
    if (!validateParams())
        return failedPrecondition<DocumentListResult>();
    // No document is involved, so the library comes from the member libraryId instead of being
    // looked up from an ID.
    const std::optional<QUrl> url =
        libraryScopedUrl(libraryId, {QStringLiteral("documents"), QStringLiteral("checkout")});
    if (!url)
        return invalidUrl<DocumentListResult>();
    URLRequest request = frameRequest(*url, "GET", TokenForm::Header);
    CORVANE_LOG(QStringLiteral("Get all checkout documents of current user..."), LogLevel::Debug, kTag);
    // The user is named in the body of a GET request, so the body has to be set on the framed
    // request before it is run.
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("user"), OPERATOR}}).toJson(QJsonDocument::Compact);
    const DocumentListResult result = runFrame<DocumentListResult>(
        request, {}, [](DocumentListResult& list, const QJsonValue& json, const HTTPURLResponse&) {
            RestCheckOutList::take(list, json);
        });
    CORVANE_LOG(QStringLiteral("End GetAllCheckoutdocumentsforUser"), LogLevel::Info, kTag);
    return result;
}
