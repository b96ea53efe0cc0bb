/*
 * Answers field-name lookups from the table that the header builds at compile time, by enumerator
 * or by identifier text.
 */
#include "Foundation/ProfileAttributeID.h"

using namespace ProfileAttributeDetail;

QString profileIdentifier(ProfileAttributeID id)
{
    return RawValueDetail::toQString(profileAttributes[static_cast<std::size_t>(id)].field.view());
}

QString getProfileAttributeIDRawValue(QStringView attributeID)
{
    for (std::size_t i = 0; i < identifierNames.size(); ++i) {
        const auto id = static_cast<ProfileAttributeID>(i);
        // The attachment format has never been allowed to name the alias field.
        if (id == ProfileAttributeID::cvProfileName)
            continue;
        // The match is exact and case-sensitive. A known identifier without a server field also
        // gives "_", so that result alone does not mean unknown.
        if (QStringView(identifierNames[i].data(), qsizetype(identifierNames[i].size())) == attributeID)
            return profileIdentifier(id);
    }
    return QStringLiteral("_");
}
