/*
 * Defines enumerations and, beside each, a RawValueTable specialisation that pairs its enumerators
 * with their raw values. The integer enumerations fix their numbers in the declaration and repeat
 * them in the table, so the two must be changed together. The text enumerations leave their
 * numbers to declaration order, and only the table holds the value that leaves the program. Table
 * sizes are deduced from the lists, so the compiler does not notice an enumerator left without an
 * entry. Within each table the raw values are distinct, and a new entry has to keep that so that a
 * raw value still names one enumerator.
 */
#pragma once

#include "Foundation/RawValue.h"

#include <QString>

// The closed sets of values that every program of the suite shares. Their raw
// values are stored, passed between the programs, put on command lines and
// compared with the server's data, so they are kept letter for letter.

// ---- Integer enumerations --------------------------------------------------

enum class ApiReturnState : long long { None = 0, Success = 1, Failure = 2, Error = 3, UnAuthorized = 4, Cancelled = 5 };
// The using enum declaration is confined to this struct. That lets the tables write bare names
// such as None or Error although several enumerations here share them.
template <> struct RawValueTable<ApiReturnState> {
    using enum ApiReturnState;
    static constexpr auto entries = std::to_array<IntegerEntry<ApiReturnState>>({
        {None, 0}, {Success, 1}, {Failure, 2}, {Error, 3}, {UnAuthorized, 4}, {Cancelled, 5}});
};

// Numbered from 1, with None last, and not interchangeable with ApiReturnState: Success is 4 here
// and 1 there, Error is 1 here and 3 there. Converting between the two has to go by name, not by a
// cast of the number.
enum class ResultType : long long { Error = 1, APIError = 2, Return = 3, Success = 4, None = 5 };
template <> struct RawValueTable<ResultType> {
    using enum ResultType;
    static constexpr auto entries = std::to_array<IntegerEntry<ResultType>>({
        {Error, 1}, {APIError, 2}, {Return, 3}, {Success, 4}, {None, 5}});
};

// The values must stay gapless from 0, because description() uses them as an index into four
// words; a fifth level needs a fifth word there. The numbers are no scale of severity: Debug (2)
// lies above Warning (1), so a comparison with < does not filter by importance.
enum class LogLevel : long long { Info = 0, Warning = 1, Debug = 2, Error = 3 };
template <> struct RawValueTable<LogLevel> {
    using enum LogLevel;
    static constexpr auto entries = std::to_array<IntegerEntry<LogLevel>>({
        {Info, 0}, {Warning, 1}, {Debug, 2}, {Error, 3}});
};
// The level word of a log line.
QString description(LogLevel level);

// None is 3, not 0: a zero-initialised LoginType means Network, so "no login type" has to be set
// explicitly.
enum class LoginType : long long { Network = 0, SAML = 1, Explicit = 2, None = 3 };
template <> struct RawValueTable<LoginType> {
    using enum LoginType;
    static constexpr auto entries = std::to_array<IntegerEntry<LoginType>>({
        {Network, 0}, {SAML, 1}, {Explicit, 2}, {None, 3}});
};

// Zero is LogIn, so a value-initialised NTLMAction stands for logging in, not for cancelling.
enum class NTLMAction : long long { LogIn = 0, Cancel = 1 };
template <> struct RawValueTable<NTLMAction> {
    using enum NTLMAction;
    static constexpr auto entries = std::to_array<IntegerEntry<NTLMAction>>({{LogIn, 0}, {Cancel, 1}});
};

// Starts at 1, and description() subtracts 1 to find the name. A 0 cast to this type matches no
// enumerator and would index outside the array, so numbers from elsewhere need a check against the
// table first.
enum class BrowserType : long long { Default = 1, Chrome = 2, Safari = 3 };
template <> struct RawValueTable<BrowserType> {
    using enum BrowserType;
    static constexpr auto entries = std::to_array<IntegerEntry<BrowserType>>({
        {Default, 1}, {Chrome, 2}, {Safari, 3}});
};
QString description(BrowserType browser);

