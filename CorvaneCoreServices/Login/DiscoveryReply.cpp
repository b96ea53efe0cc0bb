/*
 * Turns the reply to a server discovery request into a LoginManager::DiscoveryResult. read() goes
 * through the outcome in stages: transport error, missing body, JSON parsing, HTTP status, then
 * the "data" object with its versions and capabilities. Each stage can return early with what has
 * been gathered so far. A result becomes Success only through a usable version entry or the
 * assumed "v1" address; a reply of unexpected shape leaves the state as it was.
 */
#include "Login/DiscoveryReply.h"

#include "Foundation/Constants.h"
#include "Foundation/DebugDescription.h"
#include "Login/ApiHelperAccess.h"
#include "Session/Global.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace DiscoveryReply {

namespace {

const QString kTag = QStringLiteral("LM");

QString describe(const HTTPURLResponse& response)
{
    // Query, fragment and user info are left out because they can carry credentials, and this text
    // goes to the log.
    return QStringLiteral("<HTTPURLResponse: %1> { Status Code: %2 }")
        .arg(response.url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo))
        .arg(response.statusCode);
}

// An object whose members are all texts.
bool allTexts(const QJsonObject& object)
{
    // Also true for an empty object, which is why the caller tests for emptiness separately.
    return std::all_of(object.begin(), object.end(), [](const QJsonValue& value) { return value.isString(); });
}

}  // namespace

LoginManager::DiscoveryResult read(const std::optional<QByteArray>& data, const std::optional<HTTPURLResponse>& response,
                                   const std::optional<URLError>& error, const QString& serverName)
{
    LoginManager::DiscoveryResult r;
    if (response)
        CORVANE_LOG(describe(*response), LogLevel::Debug, kTag);
    // Does not return: a body that came along with the error is still read, and a valid one can
    // set the state to Success while errorDescription keeps this text.
    if (error) {
        r.state = ApiReturnState::Error;
        r.errorDescription = error->description;
        CORVANE_LOG(QStringLiteral("API failed with error - ") + error->description, LogLevel::Error, kTag);
    }
    if (!data)
        return r;

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*data, &parseError);
    // Parsing comes before the status check, so an error page that is not JSON is reported with
    // the parser's error number and text, not as an HTTP failure.
    if (parseError.error != QJsonParseError::NoError) {
        CORVANE_LOG(QStringLiteral("Error - ") + parseError.errorString(), LogLevel::Error, kTag);
        r.state = ApiReturnState::Error;
        r.errorCode = QString::number(int(parseError.error));
        r.errorDescription = parseError.errorString();
        return r;
    }
    const QJsonValue parsed = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    CORVANE_LOG(parsed, LogLevel::Debug, kTag);

    if (!response || response->statusCode != 200) {
        r.state = ApiReturnState::Error;
        CORVANE_LOG(QStringLiteral("***httpUrlResponse?.statusCode != 200 -- ") + debugDescription(parsed),
                    LogLevel::Info, kTag);
        // Without an installed helper the state is still Error, but the code stays empty and the
        // description keeps whatever was set above.
        if (const auto helper = ApiHelperAccess::installed()) {
            const ApiHelperAccess::ErrorInfo info = helper->getErrorInfo(parsed);
            r.errorCode = info.errorCode;
            r.errorDescription = info.errorDescription;
        }
        return r;
    }

    const QJsonObject reply = parsed.toObject();
    if (!parsed.isObject() || reply.isEmpty() || !reply.value(QStringLiteral("data")).isObject())
        return r;
    const QJsonObject dataObject = reply.value(QStringLiteral("data")).toObject();
    // A non-empty "data" object without a "versions" array is taken as a server that offers only
    // v1. Its capabilities are not looked at, so oauth is not set on this path.
    if (dataObject.isEmpty() || !dataObject.value(QStringLiteral("versions")).isArray()) {
        r.apiVersions.insert(QStringLiteral("v1"), Constants::HTTPS() + serverName + QStringLiteral("/api/v1"));
        r.state = ApiReturnState::Success;
        return r;
    }

    const QJsonArray versions = dataObject.value(QStringLiteral("versions")).toArray();
    CORVANE_LOG(QStringLiteral("Versions -  ") + debugDescription(versions), LogLevel::Debug, kTag);
    for (const QJsonValue& element : versions) {
        const QJsonObject version = element.toObject();
        // One member that is not a text, such as a number, excludes the whole entry, even when
        // name and url are fine. Skipped entries do not affect the others.
        if (!element.isObject() || version.isEmpty() || !allTexts(version) ||
            !version.contains(QStringLiteral("name")) || !version.contains(QStringLiteral("url")))
            continue;
        const QString name = version.value(QStringLiteral("name")).toString();
        CORVANE_LOG(QStringLiteral("**Version - ") + name, LogLevel::Debug, kTag);
        r.apiVersions.insert(name, version.value(QStringLiteral("url")).toString());
        // Set per accepted entry, so an empty list, or one with only skipped entries, does not
        // give Success.
        r.state = ApiReturnState::Success;
    }

    CORVANE_LOG(QStringLiteral("Checking server capabilities..."), LogLevel::Debug, kTag);
    const QJsonValue capabilities = dataObject.value(QStringLiteral("capabilities"));
    CORVANE_LOG(QStringLiteral("Capabilities -  ") +
                    (capabilities.isArray() ? debugDescription(capabilities) : QStringLiteral("nil")),
                LogLevel::Debug, kTag);
    // A missing or non-array value converts to an empty array, so the loop does not run. The
    // comparison is case-sensitive.
    for (const QJsonValue& capability : capabilities.toArray()) {
        if (capability.isString() && capability.toString() == QLatin1String("oauth")) {
            r.oauth = true;
            CORVANE_LOG(QStringLiteral("Supports oauth"), LogLevel::Info, kTag);
            break;
        }
    }
    return r;
}

}  // namespace DiscoveryReply
