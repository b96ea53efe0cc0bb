/*
 * Feeds scripted server replies to the REST v2 client's query calls and checks the state and texts
 * that each one hands back. The tables of rows pair a query with a reply and the expected outcome;
 * run makes the client call and writes its differently shaped result as one Seen, which the
 * parameterised test compares with the row field by field. The texts built by run, initialValue
 * and the tables have to agree in field order and separators, since they are compared as plain
 * strings. A last test outside the tables covers a client whose sign-in lists no library.
 */
#include "RestV2TestSupport.h"

#include "Foundation/Constants.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <ostream>
#include <string>
#include <vector>

using namespace RestV2TestSupport;

namespace {

// One value for each client call that run can make. A new value also needs an entry in kQueries
// and a case in nameOf, run and initialValue.
enum class Query {
    FolderID,
    FolderPath,
    Profile,
    Attachments,
    EditDate,
    LatestVersion,
    CheckedOut,
    Databases,
    Security,
    NewVersion,
    Unlock,
    AddContent,
};

// everyQueryRows loops over this list, which is kept by hand. A query missing here would still
// compile but would silently lose its transport, empty 401 and server error rows.
const Query kQueries[] = {Query::FolderID,      Query::FolderPath, Query::Profile,   Query::Attachments,
                          Query::EditDate,      Query::LatestVersion, Query::CheckedOut, Query::Databases,
                          Query::Security,      Query::NewVersion, Query::Unlock,    Query::AddContent};

// Gives the prefix of the generated row names, so each text may hold only letters, digits and
// underscores, as googletest demands of parameter names. FolderID becomes "FolderId", the spelling
// the handwritten rows use, as in "FolderIdTransportError".
std::string nameOf(Query query)
{
    switch (query) {
    case Query::FolderID: return "FolderId";
    case Query::FolderPath: return "FolderPath";
    case Query::Profile: return "Profile";
    case Query::Attachments: return "Attachments";
    case Query::EditDate: return "EditDate";
    case Query::LatestVersion: return "LatestVersion";
    case Query::CheckedOut: return "CheckedOut";
    case Query::Databases: return "Databases";
    case Query::Security: return "Security";
    case Query::NewVersion: return "NewVersion";
    case Query::Unlock: return "Unlock";
    case Query::AddContent: return "AddContent";
    }
    // Reached only by a value outside the enum, as each enumerator returns above.
    return {};
}

// What a query gave, its own values written as one text.
struct Seen {
    ApiReturnState state = ApiReturnState::None;
    // The query's own fields joined with '|' in the order its case in run writes them, for example
    // "true|LIB!78" for a status and a folder id.
    QString value;
    // Stays empty for the queries whose case in run passes no message, so their rows must expect
    // an empty one.
    QString message;
    QString errorCode;
    QString errorDescription;
};

// Works for any result type that has state, errorCode and errorDescription. Value and message come
// from the caller because those parts differ from query to query.
template <typename Result>
Seen seen(const Result& result, QString value, QString message = {})
{
    return {result.state, std::move(value), std::move(message), result.errorCode, result.errorDescription};
}

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
// A QJsonObject keeps its keys sorted, so two objects with the same members give the same text
// whatever order they were filled in. That is what lets the rows compare whole profiles as
// strings.
QString compact(const QJsonObject& object) { return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)); }

// "now" for the time of the call, else the instant in UTC.
QString editDateText(const QDateTime& date, const QDateTime& before, const QDateTime& after)
{
    // A query sets its edit date to the current time until a reply supplies one, and no row could
    // spell that instant out. Both bounds are inclusive because the call may finish within one
    // tick of the clock. A date from a reply is turned to UTC first, so 12:00 at +0200 reads
    // "2023-05-01T10:00:00Z" on a machine in any time zone.
    return date >= before && date <= after ? QStringLiteral("now") : date.toUTC().toString(Qt::ISODate);
}

// Ten fields, with the profile last. The rows write the first nine by hand and let checkedOutValue
// add the profile, so a change of order here must be made in stateRows and in initialValue too.
QString checkedOutText(const CheckedOutResult& r)
{
    return QStringList{flag(r.isCheckedOut), r.fullFileName, flag(r.IsInUse), r.InUseBy, r.InUseByDescription,
                       r.fileExt, r.operatorName, r.author, rawValue(r.access), compact(r.docProfile)}
        .join('|');
}

