// The folder that holds a document, and a folder's short display path.
#include "RestV2/RestApiVersion2.h"

#include "Rest/RestReplyShape.h"

namespace {

constexpr const char* kTag = "REST:V2";

// The last item of type "folder" of the last path that has one. An item
// without a text id or type ends the walk, keeping what was found before it.
void walkPaths(FolderIDResult& result, const QJsonValue& json)
{
    // Without a data array the result is left as getFolderID prepared it: state Success, but no
    // folder ID and no status set here.
    const std::optional<QJsonArray> paths = RestReplyShape::dataArray(json);
    if (!paths)
        return;
    // An empty array means no path leads to the document, so the Success set just before the walk
    // is taken back.
    if (paths->isEmpty()) {
        result.state = ApiReturnState::Failure;
        result.status = false;
        return;
    }
    // Later matches overwrite earlier ones. For the paths [folder A, folder B] and [folder C] the
    // answer is C; if the last path held no folder, it would be B.
    for (const QJsonValue& path : *paths) {
        for (const QJsonValue& item : path.toArray()) {
            if (!item.isObject())
                continue;
            const std::optional<QString> id = RestReplyShape::text(item.toObject(), "id");
            const std::optional<QString> type = RestReplyShape::text(item.toObject(), "wstype");
            // Leaves both loops, not just this item, so later paths are not looked at; an item
            // that is no object is merely skipped.
            if (!id || !type)
                return;
            if (*type == QLatin1String("folder")) {
                result.folderID = *id;
                result.status = true;
            }
        }
    }
}

// "//<workspace name, else library>/.../<folder name>"
void readFolderPath(FolderPathResult& result, const QJsonValue& json, const HTTPURLResponse&)
{
    // The three members must be present as text before anything is written, so a partial reply
    // leaves the result untouched.
    const std::optional<QJsonObject> data = RestReplyShape::dataObject(json);
    if (!data)
        return;
    const std::optional<QString> name = RestReplyShape::text(*data, "name");
    const std::optional<QString> workspace = RestReplyShape::text(*data, "workspace_name");
    const std::optional<QString> library = RestReplyShape::text(*data, "database");
    if (!name || !workspace || !library)
        return;
    // An empty workspace name is allowed and selects the library. Library "LIB1" and folder
    // "Letters" give "//LIB1/.../Letters"; with workspace "Smith" it is "//Smith/.../Letters".
    result.folderPath = QStringLiteral("//") + (workspace->isEmpty() ? *library : *workspace) + QStringLiteral("/.../")
        + *name;
    result.state = ApiReturnState::Success;
    result.status = true;
}

}  // namespace

// Replaces a mapped refusal with the helper's wording for this document. An empty description from
// the helper changes nothing.
void RestApiVersion2::describeDocumentRefusal(const QString& documentID, const QJsonValue& json, QString& message,
                                              StateView result) const
{
    const ApiHelper::ErrorDescription described = helper->getErrorDescription(documentID, QString(), json);
    if (described.errorDescription.isEmpty())
        return;
    message = described.message;
    // The code is cleared because the description it belonged to is being replaced.
    result.errorCode.clear();
    result.errorDescription = described.errorDescription;
}

// Asks for the document's paths and keeps one folder ID from them; the state tells whether the
// call worked, the status whether a folder was found.
FolderIDResult RestApiVersion2::getFolderID(const QString& _documentID)
{
    CORVANE_LOG(QStringLiteral("Begin GetFolderID"), LogLevel::Info, kTag);
    if (!validateParams())
        return failedPrecondition<FolderIDResult>();
    const std::optional<QUrl> url = libraryScopedUrl(
        helper->getLibraryId(_documentID), {QStringLiteral("documents"), _documentID, QStringLiteral("path")});
    if (!url)
        return invalidUrl<FolderIDResult>();

    const URLRequest request = frameRequest(*url, "GET", TokenForm::Cookie);
    CORVANE_LOG(QStringLiteral("Get folderID of the document ") + _documentID + QStringLiteral(" from server..."),
                LogLevel::Debug, kTag);
    FrameOutcome<FolderIDResult> outcome =
        exchange<FolderIDResult>(request, {}, [](FolderIDResult& result, const QJsonValue& json, const HTTPURLResponse&) {
            // Set before the walk, because walkPaths may turn it into Failure and must have the
            // last word.
            result.state = ApiReturnState::Success;
            walkPaths(result, json);
        });
    // The body is dereferenced without a further check, so this branch depends on refusedOtherwise
    // being true just when outcome.json is set.
    if (refusedOtherwise(outcome))
        describeDocumentRefusal(_documentID, *outcome.json, outcome.result.message, stateOf(outcome.result));
    CORVANE_LOG(QStringLiteral("End GetFolderID"), LogLevel::Info, kTag);
    return outcome.result;
}

// The library is looked up with getLibId from a folder ID, where the document calls use
// getLibraryId.
FolderPathResult RestApiVersion2::getFolderPath(const QString& _folderID)
{
    CORVANE_LOG(QStringLiteral("Begin getFolderPath"), LogLevel::Info, kTag);
    if (!validateParams())
        return failedPrecondition<FolderPathResult>();
    const std::optional<QUrl> url =
        libraryScopedUrl(helper->getLibId(_folderID), {QStringLiteral("folders"), _folderID});
    if (!url)
        return invalidUrl<FolderPathResult>();

    const URLRequest request = frameRequest(*url, "GET", TokenForm::Header, UrlLogging{" REST API URL - "});
    FrameOutcome<FolderPathResult> outcome = exchange<FolderPathResult>(request, {}, readFolderPath);
    // The description is copied into the message as it stands; describeDocumentRefusal is not
    // used, as it needs a document ID.
    if (refusedOtherwise(outcome))
        outcome.result.message = outcome.result.errorDescription;
    CORVANE_LOG(QStringLiteral("End getFolderPath"), LogLevel::Info, kTag);
    return outcome.result;
}
