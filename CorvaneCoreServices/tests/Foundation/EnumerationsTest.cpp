/*
 * Pins the mapping between enumeration cases and their raw values, which are integers for some
 * types and strings for others. The typed suite runs the same three checks over a list of types:
 * it takes the cases from allCases, turns each into its value with rawValue and goes back with
 * fromRawValue, which yields an empty optional when nothing matches. The Formats tests then
 * compare chosen types with literal tables. Both halves are needed: a value changed in the
 * enumeration still makes the round trip, and only a literal table notices the change.
 */
#include "Foundation/Constants.h"
#include "Foundation/Enumerations.h"
#include "Foundation/ProfileAttributeID.h"

#include "RawValueTest.h"

#include <QSet>

#include <unordered_set>

// ---- Every enumeration ------------------------------------------------------

template <typename E>
class EveryEnumeration : public testing::Test {};

using AllEnumerations = testing::Types<ApiReturnState, ResultType, LogLevel, LoginType, NTLMAction, BrowserType,
    MailClient, CheckInOptions, SendOptions, HttpStatusCode, Access_Level, Default_Security, InsertLink,
    InsertAttachmentAction, FolderName, Messages, Mode, ApplicationType, BundleIdentifier, PersistentAttribute,
    PersistentState, PersistentAction, Persistentresult, NotificationAction, ProfileAttributeID,
    Constants::MethodOutput, Constants::ErrorAndConflictCode, Constants::ResolveConflictOption,
    Constants::ErrorMapAttributes, Constants::AutomationAction, Constants::AdobeJSMenu, Constants::Activity,
    Constants::ActivityCode, Constants::ErrorCode>;
// Instantiates every TYPED_TEST of this suite once for each type in the list above, so adding an
// enumeration to that list is enough to give it all three checks. A listed type needs allCases,
// rawValue, fromRawValue and hashing for both standard and Qt sets, or the file does not compile.
TYPED_TEST_SUITE(EveryEnumeration, AllEnumerations);

// Also shows that raw values are distinct within a type: if two cases shared one, fromRawValue
// could give back only one of them and the other would fail. For example LogLevel::Debug gives 2,
// and 2 must give Debug. An empty optional compares unequal to any case, so a missing entry is
// reported as a failed expectation.
TYPED_TEST(EveryEnumeration, RawValueLeadsBackToItsCase)
{
    for (const TypeParam value : allCases<TypeParam>())
        EXPECT_EQ(fromRawValue<TypeParam>(rawValue(value)), value);
}

// Derives wrong values from the right ones, so the check follows each enumeration without a table
// of its own. It holds only while no derived value happens to be another case of the same type.
TYPED_TEST(EveryEnumeration, NearMissesOfRawValuesGiveNoCase)
{
    for (const TypeParam value : allCases<TypeParam>()) {
        // The const matters: the branch below compares decltype(raw) with const QString. Without
        // it strings would go to the integer branch, where the subtraction does not compile.
        const auto raw = rawValue(value);
        if constexpr (std::is_same_v<decltype(raw), const QString>) {
            // Raw values are compared whole, without trimming.
            EXPECT_EQ(fromRawValue<TypeParam>(raw + u' '), std::nullopt) << raw.toStdString();
            // The leading space is tried apart from the trailing one, since a lookup could trim
            // one end only. For Mode::Open the two attempts are "Open " and " Open".
            EXPECT_EQ(fromRawValue<TypeParam>(u' ' + raw), std::nullopt) << raw.toStdString();
        } else {
            // The step of 1000 jumps past the values in the tables below, for example 404 to 1404
            // and 4000 to 5000. Two cases of one type exactly 1000 apart would break this check.
            EXPECT_EQ(fromRawValue<TypeParam>(raw + 1000), std::nullopt) << raw;
            // Gives a negative number for every raw value from 0 up: 0 becomes -1 and 404 becomes
            // -405. Plain negation would turn 0 into itself and find a real case.
            EXPECT_EQ(fromRawValue<TypeParam>(-1 - raw), std::nullopt) << raw;
        }
    }
}

