/*
 * Derives everything about the profile attributes from one macro list, at compile time. The list
 * expands once into the enumerators and once into their names as text, so an enumerator's value is
 * also its index into identifierNames and profileAttributes. describe() turns each name into a
 * field name by rule, lets the exception table override it, and picks the raw value; describeAll()
 * collects the results. rawValueEntries() then feeds the raw values to RawValueTable, which makes
 * rawValue() and fromRawValue() work for the enumeration. Reordering the list shifts all of these
 * together, but it can also change which identifiers hasServerField() accepts.
 */
#pragma once

#include "Foundation/RawValue.h"

#include <QString>
#include <QStringView>

#include <array>
#include <string_view>

// The identifiers of document-profile attributes that the attachment file-name
// format names in braces, in their fixed order.
#define CORVANE_PROFILE_ATTRIBUTE_IDS(X) \
    X(cvProfileDatabase) X(cvProfileDocNum) X(cvProfileVersion) X(cvProfileDescription) X(cvProfileName) \
    X(cvProfileAuthor) X(cvProfileOperator) X(cvProfileType) X(cvProfileClass) X(cvProfileSubClass) \
    X(cvProfileEditDate) X(cvProfileCreateDate) X(cvProfileRetainDays) X(cvProfileSize) \
    X(cvProfileIndexable) X(cvProfileIsRelated) X(cvProfileLocation) X(cvProfileDefaultSecurity) \
    X(cvProfileLastUser) X(cvProfileInUseBy) X(cvProfileNetNode) X(cvProfileInUse) X(cvProfileCheckedOut) \
    X(cvProfileArchived) X(cvProfileComment) X(cvProfileCustom1) X(cvProfileCustom2) X(cvProfileCustom3) \
    X(cvProfileCustom4) X(cvProfileCustom5) X(cvProfileCustom6) X(cvProfileCustom7) X(cvProfileCustom8) \
    X(cvProfileCustom9) X(cvProfileCustom10) X(cvProfileCustom11) X(cvProfileCustom12) X(cvProfileCustom13) \
    X(cvProfileCustom14) X(cvProfileCustom15) X(cvProfileCustom16) X(cvProfileCustom17) X(cvProfileCustom18) \
    X(cvProfileCustom19) X(cvProfileCustom20) X(cvProfileCustom21) X(cvProfileCustom22) X(cvProfileCustom23) \
    X(cvProfileCustom24) X(cvProfileCustom25) X(cvProfileCustom26) X(cvProfileCustom27) X(cvProfileCustom28) \
    X(cvProfileCustom29) X(cvProfileCustom30) X(cvProfileCustom1Description) X(cvProfileCustom2Description) \
    X(cvProfileCustom3Description) X(cvProfileCustom4Description) X(cvProfileCustom5Description) \
    X(cvProfileCustom6Description) X(cvProfileCustom7Description) X(cvProfileCustom8Description) \
    X(cvProfileCustom9Description) X(cvProfileCustom10Description) X(cvProfileCustom11Description) \
    X(cvProfileCustom12Description) X(cvProfileCustom29Description) X(cvProfileCustom30Description) \
    X(cvProfileAuthorDescription) X(cvProfileOperatorDescription) X(cvProfileTypeDescription) \
    X(cvProfileClassDescription) X(cvProfileSubClassDescription) X(cvProfileLastUserDescription) \
    X(cvProfileInUseByDescription) X(cvProfileEditTime) X(cvProfileExtension) X(cvProfileFullText) \
    X(cvProfileSubType) X(cvProfileEditProfileTime) X(cvProfileContainerID) X(cvProfileCustom31) \
    X(cvProfileMarkedForArchive) X(cvProfileEchoEnabled) X(cvProfileAccessTime) X(cvProfileMessageUniqueID) \
    X(cvProfileIsExternal) X(cvProfileHasAttachment) X(cvProfileExternalAsNormal) X(cvProfileProjectItemSID) \
    X(cvProfileProjectItemParentSID) X(cvProfileCheckoutPath) X(cvProfileCheckoutDueDate) \
    X(cvProfileCheckoutComments) X(cvProfileCheckoutWhen) X(cvProfileQuickRetrieve) X(cvProfileFrozen) \
    X(cvProfileDeclareDate) X(cvProfileFileCreateDate) X(cvProfileFileModifyDate) \
    X(cvProfileSystemCreateDate) X(cvProfileSystemModifyDate) X(cvProfileRestorable) \
    X(cvProfileHipaaCompliant) X(cvProfileFtLanguageId) X(cvProfileLSDocURL) X(cvProfileIsLinkSiteDoc) \
    X(cvProfileLSDocSource) X(cvProfileLSWSDocSource) X(cvProfileDeclared) X(cvProfileEmailSendTime)

// The values run 0, 1, 2 ... without gaps because no enumerator is given a value; the index casts
// in this header and the text form of RawValueTable both depend on that.
enum class ProfileAttributeID {
#define CORVANE_PROFILE_ATTRIBUTE_CASE(name) name,
    CORVANE_PROFILE_ATTRIBUTE_IDS(CORVANE_PROFILE_ATTRIBUTE_CASE)
#undef CORVANE_PROFILE_ATTRIBUTE_CASE
};

// The server's profile field name of an identifier; "_" where it has none.
QString profileIdentifier(ProfileAttributeID id);

// The field name for an identifier name given as text without braces. Every
// identifier except cvProfileName is accepted; anything else gives "_".
QString getProfileAttributeIDRawValue(QStringView attributeID);