// No enumerator has the value 0. The absence of a client is None, which is 4, so a test for zero
// does not detect it.
enum class MailClient : long long { DefaultMailClient = 1, AppleMail = 2, MicrosoftOutlook = 3, None = 4 };
template <> struct RawValueTable<MailClient> {
    using enum MailClient;
    static constexpr auto entries = std::to_array<IntegerEntry<MailClient>>({
        {DefaultMailClient, 1}, {AppleMail, 2}, {MicrosoftOutlook, 3}, {None, 4}});
};

// None (4) is not the last value: IgnoreChanges follows with 5. A range check that ends at None
// would drop a valid option.
enum class CheckInOptions : long long { ReplaceOriginal = 1, NewVersion = 2, NewDocument = 3, None = 4, IgnoreChanges = 5 };
template <> struct RawValueTable<CheckInOptions> {
    using enum CheckInOptions;
    static constexpr auto entries = std::to_array<IntegerEntry<CheckInOptions>>({
        {ReplaceOriginal, 1}, {NewVersion, 2}, {NewDocument, 3}, {None, 4}, {IgnoreChanges, 5}});
};

// SendBoth is a value of its own with its own table entry. Code that asks whether a link is to be
// sent has to accept both SendLink (1) and SendBoth (3).
enum class SendOptions : long long { SendLink = 1, SendDocument = 2, SendBoth = 3 };
template <> struct RawValueTable<SendOptions> {
    using enum SendOptions;
    static constexpr auto entries = std::to_array<IntegerEntry<SendOptions>>({
        {SendLink, 1}, {SendDocument, 2}, {SendBoth, 3}});
};

// Covers 200 to 206, 300 to 307 and 400 to 404, with nothing from the 5xx range. A response such
// as 500 or 409 therefore matches no enumerator, and code that turns a status number into this
// type needs a path for that case.
enum class HttpStatusCode : long long {
    OK = 200, Created = 201, Accepted = 202, NonAuthoritativeInformation = 203, NoContent = 204,
    ResetContent = 205, PartialContent = 206, MultipleChoices = 300, MovedPermanently = 301, Found = 302,
    SeeOther = 303, NotModified = 304, UseProxy = 305, Unused = 306, TemporaryRedirect = 307,
    BadRequest = 400, Unauthorized = 401, PaymentRequired = 402, Forbidden = 403, NotFound = 404,
};
template <> struct RawValueTable<HttpStatusCode> {
    using enum HttpStatusCode;
    // Each number stands both here and in the declaration above; a code added to one has to be
    // added to the other.
    static constexpr auto entries = std::to_array<IntegerEntry<HttpStatusCode>>({
        {OK, 200}, {Created, 201}, {Accepted, 202}, {NonAuthoritativeInformation, 203}, {NoContent, 204},
        {ResetContent, 205}, {PartialContent, 206}, {MultipleChoices, 300}, {MovedPermanently, 301},
        {Found, 302}, {SeeOther, 303}, {NotModified, 304}, {UseProxy, 305}, {Unused, 306},
        {TemporaryRedirect, 307}, {BadRequest, 400}, {Unauthorized, 401}, {PaymentRequired, 402},
        {Forbidden, 403}, {NotFound, 404}});
};

// ---- Text enumerations -----------------------------------------------------

enum class Access_Level { no_Access, readOnly, readWrite, fullAccess, changeSecurity, unknown };
// The texts do not follow the enumerator names: readOnly is "read" and no_Access is "no_access".
// The entry unknown is an ordinary one that matches the text "unknown"; the table does not make it
// a fallback for unlisted texts.
template <> struct RawValueTable<Access_Level> {
    using enum Access_Level;
    static constexpr auto entries = std::to_array<TextEntry<Access_Level>>({
        {no_Access, u"no_access"}, {readOnly, u"read"}, {readWrite, u"read_write"},
        {fullAccess, u"full_access"}, {changeSecurity, u"change_security"}, {unknown, u"unknown"}});
};