// Cases must work in both kinds of hash set, which find their hash functions in different ways:
// the standard one through std::hash, the Qt one through qHash.
TYPED_TEST(EveryEnumeration, CasesServeAsKeys)
{
    // Fetched once, so that the begin and end iterators passed to each set belong to the same
    // container.
    const auto cases = allCases<TypeParam>();
    const std::unordered_set<TypeParam> standard(cases.begin(), cases.end());
    const QSet<TypeParam> qt(cases.begin(), cases.end());
    // A set drops equal elements, so equal sizes mean that allCases lists no case twice.
    EXPECT_EQ(standard.size(), cases.size());
    // QSet counts in a signed type, hence the cast before the comparison.
    EXPECT_EQ(std::size_t(qt.size()), cases.size());
}

// ---- Raw values that are formats ---------------------------------------------

TEST(Formats, IntegersThatTravelNumberAsDeclared)
{
    // Numbers cannot be carried from one type to another, even between cases with the same name.
    // None is 0 here, 5 in ResultType, 3 in LoginType and 4 in MailClient; Error is 3 here and 1
    // in ResultType.
    expectFormat<ApiReturnState>({{ApiReturnState::None, 0}, {ApiReturnState::Success, 1},
        {ApiReturnState::Failure, 2}, {ApiReturnState::Error, 3}, {ApiReturnState::UnAuthorized, 4},
        {ApiReturnState::Cancelled, 5}});
    expectFormat<ResultType>({{ResultType::Error, 1}, {ResultType::APIError, 2}, {ResultType::Return, 3},
        {ResultType::Success, 4}, {ResultType::None, 5}});
    expectFormat<LogLevel>({{LogLevel::Info, 0}, {LogLevel::Warning, 1}, {LogLevel::Debug, 2}, {LogLevel::Error, 3}});
    expectFormat<LoginType>({{LoginType::Network, 0}, {LoginType::SAML, 1}, {LoginType::Explicit, 2},
        {LoginType::None, 3}});
    expectFormat<MailClient>({{MailClient::DefaultMailClient, 1}, {MailClient::AppleMail, 2},
        {MailClient::MicrosoftOutlook, 3}, {MailClient::None, 4}});
    // None is 4 but not the last case: IgnoreChanges follows it as 5. Code that treats None as the
    // upper end of the range would lose that case.
    expectFormat<CheckInOptions>({{CheckInOptions::ReplaceOriginal, 1}, {CheckInOptions::NewVersion, 2},
        {CheckInOptions::NewDocument, 3}, {CheckInOptions::None, 4}, {CheckInOptions::IgnoreChanges, 5}});
    expectFormat<SendOptions>({{SendOptions::SendLink, 1}, {SendOptions::SendDocument, 2}, {SendOptions::SendBoth, 3}});
    expectFormat<BrowserType>({{BrowserType::Default, 1}, {BrowserType::Chrome, 2}, {BrowserType::Safari, 3}});

    // Tries the integers on both sides of the range 0 to 5. For LogLevel and LoginType below,
    // which also start at 0, the first number past the end is tried.
    expectNoCase<ApiReturnState>({6, -1});
    expectNoCase<LogLevel>({4});
    expectNoCase<LoginType>({4});
    // This type and the four below start at 1, so a zero, such as an integer nobody has set, must
    // not turn into a case.
    expectNoCase<MailClient>({0});
    expectNoCase<CheckInOptions>({0});
    expectNoCase<SendOptions>({0});
    expectNoCase<BrowserType>({0});
    expectNoCase<ResultType>({0});
}

