// The folder of a document and the folder's path, a document's profile, its
// size and edit date, and the data of a filed e-mail.
#include "RestV1/RestApiVersion1.h"

#include "Rest/RestReplyShape.h"

#include <QJsonArray>

#include <cmath>

namespace {

constexpr const char* kTag = "REST:V1";

using RestReplyShape::text;

// A size that fits an unsigned 64-bit integer; none for a negative, fractional or non-numeric one.
std::optional<std::uint64_t> sizeOf(const QJsonObject& data)
{
    const QJsonValue value = data.value(QStringLiteral("size"));
    const double size = value.toDouble();
    // This is 2 to the power of 64, one more than the largest unsigned 64-bit value. That largest
    // value has no exact double, so the bound is the next power of two, tested with >=. Converting
    // a double at or beyond it would be undefined behaviour.
    constexpr double kPastLargest = 18446744073709551616.0;
    // A size of 1536.5 is truncated to 1536, differs from itself and is rejected; 1536 passes.
    if (!value.isDouble() || size < 0 || std::trunc(size) != size || size >= kPastLargest)
        return std::nullopt;
    return std::uint64_t(size);
}

// The platform's text of an instant: "2024-05-01 12:00:00 +0000".
QString instantText(const QDateTime& instant)
{
    // The conversion to UTC must come first, because the offset is appended as fixed text: 14:00
    // at two hours ahead of UTC becomes "12:00:00 +0000".
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

// The reader of a reply whose whole "data" object is the answer.
std::function<void(const QJsonValue& json)> wholeData(QJsonObject& target, ApiReturnState& state)
{
    // The returned reader holds references to target and state, so both must outlive it. The
    // callers pass members of a local result and use the reader only within their queryDocument
    // call. A reply without a "data" object leaves both unchanged.
    return [&target, &state](const QJsonValue& json) {
        const std::optional<QJsonObject> data = RestReplyShape::dataObject(json);
        if (!data)
            return;
        target = *data;
        state = ApiReturnState::Success;
    };
}

}  // namespace

using RestReply::stateOf;

// Asks for the document's path and leaves it to readFolderID to pick the folder from it. The
// refusal's description is set up with result.message, so a failure can be explained there.
FolderIDResult RestApiVersion1::getFolderID(const QString& _documentID)
{
    FolderIDResult result;
    Refusal refusal;
    refusal.unauthorizedLineFirst = false;
    refusal.describeFailure = describeDocumentFailure(_documentID, result.message);
    queryDocument(stateOf(result),
                  {.beginLine = QStringLiteral("Begin GetFolderID"),
                   .endLine = QStringLiteral("End GetFolderID"),
                   .segments = {QStringLiteral("documents"), _documentID, QStringLiteral("path")},
                   .refusal = refusal,
                   .form = TokenForm::Cookie,
                   .progressLine = QStringLiteral("Get folderID of the document %1 from server...").arg(_documentID)},
                  [&](const QJsonValue& json) { readFolderID(result, json); });
    return result;
}

// The last folder of the path wins; entries of other shapes are skipped, one
// without its texts ends the walk.
void RestApiVersion1::readFolderID(FolderIDResult& result, const QJsonValue& json) const
{
    // The expected shape is an array of paths, each an array of entries with "id" and "wstype". If
    // "data" is missing or not an array, the state stays as the exchange left it.
    const QJsonValue data = json.toObject().value(QStringLiteral("data"));
    if (!data.isArray())
        return;
    // An empty array is a valid answer without any folder, so it is reported as Failure, unlike a
    // reply of the wrong shape.
    if (data.toArray().isEmpty()) {
        result.state = ApiReturnState::Failure;
        return;
    }
    for (const QJsonValue& step : data.toArray()) {
        for (const QJsonValue& entry : step.toArray()) {
            if (!entry.isObject())
                continue;
            const std::optional<QString> id = text(entry.toObject(), "id");
            const std::optional<QString> type = text(entry.toObject(), "wstype");
            // Leaves the whole walk, not just this path; a folder found before this entry remains
            // the answer.
            if (!id || !type)
                return;
            if (*type != QStringLiteral("folder"))
                continue;
            // Overwritten at each folder, so the deepest one stays when a path runs from the top
            // down: entries F1 (folder), F2 (folder) and D9 (document) give F2. If no entry is a
            // folder, neither state nor status is set.
            result.folderID = *id;
            result.state = ApiReturnState::Success;
            result.status = true;
        }
    }
}

// Builds a shortened display path from a single folder record; the levels between the workspace
// and the folder are not looked up.
FolderPathResult RestApiVersion1::getFolderPath(const QString& _folderID)
{
    FolderPathResult result;
    ReplyFirst lines;
    lines.repeatTransportError = true;
    queryDocument(stateOf(result),
                  {.beginLine = QStringLiteral("Begin getFolderPath"),
                   .endLine = QStringLiteral("End getFolderPath"),
                   .segments = {QStringLiteral("folders"), _folderID},
                   .refusal = {},
                   .lines = lines},
                  [&](const QJsonValue& json) {
                      const std::optional<QJsonObject> data = RestReplyShape::dataObject(json);
                      if (!data)
                          return;
                      const std::optional<QString> name = text(*data, "name");
                      const std::optional<QString> workspace = text(*data, "workspace_name");
                      const std::optional<QString> database = text(*data, "database");
                      // All three texts must be present, even though the database is used only
                      // when the workspace name is empty.
                      if (!name || !workspace || !database)
                          return;
                      // Workspace "Legal" and folder "Drafts" give "//Legal/.../Drafts". With an
                      // empty workspace and database "DB1" it is "//DB1/.../Drafts". The dots are
                      // literal.
                      result.folderPath = QStringLiteral("//") + (workspace->isEmpty() ? *database : *workspace) +
                                          QStringLiteral("/.../") + *name;
                      result.state = ApiReturnState::Success;
                      result.status = true;
                  });
    // Has to wait until queryDocument has returned, since the description is written during the
    // exchange. Only Failure copies it; an Error leaves message alone.
    if (result.state == ApiReturnState::Failure)
        result.message = result.errorDescription;
    return result;
}

// Shared by getDocumentProfile and getDocumentEditDateAndSize, which read the same record. Both
// therefore log the same begin and end lines, and only their refusal handling and reader differ.
RestApiVersion1::DocumentQuery RestApiVersion1::profileQuery(const QString& documentID, const Refusal& refusal) const
{
    return {.beginLine = QStringLiteral("Begin GetDocumentProfile"),
            .endLine = QStringLiteral("End GetDocumentProfile"),
            .segments = {QStringLiteral("documents"), documentID},
            .refusal = refusal,
            .form = TokenForm::Cookie,
            .progressLine = QStringLiteral("Getting document profile from server - %1...").arg(SERVER_NAME)};
}

DocumentProfileResult RestApiVersion1::getDocumentProfile(const QString& _documentID)
{
    DocumentProfileResult result;
    Refusal refusal;
    refusal.unauthorizedLineFirst = false;
    queryDocument(stateOf(result), profileQuery(_documentID, refusal), wholeData(result.docProfile, result.state));
    return result;
}

// attachmentList receives the complete "data" object of the e-mail record; no list of attachments
// is picked out of it here.
AttachmentListResult RestApiVersion1::getEmailAttachments(const QString& _documentID)
{
    AttachmentListResult result;
    Refusal refusal;
    refusal.unauthorizedLineFirst = false;
    queryDocument(stateOf(result),
                  {.beginLine = QStringLiteral("Begin getEmailAttachments"),
                   .endLine = QStringLiteral("End getEmailAttachments"),
                   .segments = {QStringLiteral("email"), _documentID},
                   .refusal = refusal,
                   .form = TokenForm::Cookie,
                   .progressLine = QStringLiteral("Getting email profile from server - %1...").arg(SERVER_NAME)},
                  wholeData(result.attachmentList, result.state));
    return result;
}

EditDateAndSizeResult RestApiVersion1::getDocumentEditDateAndSize(const QString& _documentID)
{
    EditDateAndSizeResult result;
    // A starting value, so that the caller gets a valid date even when the request fails or the
    // reply's date cannot be read. The state, not the date, tells whether it came from the server.
    result.editDate = QDateTime::currentDateTime();
    Refusal refusal;
    refusal.unauthorizedLineFirst = false;
    refusal.describeFailure = describeDocumentFailure(_documentID, result.message);
    queryDocument(stateOf(result), profileQuery(_documentID, refusal), [&](const QJsonValue& json) {
        const std::optional<QJsonObject> data = RestReplyShape::dataObject(json);
        // Data is tested before sizeOf dereferences it. Because a missing object also yields no
        // size, the check below covers both cases, and the later use of data relies on it.
        const std::optional<std::uint64_t> size = data ? sizeOf(*data) : std::nullopt;
        if (!size)
            return;
        // Stored before the date is read, so a reply with a good size and an unreadable date still
        // delivers the size, but without the Success state.
        result.originalDocSize = *size;
        const std::optional<QString> editDate = text(*data, "edit_date");
        const std::optional<QDateTime> instant = editDate ? helper->convertDate(*editDate) : std::nullopt;
        if (!instant)
            return;
        result.editDate = *instant;
        // Reached only when both size and date were readable.
        result.state = ApiReturnState::Success;
        CORVANE_LOG(QStringLiteral("Last modification date - %1 size - %2")
                        .arg(instantText(result.editDate))
                        .arg(result.originalDocSize),
                    LogLevel::Debug, kTag);
    });
    return result;
}