// The enumerators privateAccess and publicAccess carry a suffix because private and public are C++
// keywords; their raw texts are the bare words.
enum class Default_Security { privateAccess, publicAccess, inherit, view };
template <> struct RawValueTable<Default_Security> {
    using enum Default_Security;
    static constexpr auto entries = std::to_array<TextEntry<Default_Security>>({
        {privateAccess, u"private"}, {publicAccess, u"public"}, {inherit, u"inherit"}, {view, u"view"}});
};

// The raw values are digits held as text and differ from the underlying numbers:
// InsertLatestVersion is "1", while a cast to int gives 0. Go through the table, not through a
// cast.
enum class InsertLink { InsertLatestVersion, InsertThisVersion };
template <> struct RawValueTable<InsertLink> {
    using enum InsertLink;
    static constexpr auto entries = std::to_array<TextEntry<InsertLink>>({
        {InsertLatestVersion, u"1"}, {InsertThisVersion, u"2"}});
};

// Digits as text again, one above the underlying number: AttachFileAndLink is "3" but casts to 2.
enum class InsertAttachmentAction { AttachFile, AttachLink, AttachFileAndLink };
template <> struct RawValueTable<InsertAttachmentAction> {
    using enum InsertAttachmentAction;
    static constexpr auto entries = std::to_array<TextEntry<InsertAttachmentAction>>({
        {AttachFile, u"1"}, {AttachLink, u"2"}, {AttachFileAndLink, u"3"}});
};

// The raw texts are folder names, and two are plural where the enumerator is singular: Document is
// "Documents" and Download is "Downloads".
enum class FolderName { Document, Download, Desktop };
template <> struct RawValueTable<FolderName> {
    using enum FolderName;
    static constexpr auto entries = std::to_array<TextEntry<FolderName>>({
        {Document, u"Documents"}, {Download, u"Downloads"}, {Desktop, u"Desktop"}});
};

// The raw value is a readable message, so rewording it also changes the value that comparisons
// see.
enum class Messages { conflictsDetected };
template <> struct RawValueTable<Messages> {
    using enum Messages;
    static constexpr auto entries = std::to_array<TextEntry<Messages>>({{conflictsDetected, u"Conflicts detected"}});
};

// The integration application's launch mode (its first launch argument).
enum class Mode {
    // Open stands first, so Mode{} is Open, whereas DefaultMode below is CVLDLK. Code that wants
    // the default has to name the constant and not rely on value initialisation.
    Open, Save, Browse, InsertLink, SaveNewDocument, SaveNewVersion, CVLDLK, SaveAndSync,
    SelectandSaveAttachments, SaveAppleMail, SaveOutlookMail, SaveAttachments, InsertAttachment,
    UploadDocument, UploadDocuments,
};
template <> struct RawValueTable<Mode> {
    using enum Mode;
    // Each text equals its enumerator's name except for CVLDLK, whose text is "Cvldlk"; an exact
    // comparison with the upper-case form does not match. Inside this struct InsertLink means the
    // Mode enumerator, which hides the enumeration of the same name declared earlier.
    static constexpr auto entries = std::to_array<TextEntry<Mode>>({
        {Open, u"Open"}, {Save, u"Save"}, {Browse, u"Browse"}, {InsertLink, u"InsertLink"},
        {SaveNewDocument, u"SaveNewDocument"}, {SaveNewVersion, u"SaveNewVersion"}, {CVLDLK, u"Cvldlk"},
        {SaveAndSync, u"SaveAndSync"}, {SelectandSaveAttachments, u"SelectandSaveAttachments"},
        {SaveAppleMail, u"SaveAppleMail"}, {SaveOutlookMail, u"SaveOutlookMail"},
        {SaveAttachments, u"SaveAttachments"}, {InsertAttachment, u"InsertAttachment"},
        {UploadDocument, u"UploadDocument"}, {UploadDocuments, u"UploadDocuments"}});
};
// What a Mode made without a value is.
inline constexpr Mode DefaultMode = Mode::CVLDLK;