TEST(Formats, HttpStatusCodesAreTheTwentyListed)
{
    // The literals fix the numbers independently of how the enumeration is written, so inserting a
    // case that shifts later ones shows up here.
    expectFormat<HttpStatusCode>({
        {HttpStatusCode::OK, 200},
        {HttpStatusCode::Created, 201},
        {HttpStatusCode::Accepted, 202},
        {HttpStatusCode::NonAuthoritativeInformation, 203},
        {HttpStatusCode::NoContent, 204},
        {HttpStatusCode::ResetContent, 205},
        {HttpStatusCode::PartialContent, 206},
        {HttpStatusCode::MultipleChoices, 300},
        {HttpStatusCode::MovedPermanently, 301},
        {HttpStatusCode::Found, 302},
        {HttpStatusCode::SeeOther, 303},
        {HttpStatusCode::NotModified, 304},
        {HttpStatusCode::UseProxy, 305},
        {HttpStatusCode::Unused, 306},
        {HttpStatusCode::TemporaryRedirect, 307},
        {HttpStatusCode::BadRequest, 400},
        {HttpStatusCode::Unauthorized, 401},
        {HttpStatusCode::PaymentRequired, 402},
        {HttpStatusCode::Forbidden, 403},
        {HttpStatusCode::NotFound, 404},
    });
    // 207, 308 and 405 each come directly after a listed run, and 500 stands for a range with no
    // case in the table. Code converting a server's status must therefore expect an empty result,
    // for instance for 500.
    expectNoCase<HttpStatusCode>({207, 308, 405, 500, 0});
}

TEST(Formats, LaunchModeAndApplications)
{
    // In this table the text equals the case name except for CVLDLK, whose text is "Cvldlk". The
    // text must therefore come from rawValue and not from the name of the case.
    expectFormat<Mode>({
        {Mode::Open, u"Open"},
        {Mode::Save, u"Save"},
        {Mode::Browse, u"Browse"},
        {Mode::InsertLink, u"InsertLink"},
        {Mode::SaveNewDocument, u"SaveNewDocument"},
        {Mode::SaveNewVersion, u"SaveNewVersion"},
        {Mode::CVLDLK, u"Cvldlk"},
        {Mode::SaveAndSync, u"SaveAndSync"},
        {Mode::SelectandSaveAttachments, u"SelectandSaveAttachments"},
        {Mode::SaveAppleMail, u"SaveAppleMail"},
        {Mode::SaveOutlookMail, u"SaveOutlookMail"},
        {Mode::SaveAttachments, u"SaveAttachments"},
        {Mode::InsertAttachment, u"InsertAttachment"},
        {Mode::UploadDocument, u"UploadDocument"},
        {Mode::UploadDocuments, u"UploadDocuments"},
    });
    // Matching is case-sensitive, and even the case's own spelling in capitals is refused. An
    // unknown text gives no case; it does not fall back to DefaultMode.
    expectNoCase<Mode>({u"cvldlk", u"CVLDLK", u""});
    // The two defaults are fixed here because changing either constant changes what its users get
    // without touching any raw value.
    EXPECT_EQ(DefaultMode, Mode::CVLDLK);
    EXPECT_EQ(DefaultApplicationType, ApplicationType::Keynote);

    // This table is a sample: ApplicationType also has Keynote, used just above. Capitals differ
    // between entries, "Powerpoint" against "pdf", so they cannot be derived by one rule.
    expectRaw<ApplicationType>({{ApplicationType::Powerpoint, u"Powerpoint"}, {ApplicationType::pdf, u"pdf"}});
    // None has a text of its own, "None", so it is found like any other case and is distinct from
    // the empty optional of a failed lookup. The first identifier has a capital P in its middle,
    // unlike the ApplicationType text above.
    expectRaw<BundleIdentifier>({{BundleIdentifier::Powerpoint, u"com.microsoft.PowerPoint"},
        {BundleIdentifier::AppleMail, u"com.apple.mail"}, {BundleIdentifier::None, u"None"}});
}

