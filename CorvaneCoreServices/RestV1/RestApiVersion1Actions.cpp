// Locks, print history and the user's check-out list.
#include "RestV1/RestApiVersion1.h"

#include "RestV1/RestApiVersion1Log.h"

#include "Foundation/Constants.h"
#include "Rest/RestCheckOutList.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

using RestApiVersion1Log::kTag;
using RestApiVersion1Log::logAt;

// The reply body as the success lines show it: its size alone.
QString sizeText(const QByteArray& body) { return QStringLiteral("%1 bytes").arg(body.size()); }

}  // namespace

using RestReply::stateOf;

// Sends a request whose success is decided by the status alone: the body is not parsed, only
// handed as raw bytes to successLine for the log. Lock and unlock come here through changeLock,
// addPrintHistory directly.
StatusResult RestApiVersion1::exchangeAction(const URLRequest& request,
                                             const std::function<QString(const QByteArray& body)>& successLine,
                                             const std::source_location& where)
{
    StatusResult result;
    StatusFirst lines;
    lines.unauthorizedLineFirst = true;
    // The handler captures result and lines by reference and result is returned right after, so
    // this relies on exchange having run the handler by the time it returns.
    exchange(request, [&](const Reply& reply) {
        // A refused reply ends here with whatever readStatusFirst wrote through the state view;
        // status stays as it was. The lines below dereference reply.data, so they must stay behind
        // this check.
        if (!readStatusFirst(stateOf(result), reply, lines, where))
            return;
        result.state = ApiReturnState::Success;
        result.status = true;
        logAt(where, LogLevel::Debug, [&] { return successLine(*reply.data); });
    });
    return result;
}

// The method alone decides the direction on the same "lock" address: POST takes the lock, DELETE
// releases it. lockLines supplies the wording of the log. An address that cannot be built returns
// before anything is sent and before the end line.
StatusResult RestApiVersion1::changeLock(const QString& documentID, const QByteArray& method, const LockLines& lockLines,
                                         std::source_location where)
{
    logAt(where, LogLevel::Info, [&] { return lockLines.beginLine; });
    const std::optional<QUrl> url = operationUrl({QStringLiteral("documents"), documentID, QStringLiteral("lock")});
    if (!url)
        return invalidUrl<StatusResult>();
    URLRequest request = frameRequest(*url, method, TokenForm::Header, LogLevel::Debug, where);
    request.body = QByteArrayLiteral("{}");
    // Held in a local so that the end line follows the exchange, whether it succeeded or was
    // refused.
    const StatusResult result = exchangeAction(request, lockLines.successLine, where);
    logAt(where, LogLevel::Info, [&] { return lockLines.endLine; });
    return result;
}

StatusResult RestApiVersion1::lockDocument(const QString& _documentID)
{
    return changeLock(_documentID, "POST",
                      {QStringLiteral("Begin LockDocument"), QStringLiteral("End LockDocument"),
                       [&](const QByteArray&) { return QStringLiteral("**Locked document ") + _documentID; }});
}

// `unlock` and `_filePath` belong to the protocol; the server's lock is
// released either way and no local file is touched.
StatusResult RestApiVersion1::unlockDocument(const QString& _documentID, bool, const QString&)
{
    // The two-argument arg fills both places in one pass, so an ID that itself contains "%2" is
    // left intact. For ID D1 and a body of 2 bytes the line reads "**Unlock document - D1 - 2
    // bytes".
    return changeLock(_documentID, "DELETE",
                      {QStringLiteral("Begin UnlockDocument "), QStringLiteral("End UnlockDocument"),
                       [&](const QByteArray& body) {
                           return QStringLiteral("**Unlock document - %1 - %2").arg(_documentID, sizeText(body));
                       }});
}

StatusResult RestApiVersion1::addPrintHistory(const QString& _documentID)
{
    CORVANE_LOG(QStringLiteral("Begin addPrintHistory "), LogLevel::Info, kTag);
    const std::optional<QUrl> url = operationUrl({QStringLiteral("documents"), _documentID, QStringLiteral("history")});
    if (!url)
        return invalidUrl<StatusResult>();
    URLRequest request = frameRequest(*url, "POST", TokenForm::Header);
    // The entry is built on its own because the server gets it one level down, as the value of
    // "audit" in the body.
    const QJsonObject audit{{QStringLiteral("activity"), QStringLiteral("print")},
                            {QStringLiteral("activity_code"), rawValue(Constants::ActivityCode::PrintActivityCode)},
                            {QStringLiteral("application_name"), Global::ApplicationName()}};
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("audit"), audit}}).toJson(QJsonDocument::Indented);
    // The location is taken here and passed on, so the success line logged inside exchangeAction
    // is attributed to this method.
    const StatusResult result = exchangeAction(
        request,
        [&](const QByteArray& body) { return QStringLiteral("**AuditID - %1 - %2").arg(_documentID, sizeText(body)); },
        std::source_location::current());
    CORVANE_LOG(QStringLiteral("End addPrintHistory"), LogLevel::Info, kTag);
    return result;
}

DocumentListResult RestApiVersion1::getAllCheckoutdocumentsforUser()
{
    CORVANE_LOG(QStringLiteral("Begin GetAllCheckoutdocumentsforUser"), LogLevel::Info, kTag);
    DocumentListResult result;
    const std::optional<QUrl> url = operationUrl({QStringLiteral("documents"), QStringLiteral("checkout")});
    if (!url)
        return invalidUrl<DocumentListResult>();
    URLRequest request = frameRequest(*url, "GET", TokenForm::Header);
    CORVANE_LOG(QStringLiteral("Get all checkout documents of current user..."), LogLevel::Debug, kTag);
    // The user is named in a JSON body although the request is a GET; the address itself does not
    // say whose list is wanted.
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("user"), OPERATOR}}).toJson(QJsonDocument::Compact);
    // No state is set in this method: it comes from exchangeReplyFirst through the view, or from
    // take, which gets the whole result to fill.
    exchangeReplyFirst(stateOf(result), request, ReplyFirst{}, Refusal{},
                       [&](const QJsonValue& json) { RestCheckOutList::take(result, json); });
    CORVANE_LOG(QStringLiteral("End GetAllCheckoutdocumentsforUser"), LogLevel::Info, kTag);
    return result;
}
