// The profile an upload sends: members carried over from a received profile, the file's date, the name's length.
#include "RestV1/RestApiVersion1.h"

#include "Rest/UploadProfile.h"

namespace {

constexpr const char* kTag = "REST:V1";

}  // namespace

QJsonObject RestApiVersion1::formProfileData(const QJsonObject& docRecieved, const QJsonObject& docProfile)
{
    return UploadProfile::formProfileData(docRecieved, docProfile);
}

void RestApiVersion1::updateFileDates(const QString& filePath, QJsonObject& docProfile)
{
    UploadProfile::writeFileDate(filePath, docProfile, {QStringLiteral("file_edit_date")}, kTag);
}

QString RestApiVersion1::limitstringLength(const QString& orgString)
{
    return UploadProfile::limitstringLength(orgString, kTag);
}