Seen run(Query query, RestApiVersion2& client)
{
    // serverErrorRow expects the message "#1234.v2 | LIB | ", which is made from this id, so the
    // two change together.
    const QString document = QStringLiteral("LIB!1234.2");
    const QString folder = QStringLiteral("LIB!78");
    switch (query) {
    case Query::FolderID: {
        const FolderIDResult r = client.getFolderID(document);
        // The status is written beside the id because an empty id alone would not show whether the
        // query claims to have found a folder.
        return seen(r, flag(r.status) + '|' + r.folderID, r.message);
    }
    case Query::FolderPath: {
        const FolderPathResult r = client.getFolderPath(folder);
        return seen(r, flag(r.status) + '|' + r.folderPath, r.message);
    }
    case Query::Profile: {
        const DocumentProfileResult r = client.getDocumentProfile(document);
        return seen(r, compact(r.docProfile));
    }
    case Query::Attachments: {
        const AttachmentListResult r = client.getEmailAttachments(document);
        return seen(r, compact(r.attachmentList));
    }
    case Query::EditDate: {
        // The clock is read right before and right after the call, so that editDateText can tell a
        // date the query set itself from one it read. Anything slow placed between these lines
        // would only widen the window.
        const QDateTime before = QDateTime::currentDateTime();
        const EditDateAndSizeResult r = client.getDocumentEditDateAndSize(document);
        const QDateTime after = QDateTime::currentDateTime();
        return seen(r, QString::number(r.originalDocSize) + '|' + editDateText(r.editDate, before, after), r.message);
    }
    case Query::LatestVersion: {
        const LatestVersionResult r = client.getLatestVersion(document);
        return seen(r, r.latestVersion);
    }
    case Query::CheckedOut: {
        const CheckedOutResult r = client.isDocumentCheckedOut(document);
        return seen(r, checkedOutText(r), r.message);
    }
    case Query::Databases: {
        const DatabaseListResult r = client.getDatabases();
        // An empty list joins to an empty text, which is also the initial value for this query.
        return seen(r, r.databases.join(','));
    }
    case Query::Security: {
        const ACLAndDefaultSecurityResult r = client.getACLAndDefaultSecurity(document);
        return seen(r, flag(r.status) + '|' + rawValue(r.accessLevel) + '|' + rawValue(r.defaultSecurity));
    }
    case Query::NewVersion: {
        const AllowedResult r = client.isNewVersionAllowed(document);
        return seen(r, flag(r.allowed));
    }
    case Query::Unlock: {
        const AllowedResult r = client.isUnLockAllowed(document);
        return seen(r, flag(r.allowed));
    }
    case Query::AddContent: {
        const AllowedWithMessageResult r = client.addContentOperationAllowed(folder);
        return seen(r, flag(r.allowed), r.message);
    }
    }
    // Not reached for any enumerator; it would give a Seen in state None with empty texts.
    return {};
}

// The values a query starts with, which a reply it cannot read leaves.
QString initialValue(Query query)
{
    switch (query) {
    case Query::FolderID:
    case Query::FolderPath: return "false|";
    case Query::Profile:
    case Query::Attachments: return "{}";
    // Size zero and the time of the call, written as editDateText writes it.
    case Query::EditDate: return "0|now";
    // Between the second "false" and "unknown" lie five empty fields: holder, holder's
    // description, extension, operator and author. The single empty field before it is the file
    // name.
    case Query::CheckedOut: return "false||false||||||unknown|{}";
    // The default security is private before any reply is read, and accessRows shows that it stays
    // so after a successful one.
    case Query::Security: return "false|unknown|private";
    case Query::NewVersion:
    case Query::Unlock:
    case Query::AddContent: return "false";
    // These two start with an empty text, so they leave the switch for the empty string below.
    case Query::LatestVersion:
    case Query::Databases: break;
    }
    return {};
}

// An error code or description that must be the JSON parser's for the reply's body.
const QString kParseError = QStringLiteral("{parse}");

// One test case: the reply that the query receives and everything it must report afterwards.
struct Row {
    // Becomes the test's name, so it must be unique across all tables and hold only letters,
    // digits and underscores.
    std::string name;
    Query query;
    ScriptedURLSession::Reply reply;
    ApiReturnState state;
    // Given even without success when a query keeps part of a reply, such as "2048|now" for a good
    // size with an unreadable date.
    std::optional<QString> value;  // none: the query's initial values
    QString message;
    QString errorCode;
    QString errorDescription;
};

