/*
 * Reads both texts from the profile's JSON. Empty texts pass, so callers that need a real name
 * check for that themselves.
 */
#include "Commands/ProfileFile.h"

std::optional<ProfileFile> ProfileFile::of(const QJsonObject& docProfile)
{
    const QJsonValue name = docProfile.value(QStringLiteral("name"));
    const QJsonValue extension = docProfile.value(QStringLiteral("extension"));
    if (!name.isString() || !extension.isString())
        return std::nullopt;
    return ProfileFile{name.toString(), extension.toString()};
}
