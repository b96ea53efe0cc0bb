// What the server knows of one document or folder before the suite acts on it:
// its latest version, its check-out state, the user's access and permissions.
#include "RestV1/RestApiVersion1.h"

#include "Rest/AccessLevelName.h"
#include "Rest/RestCheckOutState.h"
#include "Rest/RestReplyShape.h"

namespace {

constexpr const char* kTag = "REST:V1";

using RestReplyShape::boolean;
using RestReplyShape::text;

QString flagText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Tells the shared check-out reader what is particular to this client: its tag, the member name
// and the log lines. The values are positional, so their order must follow the fields of Reading.
const RestCheckOutState::Reading kCheckOutReading{kTag,
                                                  "in_use",
                                                  QStringLiteral("start assigning values from json"),
                                                  QStringLiteral("End assigning values from json"),
                                                  QStringLiteral("begin is_in_use true true"),
                                                  QStringLiteral("End is_in_use true true"),
                                                  {}};

// A Bool of "data" in the reply shape of the queries.
std::optional<bool> dataFlag(const QJsonValue& json, const char* name)
{
    // An empty optional is not the same as false. Callers take empty as no answer and leave the
    // result alone, while false is a valid answer that they store.
    const std::optional<QJsonObject> data = RestReplyShape::dataObject(json);
    return data ? boolean(*data, name) : std::nullopt;
}

// The access level a reply text names, letter case included.
std::optional<Access_Level> accessLevelOf(const QJsonObject& object, const char* name)
{
    // Empty in two cases: the member gives no text, or its text matches no raw value of
    // Access_Level. The caller handles both alike.
    const std::optional<QString> raw = text(object, name);
    return raw ? fromRawValue<Access_Level>(*raw) : std::nullopt;
}

}  // namespace

using RestReply::stateOf;

// The braces fill DocumentQuery by position: begin line, end line, path segments, refusal. Members
// left out, among them the reply lines, keep their defaults. The segments here stand for
// documents, the ID, versions and latest, in that order.
LatestVersionResult RestApiVersion1::getLatestVersion(const QString& _documentID)
{
    LatestVersionResult result;
    queryDocument(stateOf(result),
                  {QStringLiteral("Begin getLatestVersion"), QStringLiteral("End getLatestVersion"),
                   {QStringLiteral("documents"), _documentID, QStringLiteral("versions"), QStringLiteral("latest")},
                   Refusal{}},
                  [&](const QJsonValue& json) {
                      const std::optional<QJsonObject> data = RestReplyShape::dataObject(json);
                      const std::optional<QString> id = data ? text(*data, "id") : std::nullopt;
                      // Returning here leaves the state unset by this reader, so a reply with the
                      // success status but no ID is not reported as Success.
                      if (!id)
                          return;
                      result.latestVersion = *id;
                      result.state = ApiReturnState::Success;
                  });
    return result;
}

// Differs from the other queries in how it treats refusals: a 404 becomes the fixed
// document-not-found error, and other failures apart from a 401 are put into words by the helper.
CheckedOutResult RestApiVersion1::isDocumentCheckedOut(const QString& _documentID)
{
    CheckedOutResult result;
    Refusal refusal;
    // The function writes into result.message later, while the query runs. That works because
    // result is declared first and lives until queryDocument has returned.
    refusal.describeFailure = describeDocumentFailure(_documentID, result.message);
    // On a 404 refuse returns before it calls describeFailure, so result.message is not written on
    // that path.
    refusal.notFoundIsDocumentNotFound = true;
    queryDocument(stateOf(result),
                  {QStringLiteral("Begin IsDocumentCheckedOut"), QStringLiteral("End IsDocumentCheckedOut"),
                   {QStringLiteral("documents"), _documentID}, refusal},
                  [&](const QJsonValue& json) { RestCheckOutState::read(result, json, kCheckOutReading); });
    return result;
}