// The row's name is all a failing test needs to show of it.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

ScriptedURLSession::Reply ok(const QByteArray& body) { return ScriptedURLSession::Reply::json(200, body); }

// A body that is not JSON. A query that reads it reports the parser's error, while one that
// decides by the status alone does not; the 404 rows of LatestVersion and CheckedOut show the
// difference.
ScriptedURLSession::Reply html(int status)
{
    ScriptedURLSession::Reply reply;
    reply.status = status;
    reply.body = "<html><body>Not here</body></html>";
    return reply;
}

QByteArray withData(const QJsonObject& data) { return QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact); }

// Beside "data", a member that is no object: the reply is not one the object queries read.
QByteArray withDataAndTotal(const QJsonObject& data)
{
    return QJsonDocument(QJsonObject{{"data", data}, {"total", 3}}).toJson(QJsonDocument::Compact);
}

// Builds the record of a free document and applies the changes to it. A null value removes the
// member and any other value replaces or adds it, so {"author", null} gives a record without an
// author. The price is that a member that is present but null cannot be built this way.
QJsonObject checkedOutData(const QJsonObject& changes = {})
{
    QJsonObject data{{"is_checked_out", false}, {"name", "Report"},   {"is_in_use", false}, {"extension", "docx"},
                     {"access", "read_write"},  {"operator", "JDOE"}, {"author", "JDOE"},   {"custom1", QJsonObject{{"id", "A"}}}};
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        // A default QJsonValue is null, which is how CheckedOutMemberMissing asks for a removal.
        if (it.value().isNull())
            data.remove(it.key());
        else
            data.insert(it.key(), it.value());
    }
    return data;
}

// The whole "data" object is expected back as the profile, including members that the query also
// reads into fields of its own or ignores.
QString checkedOutValue(const QJsonObject& data, const QString& fields)
{
    return fields + '|' + compact(data);
}

// The expected description joins two of these texts as "Token expired - Sign in again". The plain
// "message" must not show up in it, and its value "m" would give that away.
const QByteArray kFullError =
    R"({"error":{"code":"E401","detailed_error_message":"Token expired","message":"m","code_message":"Sign in again"}})";
// With neither a detailed text nor a code message present, "message" itself becomes the
// description, here "Down".
const QByteArray kNestedServerError = R"({"error":{"code":"E500","message":"Down"}})";
// Code and text lie at the top level with no "error" object around them, a form that the queries
// do not all report alike; serverErrorRow holds the differences.
const QByteArray kTopLevelServerError = R"({"code":"E500","message":"Disk full"})";
const QByteArray kFolderData = R"({"data":{"name":"Correspondence","workspace_name":"Smith","database":"LIB"}})";
const QByteArray kEditData = R"({"data":{"size":2048,"edit_date":"2023-05-01T10:00:00+0000"}})";