// ApplicationType{} is Pages, the first enumerator, and not the default, which
// DefaultApplicationType below sets to Keynote.
enum class ApplicationType {
    Pages, Numbers, Keynote, Word, Excel, Powerpoint, TextEdit, PDFReaderProFree, AppleMail, OutlookMail,
    Preview, pdf, AdobeAcrobat, AdobeReader, SystemEvents, None,
};
template <> struct RawValueTable<ApplicationType> {
    using enum ApplicationType;
    // Here each text repeats its enumerator's name exactly, including the lower-case "pdf". These
    // are the suite's own names; the macOS bundle identifiers are in BundleIdentifier.
    static constexpr auto entries = std::to_array<TextEntry<ApplicationType>>({
        {Pages, u"Pages"}, {Numbers, u"Numbers"}, {Keynote, u"Keynote"}, {Word, u"Word"}, {Excel, u"Excel"},
        {Powerpoint, u"Powerpoint"}, {TextEdit, u"TextEdit"}, {PDFReaderProFree, u"PDFReaderProFree"},
        {AppleMail, u"AppleMail"}, {OutlookMail, u"OutlookMail"}, {Preview, u"Preview"}, {pdf, u"pdf"},
        {AdobeAcrobat, u"AdobeAcrobat"}, {AdobeReader, u"AdobeReader"}, {SystemEvents, u"SystemEvents"},
        {None, u"None"}});
};
// What an ApplicationType made without a value is.
inline constexpr ApplicationType DefaultApplicationType = ApplicationType::Keynote;

// Shares names with ApplicationType but not positions, as it has no PDFReaderProFree, pdf or
// AdobeReader. AppleMail is number 7 here and 8 there, so a cast from one to the other would give
// the wrong application; match them by name and allow for the three types that have no identifier
// here.
enum class BundleIdentifier {
    Pages, Numbers, Keynote, Word, Excel, Powerpoint, TextEdit, AppleMail, OutlookMail, Preview,
    AdobeAcrobat, SystemEvents, None,
};
template <> struct RawValueTable<BundleIdentifier> {
    using enum BundleIdentifier;
    // The letter case belongs to the value: the enumerator Powerpoint has
    // "com.microsoft.PowerPoint" with a second capital P. None has the text "None", which is no
    // bundle identifier, so sort it out before asking the system for an application.
    static constexpr auto entries = std::to_array<TextEntry<BundleIdentifier>>({
        {Pages, u"com.apple.iWork.Pages"}, {Numbers, u"com.apple.iWork.Numbers"},
        {Keynote, u"com.apple.iWork.Keynote"}, {Word, u"com.microsoft.Word"}, {Excel, u"com.microsoft.Excel"},
        {Powerpoint, u"com.microsoft.PowerPoint"}, {TextEdit, u"com.apple.TextEdit"},
        {AppleMail, u"com.apple.mail"}, {OutlookMail, u"com.microsoft.Outlook"},
        {Preview, u"com.apple.Preview"}, {AdobeAcrobat, u"com.adobe.Acrobat.Pro"},
        {SystemEvents, u"com.apple.systemevents"}, {None, u"None"}});
};

// ---- The local store of checked-out documents ------------------------------

