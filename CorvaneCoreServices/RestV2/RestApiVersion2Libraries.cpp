// The libraries of the user's customer, and the user's access to a document.
#include "RestV2/RestApiVersion2.h"

#include "Rest/AccessLevelName.h"
#include "Rest/RestReplyShape.h"

namespace {

constexpr const char* kTag = "REST:V2";

// Collects the library IDs in the order of the reply, without removing duplicates.
void readLibraries(DatabaseListResult& result, const QJsonValue& json, const HTTPURLResponse&)
{
    const std::optional<QJsonArray> libraries = RestReplyShape::dataArray(json);
    if (!libraries)
        return;
    for (const QJsonValue& library : *libraries) {
        // An entry that is no object converts to an empty one, so it has no ID and is skipped like
        // an object without one; the rest of the list still counts.
        const std::optional<QString> id = RestReplyShape::text(library.toObject(), "id");
        if (!id)
            continue;
        result.databases.append(*id);
        // Set only once an ID has been read, so a list that yields none leaves the state as it
        // was.
        result.state = ApiReturnState::Success;
    }
}

// Each step needs the one before: data object, then its text, then a known level. If any is
// missing, the result keeps its earlier state and no level is written.
void readAccessLevel(ACLAndDefaultSecurityResult& result, const QJsonValue& json, const HTTPURLResponse&)
{
    const std::optional<QJsonObject> data = RestReplyShape::dataObject(json);
    const std::optional<QString> text = data ? RestReplyShape::text(*data, "access_level") : std::nullopt;
    // A text that matches no Access_Level value gives no level, so an unknown name isn't reported
    // as some default access.
    const std::optional<Access_Level> level = text ? fromRawValue<Access_Level>(*text) : std::nullopt;
    if (!level)
        return;
    result.state = ApiReturnState::Success;
    result.status = true;
    result.accessLevel = *level;
    CORVANE_LOG(QStringLiteral("REST:V2: Access Level :- ") + accessLevelName(*level), LogLevel::Debug, kTag);
}

}  // namespace

// Validates, then lists the libraries below the customer. The caller gets IDs, not display names.
DatabaseListResult RestApiVersion2::getDatabases()
{
    CORVANE_LOG(QStringLiteral("Begin GetDatabases"), LogLevel::Info, kTag);
    // Checked though the path names no library: without discovery there is no customer either.
    if (!validateParams())
        return failedPrecondition<DatabaseListResult>();
    const std::optional<QUrl> url = customerScopedUrl({QStringLiteral("libraries")});
    if (!url)
        return invalidUrl<DatabaseListResult>();

    // Only the result part of the outcome is kept, so a refusal gets no further wording here. The
    // logging options put both the response and a transport error at Debug level.
    const DatabaseListResult result =
        exchange<DatabaseListResult>(
            frameRequest(*url, "GET", TokenForm::Header), {},
            readLibraries,
            {200}, ReplyLogging{kTag, LogLevel::Debug, LogLevel::Debug})
            .result;
    CORVANE_LOG(QStringLiteral("End GetDatabases"), LogLevel::Info, kTag);
    return result;
}

// Reads the user's access from the document's security resource. For library L and document D the
// path ends in libraries/L/documents/D/security.
ACLAndDefaultSecurityResult RestApiVersion2::getACLAndDefaultSecurity(const QString& _documentID)
{
    CORVANE_LOG(QStringLiteral("REST:V2: Begin GetACLAndDefaultSecurity"), LogLevel::Info, kTag);
    if (!validateParams())
        return failedPrecondition<ACLAndDefaultSecurityResult>();
    const std::optional<QUrl> url = libraryScopedUrl(
        helper->getLibraryId(_documentID), {QStringLiteral("documents"), _documentID, QStringLiteral("security")});
    if (!url)
        return invalidUrl<ACLAndDefaultSecurityResult>();

    // runFrame hands back the result directly, with no outcome to examine afterwards; a 200 reply
    // without a usable level is left to readAccessLevel.
    const ACLAndDefaultSecurityResult result = runFrame<ACLAndDefaultSecurityResult>(
        frameRequest(*url, "GET", TokenForm::Header), {}, readAccessLevel);
    CORVANE_LOG(QStringLiteral("End GetACLAndDefaultSecurity"), LogLevel::Info, kTag);
    return result;
}