// The folder id rows pin down a walk through a list of paths, each a list of items. Each item of
// type "folder" replaces the one found before, so the last folder of the last path that has one
// wins. Elements that are no path or no object are skipped, but an object without a text id or
// without a type ends the whole walk and what was found so far stands. The type is compared with
// regard to letter case.
std::vector<Row> folderRows()
{
    using S = ApiReturnState;
    // In FolderIdItemWithoutTypeEndsTheWalk the first path gives LIB!77, the second holds an item
    // without "wstype", and LIB!79 in the third is never reached, so the result is "true|LIB!77".
    // An empty list is a Failure, whereas data that is no list is a Success without a folder. The
    // folder path takes the workspace name, or the library if that name is empty, and stays in
    // state None if the folder's name is missing.
    return {
        {"FolderIdSecondFolderOfOnePath", Query::FolderID,
         ok(R"({"data":[[{"id":"LIB!1","wstype":"workspace"},{"id":"LIB!77","wstype":"folder"},)"
            R"({"id":"LIB!78","wstype":"folder"},{"id":"LIB!4711.1","wstype":"document"}]]})"),
         S::Success, "true|LIB!78", "", "", ""},
        {"FolderIdFolderOfTheLastPath", Query::FolderID,
         ok(R"({"data":[[{"id":"LIB!1","wstype":"workspace"},{"id":"LIB!77","wstype":"folder"}],)"
            R"([{"id":"ARCHIVE!1","wstype":"workspace"},{"id":"ARCHIVE!5","wstype":"folder"}]]})"),
         S::Success, "true|ARCHIVE!5", "", "", ""},
        {"FolderIdLastPathWithoutFolderKeepsTheEarlierOne", Query::FolderID,
         ok(R"({"data":[[{"id":"LIB!77","wstype":"folder"}],[{"id":"LIB!1","wstype":"workspace"}]]})"), S::Success,
         "true|LIB!77", "", "", ""},
        {"FolderIdCapitalFolderIsNoFolder", Query::FolderID,
         ok(R"({"data":[[{"id":"LIB!1","wstype":"workspace"},{"id":"LIB!77","wstype":"Folder"}]]})"), S::Success,
         "false|", "", "", ""},
        {"FolderIdEmptyDataIsFailure", Query::FolderID, ok(R"({"data":[]})"), S::Failure, "false|", "", "", ""},
        {"FolderIdItemWithoutTextIdEndsTheWalk", Query::FolderID,
         ok(R"({"data":[[{"id":"LIB!77","wstype":"folder"},{"id":78,"wstype":"folder"},{"id":"LIB!79","wstype":"folder"}]]})"),
         S::Success, "true|LIB!77", "", "", ""},
        {"FolderIdItemWithoutTypeEndsTheWalk", Query::FolderID,
         ok(R"({"data":[[{"id":"LIB!77","wstype":"folder"}],[{"id":"LIB!78"}],[{"id":"LIB!79","wstype":"folder"}]]})"),
         S::Success, "true|LIB!77", "", "", ""},
        {"FolderIdSkipsWhatIsNoPathOrItem", Query::FolderID,
         ok(R"({"data":[{"id":"LIB!9","wstype":"folder"},[7,"LIB!8",{"id":"LIB!78","wstype":"folder"}]]})"), S::Success,
         "true|LIB!78", "", "", ""},
        {"FolderIdDataNotAList", Query::FolderID, ok(R"({"data":{}})"), S::Success, "false|", "", "", ""},
        {"FolderIdReadsBesideAMemberThatIsNoObject", Query::FolderID,
         ok(R"({"data":[[{"id":"LIB!78","wstype":"folder"}]],"total":1})"), S::Success, "true|LIB!78", "", "", ""},
        {"FolderIdErrorUnderError", Query::FolderID, ScriptedURLSession::Reply::json(500, kNestedServerError),
         S::Failure, std::nullopt, "", "E500", "Down"},
        {"FolderIdForbidden", Query::FolderID, ScriptedURLSession::Reply::json(403, R"({"message":"Not yours"})"),
         S::Failure, std::nullopt, "", "", "Not yours"},

        {"FolderPathOfTheWorkspace", Query::FolderPath, ok(kFolderData), S::Success, "true|//Smith/.../Correspondence",
         "", "", ""},
        {"FolderPathOfTheLibraryWithoutWorkspace", Query::FolderPath,
         ok(R"({"data":{"name":"Correspondence","workspace_name":"","database":"LIB"}})"), S::Success,
         "true|//LIB/.../Correspondence", "", "", ""},
        {"FolderPathBesideAMemberThatIsNoObject", Query::FolderPath,
         ok(R"({"data":{"name":"Correspondence","workspace_name":"Smith","database":"LIB"},"total":3})"), S::None,
         std::nullopt, "", "", ""},
        {"FolderPathWithoutName", Query::FolderPath, ok(R"({"data":{"workspace_name":"Smith","database":"LIB"}})"),
         S::None, std::nullopt, "", "", ""},
        {"FolderPathForbiddenLeavesMessageEmpty", Query::FolderPath,
         ScriptedURLSession::Reply::json(403, R"({"message":"Not yours"})"), S::Failure, std::nullopt, "", "",
         "Not yours"},
    };
}

