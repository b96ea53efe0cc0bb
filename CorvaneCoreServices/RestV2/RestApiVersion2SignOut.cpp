/*
 * Revokes the session's access token at the server and reports the outcome as a StatusResult.
 * logOut builds the POST from ServerName() and xauthToken, then hands it to sendAndWait with a
 * callback that fills a shared result, which is copied out once the call returns. A 200 counts as
 * success; other answers with a body pass through readRefusedRevocation, which can turn a plain
 * failure into an error. The remaining members give fixed or default results and contact no
 * server.
 */
#include "RestV2/RestApiVersion2.h"

#include "Foundation/DebugDescription.h"
#include "Platform/FormEncoding.h"
#include "Rest/RestLogMask.h"
#include "Rest/RestTokenCookie.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

constexpr const char* kFrameTag = "REST:V1";
constexpr const char* kTag = "LM";

// Expects the caller to have set the state to Failure already. Only a body that is not JSON
// changes the result; a readable one is merely logged, so Failure stands and its error_description
// does not reach the caller.
void readRefusedRevocation(StatusResult& result, const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.state = ApiReturnState::Error;
        // The code stored here is the number of Qt's parse error, not an HTTP status. An empty
        // body lands here too, since Qt does not accept empty text as JSON.
        result.errorCode = QString::number(int(parseError.error));
        result.errorDescription = parseError.errorString();
        CORVANE_LOG(QStringLiteral("Error Code: ") + result.errorCode, LogLevel::Error, kTag);
        CORVANE_LOG(QStringLiteral("Error Messsage: ") + result.errorDescription, LogLevel::Error, kTag);
        CORVANE_DUMP((QVariantMap{{QStringLiteral("error"), int(parseError.error)},
                                  {QStringLiteral("offset"), parseError.offset},
                                  {QStringLiteral("description"), parseError.errorString()}}),
                     LogLevel::Error, kTag);
        return;
    }
    // object() yields an empty object for an array document, so the array has to be picked
    // explicitly or the log would show "{}" in its place.
    const QJsonValue json = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    CORVANE_LOG(json, LogLevel::Debug, kTag);
    const QJsonValue description = document.object().value(QStringLiteral("error_description"));
    if (document.isObject() && !description.isUndefined())
        CORVANE_LOG(QStringLiteral("Error-!200: ") + debugDescription(description), LogLevel::Debug, kTag);
}

}  // namespace

StatusResult RestApiVersion2::logOut()
{
    CORVANE_LOG(QStringLiteral("Begin LogOut "), LogLevel::Info, kFrameTag);
    const QUrl url(QStringLiteral("https://") + ServerName() + QStringLiteral("/auth/oauth2/revoke-token"),
                   QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};

    URLRequest request = RestExchange::makeRequest(url, "POST");
    request.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded; charset=utf-8"));
    request.headers.add(QStringLiteral("Set-Cookie"), RestTokenCookie::headerValue(xauthToken));
    request.omittedDefaultHeaders = {QStringLiteral("Accept")};
    // Form-encoded, so a token holding "+", "/" or "=" reaches the server as it is.
    request.body = FormEncoding::encode({{QStringLiteral("accesstoken"), xauthToken}});
    CORVANE_LOG(QStringLiteral("**POST Data -"), LogLevel::Debug, kTag);

    // The callback holds its own reference to the result, so the storage outlives this frame if
    // the callback does. The copy at the end relies on sendAndWait having run the callback by
    // then.
    const auto box = std::make_shared<StatusResult>();
    RestExchange::sendAndWait(*session, request,
                              [box](std::optional<QByteArray> data, std::optional<HTTPURLResponse> response,
                                    std::optional<URLError> error) {
                                  StatusResult& result = *box;
                                  if (response)
                                      CORVANE_LOG(RestLogMask::describe(*response), LogLevel::Debug, kTag);
                                  // Recording an error does not end the callback. If data arrived
                                  // as well, the status check below decides the state anew;
                                  // without data the error recorded here is the final outcome.
                                  if (error) {
                                      CORVANE_LOG(error->description, LogLevel::Error, kTag);
                                      result.state = ApiReturnState::Error;
                                      result.errorDescription = error->description;
                                  }
                                  if (!data)
                                      return;
                                  // A missing response is treated like a status other than 200, so
                                  // data without a response ends as a failure.
                                  if (response && response->statusCode == 200) {
                                      result.state = ApiReturnState::Success;
                                      result.status = true;
                                      CORVANE_LOG(QStringLiteral("**Logged out successfully"), LogLevel::Debug, kTag);
                                      return;
                                  }
                                  // Set before the body is read, because readRefusedRevocation
                                  // overwrites the state only when parsing fails.
                                  result.state = ApiReturnState::Failure;
                                  result.status = false;
                                  readRefusedRevocation(result, *data);
                              });
    CORVANE_LOG(QStringLiteral("End LogOut "), LogLevel::Info, kFrameTag);
    return *box;
}

bool RestApiVersion2::logOut(const QString&, bool) { return false; }

LoginResult RestApiVersion2::login() { return {}; }

LoginResult RestApiVersion2::networkLogin() { return {}; }
