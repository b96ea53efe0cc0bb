/*
 * Supplies the steps that uploads of new versions and of new documents have in common. The
 * caller's attributes go through uploadBody, which merges in the profile and handles the file
 * dates, and the finished body goes to uploadRequest, which joins it with the opened file in one
 * multipart request. An absent request means that no URL could be formed. entryLines prepares the
 * log texts for the wrapper that opens the file before these steps run.
 */
#include "RestV2/RestApiVersion2.h"

#include "Rest/UploadProfile.h"
#include "Rest/UploadRequest.h"
#include "Session/SourceLog.h"

namespace {

constexpr const char* kTag = "REST:V2";

}  // namespace

std::optional<URLRequest> RestApiVersion2::uploadRequest(const UploadTarget& target, const QJsonObject& body,
                                                         const std::shared_ptr<const OpenedFile>& file,
                                                         const QString& fileName, std::source_location where) const
{
    const std::optional<QUrl> url = libraryScopedUrl(target.library, target.resource);
    if (!url)
        return std::nullopt;
    // The caller's location is passed on, so the log line points to the upload that asked for the
    // URL and not to this shared helper. Without a URL nothing is logged here.
    SourceLog::write(target.urlLogText + url->toString(), LogLevel::Debug, target.urlLogTag, where);
    return UploadRequest::multipart(*url, target.method, REST_X_AUTH_TOKEN, xauthToken, body, file, fileName, *helper);
}

QJsonObject RestApiVersion2::uploadBody(const QJsonObject& attributes, const DocumentProfile& docProfile,
                                        const QString& filePath)
{
    QJsonObject body = UploadProfile::profileObject(
        attributes, docProfile,
        [this](const QJsonObject& received, const QJsonObject& built) { return formProfileData(received, built); });
    // Runs after profileObject has returned, since it works on the finished body and not on the
    // attributes that were passed in.
    updateFileDates(filePath, body);
    return body;
}

UploadEntry::Lines RestApiVersion2::entryLines(QString begin, QString end, QStringList beforeOpen, QString size,
                                               QString afterBegin)
{
    // The values are matched by position, and their order differs from the parameters: afterBegin
    // comes last in the signature but goes in ahead of beforeOpen. Swapping entries here would put
    // texts in the wrong log lines.
    return UploadEntry::Lines{kTag,
                              std::move(begin),
                              std::move(end),
                              std::move(afterBegin),
                              std::move(beforeOpen),
                              QStringLiteral(" **Failed to initialize InputStream object that reads data from the file - "),
                              std::move(size),
                              false};
}

void RestApiVersion2::logNewId(const QString& id, std::source_location where)
{
    SourceLog::writeAt(QStringLiteral("New DocumentID : ") + id, LogLevel::Debug, kTag, where);
}

QJsonObject RestApiVersion2::versionAttributes(const QString& name, const QString& author,
                                               const QString& operatorName, const QString& docClass,
                                               const QString& filePath, qint64 fileSize)
{
    // The extension comes from the path, not from the display name, which may be a free
    // description without one. The name is stored as given, so a caller has to shorten it first.
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("author"), author},
                       {QStringLiteral("operator"), operatorName},
                       {QStringLiteral("class"), docClass},
                       {QStringLiteral("extension"), Global::getExtension(filePath)},
                       {QStringLiteral("size"), fileSize}};
}

QString RestApiVersion2::uploadMessage(const QString& documentID, const QString& fileDescription) const
{
    // A null reply leaves the helper's errorDescription empty; only the message, built from the id
    // and the description, is wanted here.
    return helper->getErrorDescription(documentID, fileDescription, QJsonValue()).message;
}