// Profile and attachments must come back member for member as sent. For the edit date the size has
// to be a JSON number that is whole and not negative, and it is stored before the date is looked
// at. A bad date therefore leaves the state at None but keeps the size, while a bad size leaves
// both values untouched.
std::vector<Row> profileRows()
{
    using S = ApiReturnState;
    // The nested "custom1" object would show a profile that was flattened or stripped on its way
    // through.
    const QJsonObject memo{{"name", "Memo"}, {"size", 2048}, {"custom1", QJsonObject{{"id", "A"}}}};
    const QJsonObject email{{"name", "Re: Budget"},
                            {"attachments", QJsonArray{QJsonObject{{"id", "1"}, {"name", "scan.pdf"}}}}};
    // The size 9007199254740993 is 2^53 + 1, which a double cannot hold; read as one it would end
    // in 992. The row fails if the size passes through floating point anywhere.
    return {
        {"ProfileAsItCame", Query::Profile, ok(withData(memo)), S::Success, compact(memo), "", "", ""},
        {"ProfileBesideAMemberThatIsNoObject", Query::Profile, ok(withDataAndTotal(memo)), S::None, std::nullopt, "",
         "", ""},
        {"ProfileWithoutData", Query::Profile, ok(R"({"meta":{}})"), S::None, std::nullopt, "", "", ""},
        {"AttachmentsAsTheyCame", Query::Attachments, ok(withData(email)), S::Success, compact(email), "", "", ""},
        {"AttachmentsDataNotAnObject", Query::Attachments, ok(R"({"data":[]})"), S::None, std::nullopt, "", "", ""},

        {"EditDateAndSize", Query::EditDate, ok(kEditData), S::Success, "2048|2023-05-01T10:00:00Z", "", "", ""},
        {"EditDateSizeBeyondDoublePrecision", Query::EditDate,
         ok(R"({"data":{"size":9007199254740993,"edit_date":"2023-05-01T12:00:00+0200"}})"), S::Success,
         "9007199254740993|2023-05-01T10:00:00Z", "", "", ""},
        {"EditDateSizeAsText", Query::EditDate, ok(R"({"data":{"size":"2048","edit_date":"2023-05-01T10:00:00+0000"}})"),
         S::None, std::nullopt, "", "", ""},
        {"EditDateSizeAsFraction", Query::EditDate,
         ok(R"({"data":{"size":20.5,"edit_date":"2023-05-01T10:00:00+0000"}})"), S::None, std::nullopt, "", "", ""},
        {"EditDateNegativeSize", Query::EditDate, ok(R"({"data":{"size":-1,"edit_date":"2023-05-01T10:00:00+0000"}})"),
         S::None, std::nullopt, "", "", ""},
        {"EditDateUnreadableDateKeepsTheSize", Query::EditDate,
         ok(R"({"data":{"size":2048,"edit_date":"2 May 2023"}})"), S::None, "2048|now", "", "", ""},
        {"EditDateMissingDateKeepsTheSize", Query::EditDate, ok(R"({"data":{"size":2048}})"), S::None, "2048|now", "",
         "", ""},
        {"EditDateBesideAMemberThatIsNoObject", Query::EditDate,
         ok(R"({"data":{"size":2048,"edit_date":"2023-05-01T10:00:00+0000"},"total":3})"), S::None, std::nullopt, "",
         "", ""},
        {"EditDateErrorUnderError", Query::EditDate, ScriptedURLSession::Reply::json(500, kNestedServerError),
         S::Failure, std::nullopt, "", "E500", "Down"},
    };
}