TEST(Formats, LocalStoreAttributesStatesActionsAndResults)
{
    // The texts are lower case except createDate and lastModifiedDate. The cases subState and
    // subStateStatus have the all lower-case texts "substate" and "substatestatus". The pairs
    // docid and documentid are separate attributes and must not be merged.
    expectFormat<PersistentAttribute>({
        {PersistentAttribute::application, u"application"},
        {PersistentAttribute::author, u"author"},
        {PersistentAttribute::createDate, u"createDate"},
        {PersistentAttribute::currentstate, u"currentstate"},
        {PersistentAttribute::currentstatus, u"currentstatus"},
        {PersistentAttribute::database, u"database"},
        {PersistentAttribute::docid, u"docid"},
        {PersistentAttribute::documentid, u"documentid"},
        {PersistentAttribute::documentname, u"documentname"},
        {PersistentAttribute::filesize, u"filesize"},
        {PersistentAttribute::fullfilepath, u"fullfilepath"},
        {PersistentAttribute::lastaction, u"lastaction"},
        {PersistentAttribute::lastModifiedDate, u"lastModifiedDate"},
        {PersistentAttribute::previousstate, u"previousstate"},
        {PersistentAttribute::previousstatus, u"previousstatus"},
        {PersistentAttribute::failedmessage, u"failedmessage"},
        {PersistentAttribute::processid, u"processid"},
        {PersistentAttribute::retrycount, u"retrycount"},
        {PersistentAttribute::server, u"server"},
        {PersistentAttribute::type, u"type"},
        {PersistentAttribute::userid, u"userid"},
        {PersistentAttribute::version, u"version"},
        {PersistentAttribute::cachefilename, u"cachefilename"},
        {PersistentAttribute::subState, u"substate"},
        {PersistentAttribute::subStateStatus, u"substatestatus"},
        {PersistentAttribute::accesspermission, u"accesspermission"},
        {PersistentAttribute::mappingcode, u"mappingcode"},
    });
    // The text repeats the case name, capitals included, except for RetryService, which is
    // "RetryDocuments".
    expectFormat<PersistentState>({
        {PersistentState::checkout, u"checkout"},
        {PersistentState::checkin, u"checkin"},
        {PersistentState::synced, u"synced"},
        {PersistentState::opening, u"opening"},
        {PersistentState::opened, u"opened"},
        {PersistentState::checkinStarted, u"checkinStarted"},
        {PersistentState::isDocChekedOut, u"isDocChekedOut"},
        {PersistentState::replacingOriginalFile, u"replacingOriginalFile"},
        {PersistentState::replacedOriginal, u"replacedOriginal"},
        {PersistentState::fetchingFolderid, u"fetchingFolderid"},
        {PersistentState::fetchedFolderid, u"fetchedFolderid"},
        {PersistentState::uploadingAsNewDocument, u"uploadingAsNewDocument"},
        {PersistentState::uploadingAsNewVersion, u"uploadingAsNewVersion"},
        {PersistentState::uploadedAsNewDocument, u"uploadedAsNewDocument"},
        {PersistentState::uploadedAsNewVersion, u"uploadedAsNewVersion"},
        {PersistentState::discardChanges, u"discardChanges"},
        {PersistentState::conflictResolution, u"conflictResolution"},
        {PersistentState::CheckingIsUnlockAllowed, u"CheckingIsUnlockAllowed"},
        {PersistentState::UnlockingDocument, u"UnlockingDocument"},
        {PersistentState::UnlockedDocument, u"UnlockedDocument"},
        {PersistentState::FileEventsMonitoring, u"FileEventsMonitoring"},
        {PersistentState::RetryService, u"RetryDocuments"},
    });
    // Two texts differ from their case names: "replaceoriginal" has no capital and "conflict
    // Resolution" contains a space. PersistentState has a conflictResolution too, but there the
    // text has no space, so the two texts are not interchangeable.
    expectFormat<PersistentAction>({
        {PersistentAction::checkin, u"checkin"},
        {PersistentAction::checkout, u"checkout"},
        {PersistentAction::open, u"open"},
        {PersistentAction::saveandsync, u"saveandsync"},
        {PersistentAction::download, u"download"},
        {PersistentAction::saveasnewdocument, u"saveasnewdocument"},
        {PersistentAction::saveasnewpdfdocument, u"saveasnewpdfdocument"},
        {PersistentAction::saveasnewpdfversion, u"saveasnewpdfversion"},
        {PersistentAction::saveasnewversion, u"saveasnewversion"},
        {PersistentAction::upload, u"upload"},
        {PersistentAction::replaceOriginal, u"replaceoriginal"},
        {PersistentAction::conflictResolution, u"conflict Resolution"},
    });
    // Only Queued has a text equal to its case name. The others are phrases with their own
    // capitals, such as "Temporary failure" for temporaryfailed.
    expectFormat<Persistentresult>({
        {Persistentresult::permanentfailed, u"Permanent failure"},
        {Persistentresult::success, u"Success"},
        {Persistentresult::discard, u"Discard"},
        {Persistentresult::temporaryfailed, u"Temporary failure"},
        {Persistentresult::failedduetounauthorization, u"Failed due To Unauthorization"},
        {Persistentresult::Queued, u"Queued"},
    });
    // The refused strings here and in the next two lines include the case names themselves, which
    // shows that a lookup goes by raw value and not by name.
    expectNoCase<PersistentAttribute>({u"subState", u"subStateStatus"});
    expectNoCase<PersistentState>({u"RetryService"});
    expectNoCase<PersistentAction>({u"conflictResolution", u"conflictresolution", u"replaceOriginal"});
}

