// The profile an upload sends: members carried over from a received profile, the file's dates, the name's length.
#include "RestV2/RestApiVersion2.h"

#include "Rest/UploadProfile.h"

namespace {

constexpr const char* kTag = "REST:V2";

}  // namespace

void RestApiVersion2::updateFileDates(const QString& filePath, QJsonObject& docProfile)
{
    UploadProfile::writeFileDate(filePath, docProfile, {QStringLiteral("file_edit_date")}, kTag);
}

QJsonObject RestApiVersion2::formProfileData(const QJsonObject& docRecieved, const QJsonObject& docProfile)
{
    return UploadProfile::formProfileData(docRecieved, docProfile);
}

void RestApiVersion2::updateFileDates_email(const QString& filePath, QJsonObject& docProfile)
{
    UploadProfile::writeFileDate(filePath, docProfile,
                                 {QStringLiteral("file_edit_date"), QStringLiteral("file_create_date")}, kTag);
}

QString RestApiVersion2::limitstringLength(const QString& orgString)
{
    return UploadProfile::limitstringLength(orgString, kTag);
}