// The check-out rows separate members that must be present with the right type from those that may
// be missing. Without an author, or with "is_checked_out" as text, nothing is read and the state
// stays None. The holder's name and description are optional.
std::vector<Row> stateRows()
{
    using S = ApiReturnState;
    // Names a holder although "is_in_use" is false. The holder fields must stay empty, yet the two
    // members still appear in the profile.
    const QJsonObject free = checkedOutData({{"in_use_by", "RROE"}, {"in_use_by_description", "Richard Roe"}});
    const QJsonObject inUse = checkedOutData(
        {{"is_checked_out", true}, {"is_in_use", true}, {"in_use_by", "RROE"}, {"in_use_by_description", "Richard Roe"}});
    // Checked out and in use are independent flags: this record is in use while "is_checked_out"
    // stays false.
    const QJsonObject undescribed = checkedOutData({{"is_in_use", true}, {"in_use_by", "RROE"}});
    // A holder that is not text is dropped without failing the query, so the document is in use by
    // an empty name.
    const QJsonObject unnamed = checkedOutData({{"is_in_use", true}, {"in_use_by", 7}});
    // An access text that matches no case gives "unknown" and still Success. The security query
    // answers the same text with None.
    const QJsonObject owner = checkedOutData({{"access", "owner"}});
    // A 404 means a missing document to the check-out query whatever its body says, so even the
    // E404 code in a readable body is dropped. A 403 in HTML gets no such treatment and ends as a
    // parse error in state Error.
    return {
        {"LatestVersion", Query::LatestVersion, ok(R"({"data":{"id":"LIB!1234.3"}})"), S::Success, "LIB!1234.3", "",
         "", ""},
        {"LatestVersionIdNotText", Query::LatestVersion, ok(R"({"data":{"id":1234}})"), S::None, std::nullopt, "", "",
         ""},
        {"LatestVersionBesideAMemberThatIsNoObject", Query::LatestVersion,
         ok(R"({"data":{"id":"LIB!1234.3"},"links":[]})"), S::None, std::nullopt, "", "", ""},
        {"LatestVersionReadsTheBodyOfANotFound", Query::LatestVersion, html(404), S::Error, std::nullopt, "",
         kParseError, kParseError},

        {"CheckedOutFreeIgnoresTheHolder", Query::CheckedOut, ok(withData(free)), S::Success,
         checkedOutValue(free, "false|Report|false|||docx|JDOE|JDOE|read_write"), "", "", ""},
        {"CheckedOutInUse", Query::CheckedOut, ok(withData(inUse)), S::Success,
         checkedOutValue(inUse, "true|Report|true|RROE|Richard Roe|docx|JDOE|JDOE|read_write"), "", "", ""},
        {"CheckedOutInUseWithoutDescription", Query::CheckedOut, ok(withData(undescribed)), S::Success,
         checkedOutValue(undescribed, "false|Report|true|RROE||docx|JDOE|JDOE|read_write"), "", "", ""},
        {"CheckedOutInUseByNoText", Query::CheckedOut, ok(withData(unnamed)), S::Success,
         checkedOutValue(unnamed, "false|Report|true|||docx|JDOE|JDOE|read_write"), "", "", ""},
        {"CheckedOutUnknownAccessText", Query::CheckedOut, ok(withData(owner)), S::Success,
         checkedOutValue(owner, "false|Report|false|||docx|JDOE|JDOE|unknown"), "", "", ""},
        {"CheckedOutMemberMissing", Query::CheckedOut, ok(withData(checkedOutData({{"author", QJsonValue()}}))),
         S::None, std::nullopt, "", "", ""},
        {"CheckedOutMemberOfAnotherType", Query::CheckedOut,
         ok(withData(checkedOutData({{"is_checked_out", "false"}}))), S::None, std::nullopt, "", "", ""},
        {"CheckedOutBesideAMemberThatIsNoObject", Query::CheckedOut, ok(withDataAndTotal(free)), S::None,
         std::nullopt, "", "", ""},
        {"CheckedOutNotFoundInHtml", Query::CheckedOut, html(404), S::Failure, std::nullopt, "", "",
         Constants::DocumentNotFoundError()},
        {"CheckedOutNotFoundWithErrorBody", Query::CheckedOut,
         ScriptedURLSession::Reply::json(404, R"({"error":{"code":"E404","message":"Gone"}})"), S::Failure,
         std::nullopt, "", "", Constants::DocumentNotFoundError()},
        {"CheckedOutForbiddenInHtml", Query::CheckedOut, html(403), S::Error, std::nullopt, "", kParseError,
         kParseError},
    };
}