TEST(Formats, NotificationTextsKeepTheirIrregularities)
{
    // The comparison is by character, so spaces and capitals belong to the value: the text of
    // saveasnewpdfdocument ends in a space, that of saveasnewpdfversion does not, and "failed"
    // alone starts with a small letter. Any edit to a text has to be made in the enumeration and
    // here together.
    expectFormat<NotificationAction>({
        {NotificationAction::checkin, u"Checkin"},
        {NotificationAction::failed, u"failed"},
        {NotificationAction::checkout, u"Checkout"},
        {NotificationAction::open, u"Open document"},
        {NotificationAction::openingDocument, u"Opening Document"},
        {NotificationAction::Print, u"Print"},
        {NotificationAction::saveandsync, u"Save and sync"},
        {NotificationAction::saveandsyncFailed, u"Save and sync failed"},
        {NotificationAction::download, u"Download"},
        {NotificationAction::saveasnewdocument, u"Save as new document"},
        {NotificationAction::saveasnewpdfdocument, u"Save document as new pdf "},
        {NotificationAction::saveasnewpdfversion, u"Save document as new pdf version"},
        {NotificationAction::saveasnewversion, u"Save as new version document"},
        {NotificationAction::upload, u"Upload document"},
        {NotificationAction::conflictResolution, u"Conflict resolution"},
        {NotificationAction::unlockFail, u"Souce document cannot be unlocked"},
        {NotificationAction::SendLink, u"Send Link"},
        {NotificationAction::SendDocument, u"Send Document"},
        {NotificationAction::SendBoth, u"Send Both"},
        {NotificationAction::ReplyTo, u"Reply To"},
        {NotificationAction::ReplyAll, u"Reply All"},
        {NotificationAction::Forward, u"Forward"},
        {NotificationAction::OpenEML, u"OpenEML"},
    });
    // Tidied spellings of two texts above must find nothing: one lacks the final space, the other
    // has one more letter.
    expectNoCase<NotificationAction>({u"Save document as new pdf", u"Source document cannot be unlocked"});
}

TEST(Formats, ServerAndFolderTexts)
{
    // None of these texts equals its case name: readOnly is "read" and readWrite is "read_write".
    expectRaw<Access_Level>({{Access_Level::no_Access, u"no_access"}, {Access_Level::readOnly, u"read"},
        {Access_Level::readWrite, u"read_write"}});
    expectNoCase<Access_Level>({u"readOnly", u"no_Access", u""});
    expectRaw<Default_Security>({{Default_Security::privateAccess, u"private"}, {Default_Security::publicAccess, u"public"}});
    // The digits are strings, so a caller holding an integer must convert it to text before a
    // lookup.
    expectRaw<InsertLink>({{InsertLink::InsertLatestVersion, u"1"}, {InsertLink::InsertThisVersion, u"2"}});
    expectNoCase<InsertLink>({u"3", u"0"});
    // "3" is a case here but is refused by InsertLink just above, so a digit has meaning only
    // together with its type.
    expectRaw<InsertAttachmentAction>({{InsertAttachmentAction::AttachFileAndLink, u"3"}});
    // The cases Document and Download are singular while their texts are plural, and the singular
    // forms are refused below.
    expectRaw<FolderName>({{FolderName::Document, u"Documents"}, {FolderName::Download, u"Downloads"},
        {FolderName::Desktop, u"Desktop"}});
    expectNoCase<FolderName>({u"Document", u"Download", u"documents"});
}