// Attribute names of the store's record.
enum class PersistentAttribute {
    // docid and documentid are two separate attributes with separate texts, as are currentstate
    // and currentstatus; the near-identical names are easy to swap and the compiler accepts
    // either.
    application, author, createDate, currentstate, currentstatus, database, docid, documentid,
    documentname, filesize, fullfilepath, lastaction, lastModifiedDate, previousstate, previousstatus,
    failedmessage, processid, retrycount, server, type, userid, version, cachefilename, subState,
    subStateStatus, accesspermission, mappingcode,
};
template <> struct RawValueTable<PersistentAttribute> {
    using enum PersistentAttribute;
    // Case is not uniform: createDate and lastModifiedDate keep their capitals, while subState and
    // subStateStatus become "substate" and "substatestatus". Deriving an attribute name from the
    // enumerator's spelling would fail for those two.
    static constexpr auto entries = std::to_array<TextEntry<PersistentAttribute>>({
        {application, u"application"}, {author, u"author"}, {createDate, u"createDate"},
        {currentstate, u"currentstate"}, {currentstatus, u"currentstatus"}, {database, u"database"},
        {docid, u"docid"}, {documentid, u"documentid"}, {documentname, u"documentname"},
        {filesize, u"filesize"}, {fullfilepath, u"fullfilepath"}, {lastaction, u"lastaction"},
        {lastModifiedDate, u"lastModifiedDate"}, {previousstate, u"previousstate"},
        {previousstatus, u"previousstatus"}, {failedmessage, u"failedmessage"}, {processid, u"processid"},
        {retrycount, u"retrycount"}, {server, u"server"}, {type, u"type"}, {userid, u"userid"},
        {version, u"version"}, {cachefilename, u"cachefilename"}, {subState, u"substate"},
        {subStateStatus, u"substatestatus"}, {accesspermission, u"accesspermission"},
        {mappingcode, u"mappingcode"}});
};

// Progress state of a tracked document.
enum class PersistentState {
    // Since raw values are text, the order here carries no stored meaning, and a state can be
    // added at any place as long as the table gets its entry too.
    checkout, checkin, synced, opening, opened, checkinStarted, isDocChekedOut, replacingOriginalFile,
    replacedOriginal, fetchingFolderid, fetchedFolderid, uploadingAsNewDocument, uploadingAsNewVersion,
    uploadedAsNewDocument, uploadedAsNewVersion, discardChanges, conflictResolution,
    CheckingIsUnlockAllowed, UnlockingDocument, UnlockedDocument, FileEventsMonitoring, RetryService,
};
template <> struct RawValueTable<PersistentState> {
    using enum PersistentState;
    // RetryService is the exception, with the text "RetryDocuments"; the other texts repeat their
    // enumerator's name. The spelling "isDocChekedOut" is part of the raw value, so changing it
    // would stop records that hold the old text from matching.
    static constexpr auto entries = std::to_array<TextEntry<PersistentState>>({
        {checkout, u"checkout"}, {checkin, u"checkin"}, {synced, u"synced"}, {opening, u"opening"},
        {opened, u"opened"}, {checkinStarted, u"checkinStarted"}, {isDocChekedOut, u"isDocChekedOut"},
        {replacingOriginalFile, u"replacingOriginalFile"}, {replacedOriginal, u"replacedOriginal"},
        {fetchingFolderid, u"fetchingFolderid"}, {fetchedFolderid, u"fetchedFolderid"},
        {uploadingAsNewDocument, u"uploadingAsNewDocument"}, {uploadingAsNewVersion, u"uploadingAsNewVersion"},
        {uploadedAsNewDocument, u"uploadedAsNewDocument"}, {uploadedAsNewVersion, u"uploadedAsNewVersion"},
        {discardChanges, u"discardChanges"}, {conflictResolution, u"conflictResolution"},
        {CheckingIsUnlockAllowed, u"CheckingIsUnlockAllowed"}, {UnlockingDocument, u"UnlockingDocument"},
        {UnlockedDocument, u"UnlockedDocument"}, {FileEventsMonitoring, u"FileEventsMonitoring"},
        {RetryService, u"RetryDocuments"}});
};