ACLAndDefaultSecurityResult RestApiVersion1::getACLAndDefaultSecurity(const QString& _documentID)
{
    ACLAndDefaultSecurityResult result;
    queryDocument(stateOf(result),
                  {QStringLiteral("Begin GetACLAndDefaultSecurity"), QStringLiteral("End GetACLAndDefaultSecurity"),
                   {QStringLiteral("documents"), _documentID, QStringLiteral("security")}, Refusal{}},
                  [&](const QJsonValue& json) {
                      const std::optional<QJsonObject> data = RestReplyShape::dataObject(json);
                      const std::optional<Access_Level> level = data ? accessLevelOf(*data, "access_level") : std::nullopt;
                      // An unknown level name is treated like a missing one: neither accessLevel
                      // nor status is written, so no level is made up for the caller.
                      if (!level)
                          return;
                      result.accessLevel = *level;
                      // Both status and state are set, and only once the level is known, so that
                      // the two agree.
                      result.status = true;
                      result.state = ApiReturnState::Success;
                      CORVANE_LOG(QStringLiteral("Access Level :- ") + accessLevelName(*level), LogLevel::Debug, kTag);
                  });
    return result;
}

// Success says that the server answered, not that the operation is permitted; callers must check
// allowed as well. A data object with create_new_version false gives state Success and allowed
// false.
AllowedResult RestApiVersion1::isNewVersionAllowed(const QString& _documentID)
{
    AllowedResult result;
    queryDocument(stateOf(result),
                  {QStringLiteral("Begin IsNewVesionAllowed"), QStringLiteral("End IsNewVesionAllowed"),
                   {QStringLiteral("documents"), _documentID, QStringLiteral("operations")}, Refusal{}},
                  [&](const QJsonValue& json) {
                      const std::optional<bool> allowed = dataFlag(json, "create_new_version");
                      if (!allowed)
                          return;
                      result.allowed = *allowed;
                      result.state = ApiReturnState::Success;
                      CORVANE_LOG(QStringLiteral("create_new_version :- ") + flagText(*allowed), LogLevel::Debug, kTag);
                  });
    return result;
}

// Reads the same operations resource as isNewVersionAllowed and differs in the flag it takes,
// unlock. A missing flag leaves both allowed and state unwritten by the reader.
AllowedResult RestApiVersion1::isUnLockAllowed(const QString& _documentID)
{
    AllowedResult result;
    queryDocument(stateOf(result),
                  {QStringLiteral("Begin IsUnLockAllowed"), QStringLiteral("End IsUnLockAllowed"),
                   {QStringLiteral("documents"), _documentID, QStringLiteral("operations")}, Refusal{}},
                  [&](const QJsonValue& json) {
                      const std::optional<bool> allowed = dataFlag(json, "unlock");
                      if (!allowed)
                          return;
                      result.allowed = *allowed;
                      result.state = ApiReturnState::Success;
                      CORVANE_LOG(QStringLiteral("Unlock :- ") + flagText(*allowed), LogLevel::Debug, kTag);
                  });
    return result;
}

// Asks about a folder rather than a document, and is the one query here that fills a message from
// errorDescription after the exchange.
AllowedWithMessageResult RestApiVersion1::addContentOperationAllowed(const QString& _folderID)
{
    AllowedWithMessageResult result;
    ReplyFirst lines;
    // Makes readReplyFirst log the text of a transport error once more at Debug, after
    // takeDelivery has dealt with it. The result is not affected.
    lines.repeatTransportError = true;
    queryDocument(stateOf(result),
                  {QStringLiteral("Begin AddContentOperationAllowed"), QStringLiteral("End AddContentOperationAllowed"),
                   {QStringLiteral("folders"), _folderID, QStringLiteral("operations")}, Refusal{}, lines},
                  [&](const QJsonValue& json) {
                      const std::optional<bool> allowed = dataFlag(json, "add_content");
                      if (!allowed)
                          return;
                      // A permission of false still ends in Success, so the copy below is skipped
                      // and no message accompanies it.
                      result.allowed = *allowed;
                      result.state = ApiReturnState::Success;
                  });
    // The refusal's own text is also the message shown to the user; a 401 has none.
    if (result.state == ApiReturnState::Failure)
        result.message = result.errorDescription;
    return result;
}
