// The profile an upload sends: members carried over from a received profile, the file's dates, the name's length.
#include "RestV2/RestApiVersion2.h"

#include "Rest/UploadProfile.h"

#include <QStringList>

namespace {

constexpr const char* kTag = "REST:V2";
const QString kDocProfile = QStringLiteral("doc_profile");

// The members of a received profile that a new upload takes over, under the same names.
const QStringList& carriedOverKeys()
{
    static const QStringList keys = [] {
        QStringList list{QStringLiteral("comment"), QStringLiteral("class"), QStringLiteral("class_description")};
        for (int field = 1; field <= 12; ++field)
            list << QStringLiteral("custom%1").arg(field) << QStringLiteral("custom%1_description").arg(field);
        for (int field = 13; field <= 28; ++field)
            list << QStringLiteral("custom%1").arg(field);
        list << QStringLiteral("default_security") << QStringLiteral("file_create_date");
        for (int field = 29; field <= 31; ++field)
            list << QStringLiteral("custom%1").arg(field) << QStringLiteral("custom%1_description").arg(field);
        list << QStringLiteral("name") << QStringLiteral("subclass") << QStringLiteral("sub_class")
             << QStringLiteral("subclass_description");
        return list;
    }();
    return keys;
}

// Writes the file's edit date into each of `members` of the body's profile.
void writeFileDate(const QString& filePath, QJsonObject& body, const QStringList& members)
{
    if (body.isEmpty())
        return;
    const std::optional<QString> date = UploadProfile::fileEditDate(filePath, kTag);
    if (!date)
        return;
    QJsonObject profile = body.value(kDocProfile).toObject();
    for (const QString& member : members)
        profile.insert(member, *date);
    body.insert(kDocProfile, profile);
}

}  // namespace

void RestApiVersion2::updateFileDates(const QString& filePath, QJsonObject& docProfile)
{
    writeFileDate(filePath, docProfile, {QStringLiteral("file_edit_date")});
}

QJsonObject RestApiVersion2::formProfileData(const QJsonObject& docRecieved, const QJsonObject& docProfile)
{
    QJsonObject profile = docProfile;
    for (const QString& key : carriedOverKeys()) {
        const auto received = docRecieved.constFind(key);
        if (received != docRecieved.constEnd())
            profile.insert(key, *received);
    }
    return QJsonObject{{kDocProfile, profile}, {QStringLiteral("warnings_for_required_and_disabled_fields"), true}};
}

void RestApiVersion2::updateFileDates_email(const QString& filePath, QJsonObject& docProfile)
{
    writeFileDate(filePath, docProfile, {QStringLiteral("file_edit_date"), QStringLiteral("file_create_date")});
}

QString RestApiVersion2::limitstringLength(const QString& orgString)
{
    return UploadProfile::limitstringLength(orgString, kTag);
}