// The action last taken on a tracked document.
enum class PersistentAction {
    // Shares checkin, checkout and conflictResolution with PersistentState, but an action and a
    // state are separate types, and their texts need not agree.
    checkin, checkout, open, saveandsync, download, saveasnewdocument, saveasnewpdfdocument,
    saveasnewpdfversion, saveasnewversion, upload, replaceOriginal, conflictResolution,
};
template <> struct RawValueTable<PersistentAction> {
    using enum PersistentAction;
    // Two texts differ from their enumerators: replaceOriginal is "replaceoriginal", and
    // conflictResolution is "conflict Resolution" with a space. The state of the same name is
    // stored as "conflictResolution", so the text of one does not match the other.
    static constexpr auto entries = std::to_array<TextEntry<PersistentAction>>({
        {checkin, u"checkin"}, {checkout, u"checkout"}, {open, u"open"}, {saveandsync, u"saveandsync"},
        {download, u"download"}, {saveasnewdocument, u"saveasnewdocument"},
        {saveasnewpdfdocument, u"saveasnewpdfdocument"}, {saveasnewpdfversion, u"saveasnewpdfversion"},
        {saveasnewversion, u"saveasnewversion"}, {upload, u"upload"}, {replaceOriginal, u"replaceoriginal"},
        {conflictResolution, u"conflict Resolution"}});
};

// Outcome of the last action on a tracked document.
enum class Persistentresult { permanentfailed, success, discard, temporaryfailed, failedduetounauthorization, Queued };
// The enumerators permanentfailed and temporaryfailed keep a lasting failure apart from a passing
// one, and failedduetounauthorization is a third kind. A check for failure in general therefore
// has to name all three.
template <> struct RawValueTable<Persistentresult> {
    using enum Persistentresult;
    // The raw values are phrases with their own capitals, such as "Failed due To Unauthorization";
    // a comparison has to use that exact form.
    static constexpr auto entries = std::to_array<TextEntry<Persistentresult>>({
        {permanentfailed, u"Permanent failure"}, {success, u"Success"}, {discard, u"Discard"},
        {temporaryfailed, u"Temporary failure"}, {failedduetounauthorization, u"Failed due To Unauthorization"},
        {Queued, u"Queued"}});
};

// Texts naming document actions in notifications and failure messages.
enum class NotificationAction {
    // Overlaps with PersistentAction in names, but the texts differ: checkin is "Checkin" here and
    // "checkin" there. SendLink, SendDocument and SendBoth likewise exist in SendOptions, where
    // they are integers. Convert between these types by enumerator, not by raw value.
    checkin, failed, checkout, open, openingDocument, Print, saveandsync, saveandsyncFailed, download,
    saveasnewdocument, saveasnewpdfdocument, saveasnewpdfversion, saveasnewversion, upload,
    conflictResolution, unlockFail, SendLink, SendDocument, SendBoth, ReplyTo, ReplyAll, Forward, OpenEML,
};
template <> struct RawValueTable<NotificationAction> {
    using enum NotificationAction;
    // The texts are compared as they stand, including the space at the end of "Save document as
    // new pdf " and the lower-case "failed". Text built by joining one of these with more words
    // has to take that space into account.
    static constexpr auto entries = std::to_array<TextEntry<NotificationAction>>({
        {checkin, u"Checkin"}, {failed, u"failed"}, {checkout, u"Checkout"}, {open, u"Open document"},
        {openingDocument, u"Opening Document"}, {Print, u"Print"}, {saveandsync, u"Save and sync"},
        {saveandsyncFailed, u"Save and sync failed"}, {download, u"Download"},
        {saveasnewdocument, u"Save as new document"}, {saveasnewpdfdocument, u"Save document as new pdf "},
        {saveasnewpdfversion, u"Save document as new pdf version"},
        {saveasnewversion, u"Save as new version document"}, {upload, u"Upload document"},
        {conflictResolution, u"Conflict resolution"}, {unlockFail, u"Souce document cannot be unlocked"},
        {SendLink, u"Send Link"}, {SendDocument, u"Send Document"}, {SendBoth, u"Send Both"},
        {ReplyTo, u"Reply To"}, {ReplyAll, u"Reply All"}, {Forward, u"Forward"}, {OpenEML, u"OpenEML"}});
};
