#include "RestV2/RestApiVersion2.h"

#include "Foundation/Constants.h"

#include <QJsonDocument>

namespace {

constexpr const char* kTag = "REST:V2";

// The trustee list `docProfile` carries under `name`, as the body's member of that name.
void carryTrustees(QJsonObject& body, const DocumentProfile& docProfile, const QString& name)
{
    const auto entry = docProfile.constFind(name);
    if (entry != docProfile.constEnd() && entry->contains(name))
        body.insert(name, entry->value(name));
}

}  // namespace

std::optional<URLRequest> RestApiVersion2::uploadRequest(const UploadTarget& target, const QJsonObject& body,
                                                         const std::shared_ptr<const OpenedFile>& file,
                                                         const QString& fileName) const
{
    const std::optional<QUrl> url = libraryScopedUrl(target.library, target.resource);
    if (!url)
        return std::nullopt;
    CORVANE_LOG(target.urlLogText + url->toString(), LogLevel::Debug, kTag);
    const QString boundary = helper->generateBoundary();
    URLRequest request = RestExchange::makeRequest(*url, target.method);
    request.headers.add(QStringLiteral("Content-Type"), QStringLiteral("multipart/form-data; boundary=") + boundary);
    request.headers.add(QStringLiteral("Accept"), QStringLiteral("application/json"));
    request.headers.add(QStringLiteral("Connection"), QStringLiteral("Keep-Alive"));
    request.headers.add(REST_X_AUTH_TOKEN, xauthToken);
    request.streamedBody =
        helper->createStreamedBody(boundary, QJsonDocument(body).toJson(QJsonDocument::Indented), file, fileName);
    return request;
}

QJsonObject RestApiVersion2::uploadBody(const QJsonObject& attributes, const DocumentProfile& docProfile,
                                        const QString& filePath)
{
    QJsonObject body;
    if (docProfile.isEmpty()) {
        body = QJsonObject{{QStringLiteral("doc_profile"), attributes},
                           {QStringLiteral("warnings_for_required_and_disabled_fields"), true}};
    } else {
        const QJsonObject received =
            docProfile.value(QStringLiteral("doc_profile"), QJsonObject{{QString(), QString()}});
        body = formProfileData(received, attributes);
        carryTrustees(body, docProfile, QStringLiteral("user_trustees"));
        carryTrustees(body, docProfile, QStringLiteral("group_trustees"));
    }
    updateFileDates(filePath, body);
    return body;
}

void RestApiVersion2::logNewId(const QString& id)
{
    CORVANE_LOG(QStringLiteral("New DocumentID : ") + id, LogLevel::Debug, kTag);
}

QJsonObject RestApiVersion2::versionAttributes(const QString& name, const QString& author,
                                               const QString& operatorName, const QString& docClass,
                                               const QString& filePath, qint64 fileSize)
{
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("author"), author},
                       {QStringLiteral("operator"), operatorName},
                       {QStringLiteral("class"), docClass},
                       {QStringLiteral("extension"), Global::getExtension(filePath)},
                       {QStringLiteral("size"), fileSize}};
}

QString RestApiVersion2::uploadMessage(const QString& documentID, const QString& fileDescription) const
{
    return helper->getErrorDescription(documentID, fileDescription, QJsonValue()).message;
}

std::optional<QString> RestApiVersion2::uploadedId(const QJsonValue& json)
{
    const QJsonValue id = json.toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("id"));
    if (!id.isString())
        return std::nullopt;
    return id.toString();
}

QString RestApiVersion2::noPermissionText()
{
    return Constants::NoRoleForImporting();
}