namespace ProfileAttributeDetail {

// Long enough for every identifier name and field name.
struct ShortText {
    std::array<char16_t, 40> characters{};
    std::size_t size = 0;

    // There is no bounds check at run time. The tables here are constant expressions, so a name of
    // more than 40 characters stops the build instead of writing past the array.
    constexpr void append(char16_t c) { characters[size++] = c; }
    // The view points into this object, so it must not outlive it; a view of a temporary ShortText
    // would dangle.
    constexpr std::u16string_view view() const { return {characters.data(), size}; }
};

// Copies the characters, so that fixed texts and texts built by fieldNameByRule() have the same
// type and can sit in one table.
constexpr ShortText shortText(std::u16string_view text)
{
    ShortText result;
    for (char16_t c : text)
        result.append(c);
    return result;
}

inline constexpr std::u16string_view identifierPrefix = u"cvProfile";

// The empty u"" in front of the stringised name makes the joined literal UTF-16, as the view type
// requires.
inline constexpr auto identifierNames = std::to_array<std::u16string_view>({
#define CORVANE_PROFILE_ATTRIBUTE_NAME(name) u"" #name,
    CORVANE_PROFILE_ATTRIBUTE_IDS(CORVANE_PROFILE_ATTRIBUTE_NAME)
#undef CORVANE_PROFILE_ATTRIBUTE_NAME
});

// Matched against the whole identifier, prefix included. An entry whose identifier is not in the
// list has no effect and raises no error.
struct FieldNameException {
    std::u16string_view identifier;
    std::u16string_view fieldName;
};

// Field names that the server spells other than the rule would.
inline constexpr auto fieldNameExceptions = std::to_array<FieldNameException>({
    {u"cvProfileDocNum", u"document_number"},
    {u"cvProfileDescription", u"name"},
    {u"cvProfileName", u"alias"},
    {u"cvProfileSubClass", u"subclass"},
    {u"cvProfileSubClassDescription", u"subclass_description"},
    {u"cvProfileIndexable", u"is_declared"},
    {u"cvProfileNetNode", u""},
    {u"cvProfileInUse", u"is_in_use"},
    {u"cvProfileCheckedOut", u"is_checked_out"},
    {u"cvProfileArchived", u"is_archived"},
    {u"cvProfileDeclared", u"is_declared"},
    {u"cvProfileEmailSendTime", u"sent_date"},
});

// The words after "cvProfile", split before each capital letter, in lower
// case and joined by "_"; digits stay with the word before them.
constexpr ShortText fieldNameByRule(std::u16string_view identifier)
{
    ShortText result;
    // The identifier must start with the prefix, which is cut off by length without being
    // compared.
    const std::u16string_view words = identifier.substr(identifierPrefix.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        const char16_t c = words[i];
        const bool capital = c >= u'A' && c <= u'Z';
        // No "_" goes before the first word. "cvProfileCustom12Description" leaves
        // "Custom12Description" and becomes "custom12_description"; a run of capitals would be
        // split letter by letter.
        if (capital && i > 0)
            result.append(u'_');
        result.append(capital ? char16_t(c - u'A' + u'a') : c);
    }
    return result;
}

// The identifiers from cvProfileEditTime on, apart from cvProfileExtension,
// came later and name no server field by themselves.
constexpr bool hasServerField(ProfileAttributeID id)
{
    // Compares positions in the macro list, so an identifier inserted before cvProfileEditTime
    // counts as having a server field, and one added after it does not.
    return id < ProfileAttributeID::cvProfileEditTime || id == ProfileAttributeID::cvProfileExtension;
}

// `raw` is the enumeration's raw value and must be unique; `field` is what profileIdentifier()
// returns and may repeat, as "_" does for many identifiers.
struct ProfileAttribute {
    ShortText raw;
    ShortText field;
};

constexpr ProfileAttribute describe(std::size_t index)
{
    const std::u16string_view name = identifierNames[index];
    const bool server = hasServerField(static_cast<ProfileAttributeID>(index));
    ShortText field = server ? fieldNameByRule(name) : shortText(u"_");
    // Exceptions apply even where hasServerField() is false: cvProfileDeclared starts with "_" and
    // ends with the field "is_declared". Its raw value stays "cvProfileDeclared", because
    // cvProfileIndexable already has "is_declared" as raw value and a duplicate would fail the
    // check in rawValue().
    for (const auto& exception : fieldNameExceptions) {
        if (exception.identifier == name)
            field = shortText(exception.fieldName);
    }
    // An identifier with a server field is known by that field's name.
    return {server ? field : shortText(name), field};
}

constexpr auto describeAll()
{
    std::array<ProfileAttribute, identifierNames.size()> all{};
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = describe(i);
    return all;
}

// Has static storage, which the views handed out by rawValueEntries() and profileIdentifier() rely
// on, since they point into this array.
inline constexpr auto profileAttributes = describeAll();

constexpr auto rawValueEntries()
{
    std::array<TextEntry<ProfileAttributeID>, profileAttributes.size()> entries{};
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = {static_cast<ProfileAttributeID>(i), profileAttributes[i].raw.view()};
    return entries;
}

} // namespace ProfileAttributeDetail

// Reading a raw value back therefore goes by field name where there is one: "name" gives
// cvProfileDescription, "alias" gives cvProfileName, and "cvProfileFrozen" gives cvProfileFrozen.
template <> struct RawValueTable<ProfileAttributeID> {
    static constexpr auto entries = ProfileAttributeDetail::rawValueEntries();
};