// Libraries are collected from the elements that are objects with a text id, so {"id":7} and the
// bare "ARCHIVE" are passed over. A list that gives no library leaves the state at None. The
// access level must match a case letter for letter, and "unknown" counts as one, so it succeeds
// where "owner" does not.
std::vector<Row> accessRows()
{
    using S = ApiReturnState;
    // The rows for new version and unlock set the other query's flag to the opposite value, so
    // reading the wrong key would turn the result round. A refusal and an unreadable reply both
    // give "false"; only the state, Success or None, tells them apart. A 401 counts as
    // UnAuthorized when its body can be read.
    return {
        {"DatabasesSkipElementsWithoutTextId", Query::Databases,
         ok(R"({"data":[{"id":"LIB"},{"name":"Old"},{"id":7},"ARCHIVE",{"id":"ARCHIVE"}]})"), S::Success, "LIB,ARCHIVE",
         "", "", ""},
        {"DatabasesEmptyList", Query::Databases, ok(R"({"data":[]})"), S::None, std::nullopt, "", "", ""},
        {"DatabasesReadBesideAMemberThatIsNoObject", Query::Databases, ok(R"({"data":[{"id":"LIB"}],"total":1})"),
         S::Success, "LIB", "", "", ""},
        {"DatabasesDataNotAList", Query::Databases, ok(R"({"data":{"id":"LIB"}})"), S::None, std::nullopt, "", "", ""},

        {"SecurityReadWriteKeepsPrivate", Query::Security,
         ok(R"({"data":{"access_level":"read_write","default_security":"public"}})"), S::Success,
         "true|read_write|private", "", "", ""},
        {"SecurityNoAccess", Query::Security, ok(R"({"data":{"access_level":"no_access"}})"), S::Success,
         "true|no_access|private", "", "", ""},
        {"SecurityUnknownNamesACase", Query::Security, ok(R"({"data":{"access_level":"unknown"}})"), S::Success,
         "true|unknown|private", "", "", ""},
        {"SecurityTextOfNoCase", Query::Security, ok(R"({"data":{"access_level":"owner"}})"), S::None, std::nullopt,
         "", "", ""},
        {"SecurityTextInOtherLetterCase", Query::Security, ok(R"({"data":{"access_level":"Read_Write"}})"), S::None,
         std::nullopt, "", "", ""},
        {"SecurityBesideAMemberThatIsNoObject", Query::Security, ok(R"({"data":{"access_level":"read"},"total":1})"),
         S::None, std::nullopt, "", "", ""},

        {"NewVersionAllowed", Query::NewVersion, ok(R"({"data":{"create_new_version":true,"unlock":false}})"),
         S::Success, "true", "", "", ""},
        {"NewVersionRefused", Query::NewVersion, ok(R"({"data":{"create_new_version":false,"unlock":true}})"),
         S::Success, "false", "", "", ""},
        {"NewVersionKeyMissing", Query::NewVersion, ok(R"({"data":{"unlock":true}})"), S::None, std::nullopt, "", "",
         ""},
        {"NewVersionKeyNotBoolean", Query::NewVersion, ok(R"({"data":{"create_new_version":"true"}})"), S::None,
         std::nullopt, "", "", ""},
        {"NewVersionUnauthorizedWithErrorBody", Query::NewVersion, ScriptedURLSession::Reply::json(401, kFullError),
         S::UnAuthorized, std::nullopt, "", "E401", "Token expired - Sign in again"},
        {"UnlockAllowed", Query::Unlock, ok(R"({"data":{"create_new_version":false,"unlock":true}})"), S::Success,
         "true", "", "", ""},
        {"UnlockBesideAMemberThatIsNoObject", Query::Unlock, ok(R"({"data":{"unlock":true},"total":1})"), S::None,
         std::nullopt, "", "", ""},
        {"AddContentAllowed", Query::AddContent, ok(R"({"data":{"add_content":true}})"), S::Success, "true", "", "",
         ""},
        {"AddContentForbiddenLeavesMessageEmpty", Query::AddContent,
         ScriptedURLSession::Reply::json(403, R"({"message":"Read only"})"), S::Failure, std::nullopt, "", "",
         "Read only"},
        {"AddContentUnauthorizedLeavesMessageEmpty", Query::AddContent,
         ScriptedURLSession::Reply::json(401, kFullError), S::UnAuthorized, std::nullopt, "", "E401",
         "Token expired - Sign in again"},
    };
}

// A 500 whose top-level "message" is the only text: the queries of a
// document's folder and edit date name the document instead of the code, the
// folder queries repeat the text as their message.
Row serverErrorRow(Query query)
{
    // Starts from the plain outcome, with code and text both reported and no message. The branches
    // below change only what differs for some queries.
    Row row{nameOf(query) + "ServerErrorWithTopLevelMessage", query,
            ScriptedURLSession::Reply::json(500, kTopLevelServerError), ApiReturnState::Failure, std::nullopt, "",
            "E500", "Disk full"};
    // From LIB!1234.2 come the number, the version and the library, with nothing after the last
    // separator. The code is cleared but the description keeps "Disk full". An error nested under
    // "error" is reported without this message and with its code, as the ErrorUnderError rows
    // show.
    if (query == Query::FolderID || query == Query::EditDate) {
        row.message = "#1234.v2 | LIB | ";
        row.errorCode = "";
    } else if (query == Query::FolderPath || query == Query::AddContent) {
        row.message = "Disk full";
    }
    return row;
}