TEST(Formats, DescriptionsAreTheLevelWordsAndBrowserNames)
{
    // A description is separate from the raw value: LogLevel::Info has the raw value 0 and the
    // description "INFO".
    EXPECT_EQ(description(LogLevel::Info), "INFO");
    EXPECT_EQ(description(LogLevel::Warning), "WARNING");
    EXPECT_EQ(description(LogLevel::Debug), "DEBUG");
    EXPECT_EQ(description(LogLevel::Error), "ERROR");
    EXPECT_EQ(description(BrowserType::Default), "Default");
    EXPECT_EQ(description(BrowserType::Safari), "Safari");
}

TEST(Formats, NestedEnumerationsOfTheConstants)
{
    using C = Constants;
    // Two of these are fragments of a sentence. The first ends in a space and the other begins
    // with one, so a name can be joined on directly; trimming them would run the words together.
    expectRaw<C::MethodOutput>({{C::MethodOutput::unknownError, u"Unknown error"},
        {C::MethodOutput::printDocumentFailed, u"Unable to print file as "},
        {C::MethodOutput::printDocumentWarning, u" is unavailable. Install it and try again."}});
    expectNoCase<C::MethodOutput>({u"Unknown Error"});
    expectFormat<C::ErrorAndConflictCode>({{C::ErrorAndConflictCode::unknownError, 4000},
        {C::ErrorAndConflictCode::ValidationFailed, 4001}, {C::ErrorAndConflictCode::DocumentNotCheckedOut, 4002},
        {C::ErrorAndConflictCode::ResolveConflictFail, 4003}, {C::ErrorAndConflictCode::NotConnectedToInternet, 4004}});
    // Tries both neighbours of the run 4000 to 4004.
    expectNoCase<C::ErrorAndConflictCode>({3999, 4005});
    // NewDocument and NewVersion are 0 and 1 here but 3 and 2 in CheckInOptions, so a choice must
    // be converted by case and not by number.
    expectFormat<C::ResolveConflictOption>({{C::ResolveConflictOption::NewDocument, 0},
        {C::ResolveConflictOption::NewVersion, 1}, {C::ResolveConflictOption::NewDocumentAndNewVersion, 2}});
    expectNoCase<C::ResolveConflictOption>({3});
    // mappingcode is "Mapping code" here but "mappingcode" in PersistentAttribute, so the two
    // types cannot share keys.
    expectFormat<C::ErrorMapAttributes>({{C::ErrorMapAttributes::mappingcode, u"Mapping code"},
        {C::ErrorMapAttributes::errorcode, u"HTTP error code"}, {C::ErrorMapAttributes::resolveoptions, u"Resolve options"},
        {C::ErrorMapAttributes::notificationmessage, u"Notification message"}});
    // Several texts differ from the case names: uploadDocument has a plural text and MultiDownload
    // is "MultiDocDownload". "UploadDocuments" and "InsertLink" are raw values of Mode as well, so
    // the text alone does not tell which type it belongs to.
    expectRaw<C::AutomationAction>({{C::AutomationAction::download, u"Download"},
        {C::AutomationAction::uploadDocument, u"UploadDocuments"}, {C::AutomationAction::prefrenceSetting, u"PrefrenceSetting"},
        {C::AutomationAction::MultiDownload, u"MultiDocDownload"}, {C::AutomationAction::InsertHyperLink, u"InsertLink"}});
    expectNoCase<C::AutomationAction>({u"download", u"MultiDownload"});
    // The text is shorter than the case name, and also differs from "saveasnewversion" in
    // PersistentAction.
    expectRaw<C::AdobeJSMenu>({{C::AdobeJSMenu::saveasnewversion_menuaction, u"savenewversion"}});
    expectRaw<C::ErrorCode>({{C::ErrorCode::inavlidToken, u"INVALID_CSRF_TOKEN"}});
    expectFormat<C::ActivityCode>({{C::ActivityCode::PrintActivityCode, 10}});
}
