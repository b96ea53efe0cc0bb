/*
 * Checks how profile attribute identifiers translate into server field names, and how that differs
 * from the raw values of the enumeration. The text lookup and profileIdentifier both give a field
 * name, with "_" standing for no field. rawValue and fromRawValue use the field name for some
 * cases and the identifier itself for others. The tests share no state; most pass a table to one
 * helper.
 */
#include "Foundation/ProfileAttributeID.h"

#include "Printers.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Field = std::pair<const char*, const char*>;

// Goes on after a mismatch and prints the identifier, so one run shows each wrong entry of a
// table.
void expectFieldNames(const std::vector<Field>& expected)
{
    for (const auto& [identifier, field] : expected)
        EXPECT_EQ(getProfileAttributeIDRawValue(QString::fromLatin1(identifier)), QString::fromLatin1(field))
            << identifier;
}

} // namespace

// The rule drops the cvProfile prefix, puts an underscore before each later capital and lowers the
// case: cvProfileInUseBy gives in_use_by. Digits stay attached to the word before them, so
// Custom12Description becomes custom12_description.
TEST(ProfileAttributeID, FieldNamesFollowTheRule)
{
    expectFieldNames({
        {"cvProfileDatabase", "database"},
        {"cvProfileVersion", "version"},
        {"cvProfileEditDate", "edit_date"},
        {"cvProfileRetainDays", "retain_days"},
        {"cvProfileDefaultSecurity", "default_security"},
        {"cvProfileInUseBy", "in_use_by"},
        {"cvProfileIsRelated", "is_related"},
        {"cvProfileCustom1", "custom1"},
        {"cvProfileCustom30", "custom30"},
        {"cvProfileCustom12Description", "custom12_description"},
        {"cvProfileCustom29Description", "custom29_description"},
        {"cvProfileLastUserDescription", "last_user_description"},
        {"cvProfileInUseByDescription", "in_use_by_description"},
        {"cvProfileExtension", "extension"},
    });
}

// By the rule cvProfileDocNum would give doc_num and cvProfileSubClass would give sub_class.
// Indexable and Declared share one field, so a field name does not always lead back to a single
// identifier.
TEST(ProfileAttributeID, ServerSpellingsOverrideTheRule)
{
    expectFieldNames({
        {"cvProfileDocNum", "document_number"},
        {"cvProfileDescription", "name"},
        {"cvProfileSubClass", "subclass"},
        {"cvProfileSubClassDescription", "subclass_description"},
        {"cvProfileIndexable", "is_declared"},
        {"cvProfileNetNode", ""},
        {"cvProfileInUse", "is_in_use"},
        {"cvProfileCheckedOut", "is_checked_out"},
        {"cvProfileArchived", "is_archived"},
        {"cvProfileDeclared", "is_declared"},
        {"cvProfileEmailSendTime", "sent_date"},
    });
    // Asked through the enumeration because the text lookup does not accept cvProfileName and
    // returns "_" for it.
    EXPECT_EQ(profileIdentifier(ProfileAttributeID::cvProfileName), "alias");
}

// Raw values have to differ for the reverse lookup to work. Indexable holds "is_declared", so
// Declared keeps its own identifier as raw value although its field is the same.
TEST(ProfileAttributeID, LaterIdentifiersNameNoFieldAndAreTheirOwnRawValue)
{
    expectFieldNames({{"cvProfileEditTime", "_"}, {"cvProfileCustom31", "_"}, {"cvProfileHasAttachment", "_"}});
    EXPECT_EQ(rawValue(ProfileAttributeID::cvProfileEditTime), "cvProfileEditTime");
    EXPECT_EQ(rawValue(ProfileAttributeID::cvProfileDeclared), "cvProfileDeclared");
    EXPECT_EQ(rawValue(ProfileAttributeID::cvProfileEmailSendTime), "cvProfileEmailSendTime");
    EXPECT_EQ(rawValue(ProfileAttributeID::cvProfileIndexable), "is_declared");

    int withoutField = 0;
    // Each comparison adds 0 or 1. Of 112 cases 33 have no field, which leaves 79 that do; adding
    // a case means updating these totals.
    for (const ProfileAttributeID id : allCases<ProfileAttributeID>())
        withoutField += profileIdentifier(id) == "_";
    EXPECT_EQ(allCases<ProfileAttributeID>().size(), 112u);
    EXPECT_EQ(withoutField, 33);
}

// The match is exact: braces, lower case, a trailing space or a name that is already a field are
// all turned down.
TEST(ProfileAttributeID, AnythingButAnAcceptedIdentifierGivesUnderscore)
{
    expectFieldNames({
        {"cvProfileName", "_"},
        {"{cvProfileDocNum}", "_"},
        {"document_number", "_"},
        {"database", "_"},
        {"cvprofiledocnum", "_"},
        {"cvProfileDocNum ", "_"},
        {"", "_"},
    });
}

TEST(ProfileAttributeID, AcceptedIdentifiersGiveTheirProfileField)
{
    // Every identifier name is its case name; each one maps to its own field.
    const std::vector<std::pair<ProfileAttributeID, const char*>> named{
        {ProfileAttributeID::cvProfileDatabase, "cvProfileDatabase"},
        {ProfileAttributeID::cvProfileCustom17, "cvProfileCustom17"},
        {ProfileAttributeID::cvProfileLSWSDocSource, "cvProfileLSWSDocSource"},
        {ProfileAttributeID::cvProfileEmailSendTime, "cvProfileEmailSendTime"},
    };
    for (const auto& [id, name] : named)
        EXPECT_EQ(getProfileAttributeIDRawValue(QString::fromLatin1(name)), profileIdentifier(id)) << name;
}

// The shared "is_declared" resolves to Indexable. A case whose raw value is a field name cannot be
// found by its identifier, so "cvProfileDatabase" gives nothing while "cvProfileFrozen" is found.
TEST(ProfileAttributeID, FromRawValue)
{
    EXPECT_EQ(fromRawValue<ProfileAttributeID>(u""), ProfileAttributeID::cvProfileNetNode);
    EXPECT_EQ(fromRawValue<ProfileAttributeID>(u"is_declared"), ProfileAttributeID::cvProfileIndexable);
    EXPECT_EQ(fromRawValue<ProfileAttributeID>(u"cvProfileFrozen"), ProfileAttributeID::cvProfileFrozen);
    EXPECT_EQ(fromRawValue<ProfileAttributeID>(u"document_number"), ProfileAttributeID::cvProfileDocNum);
    EXPECT_EQ(fromRawValue<ProfileAttributeID>(u"custom31"), std::nullopt);
    EXPECT_EQ(fromRawValue<ProfileAttributeID>(u"cvProfileDatabase"), std::nullopt);
}