// Failures that come before any query reads its own data, so the value is always the initial one.
// Three rows for each of the twelve queries make 36.
std::vector<Row> everyQueryRows()
{
    std::vector<Row> rows;
    for (const Query query : kQueries) {
        rows.push_back({nameOf(query) + "TransportError", query, ScriptedURLSession::Reply::transportError(),
                        ApiReturnState::Error, std::nullopt, "", "", "Could not connect to the server."});
        // The empty body cannot be parsed, and that outweighs the status: the state is Error, not
        // the UnAuthorized that a 401 with a readable body gives.
        rows.push_back({nameOf(query) + "UnauthorizedWithEmptyBody", query, ScriptedURLSession::Reply::json(401, ""),
                        ApiReturnState::Error, std::nullopt, "", kParseError, kParseError});
        rows.push_back(serverErrorRow(query));
    }
    return rows;
}

// Joins the tables into one suite, which is why a name may not occur twice even in different
// tables.
std::vector<Row> allRows()
{
    std::vector<Row> rows;
    for (std::vector<Row> part : {folderRows(), profileRows(), stateRows(), accessRows(), everyQueryRows()})
        rows.insert(rows.end(), part.begin(), part.end());
    return rows;
}

// Runs the body through Qt's own parser and writes its error number as decimal text. The rows thus
// need not fix a number that belongs to Qt's enum.
QString parseErrorCodeOf(const QByteArray& body)
{
    QJsonParseError error;
    QJsonDocument::fromJson(body, &error);
    return QString::number(int(error.error));
}

// Joins the scripted session and client of the base class with one Row per test.
class RestV2QueryReplies : public ScriptedClientTest, public testing::WithParamInterface<Row> {};

TEST_P(RestV2QueryReplies, GiveTheStateAndTextsOfTheirQuery)
{
    const Row& row = GetParam();
    // The client is made before the row's reply is queued, so that the reply answers the query and
    // not the discovery.
    const auto client = makeClient();
    session.enqueue(row.reply);

    // The time limit turns a query that never completes into a failure instead of a hanging run.
    const Seen result = completesWithin(30s, [&] { return run(row.query, *client); });

    EXPECT_EQ(result.state, row.state);
    EXPECT_EQ(result.value, row.value.value_or(initialValue(row.query)));
    EXPECT_EQ(result.message, row.message);
    // The code alone selects this branch. The parser's wording belongs to Qt, so the description
    // need only be there.
    if (row.errorCode == kParseError) {
        // A reply without a body is parsed as an empty one.
        EXPECT_EQ(result.errorCode, parseErrorCodeOf(row.reply.body.value_or(QByteArray())));
        EXPECT_FALSE(result.errorDescription.isEmpty());
    } else {
        EXPECT_EQ(result.errorCode, row.errorCode);
        EXPECT_EQ(result.errorDescription, row.errorDescription);
    }
    // One request after discovery, and the session left as it was whatever the reply.
    EXPECT_EQ(session.requests().size(), 2u);
    EXPECT_EQ(Global::SAMLToken(), "scripted-token");
    EXPECT_EQ(Global::UserID(), "JDOE");
}

// The lambda replaces googletest's running numbers with the row's name, so a failure can be found
// in the tables by its text.
INSTANTIATE_TEST_SUITE_P(Rows, RestV2QueryReplies, testing::ValuesIn(allRows()),
                         [](const auto& info) { return info.param.name; });

// Kept apart from the fixture above because a plain TEST_F cannot belong to a parameterised suite.
class RestV2QueryPrecondition : public ScriptedClientTest {};

TEST_F(RestV2QueryPrecondition, LibrariesNeedALibraryThoughTheirPathNamesNone)
{
    // The discovery reply is authenticated and names a user and a customer; only its list of
    // libraries is empty.
    const auto client = makeClient(ScriptedURLSession::Reply::json(
        200, R"({"data":{"auth_status":"authenticated","user":{"customer_id":42,"id":"JDOE"},"vell":{"libraries":[]}}})"));

    const DatabaseListResult result = completesWithin(30s, [&] { return client->getDatabases(); });

    EXPECT_EQ(result.state, ApiReturnState::Error);
    EXPECT_EQ(result.errorCode, "");
    EXPECT_EQ(result.errorDescription, "Your session token has expired or is no longer active.");
    // Just the discovery went out: the query gives up before sending, although the address it
    // would use contains no library.
    EXPECT_EQ(session.requests().size(), 1u);
}

}  // namespace
