/*
 * Takes uploads for three purposes: a new document in a folder, a new version of a document, and
 * new content for an existing version. The two document routes share addDocumentUpload, which
 * settles user, document, rights and body before its action runs; newDocument makes its own checks
 * against the folder. All three build the stored version with versionFrom and answer with an id
 * that includes the version number.
 */
#include "DocumentViews.h"
#include "Multipart.h"
#include "Routes.h"

#include <QJsonDocument>

namespace TestServer {

namespace {

// The two parts every upload carries, taken by position: the profile, then the file.
struct Upload {
    QJsonObject profile;  // "doc_profile"
    QByteArray bytes;
    QString fileName;
    bool ok = false;
};

Upload readUpload(const Request& request)
{
    const QList<MultipartPart> parts = parseMultipart(request.header("Content-Type").value_or(QByteArray()), request.body);
    Upload upload;
    // Further parts are ignored; with fewer than two, ok stays false and the caller answers 400.
    if (parts.size() < 2)
        return upload;
    // Content that is not JSON, or lacks "doc_profile", yields an empty profile and no refusal;
    // the names then come from the base version or the file name.
    upload.profile = QJsonDocument::fromJson(parts[0].content).object().value("doc_profile").toObject();
    upload.bytes = parts[1].content;
    upload.fileName = parts[1].fileName;
    upload.ok = true;
    return upload;
}

Reply badUpload() { return errorReply(400, "E400", "The upload needs a profile part and a file part"); }

// Takes what follows the last dot: "report.final.pdf" gives "pdf", while "README" and "notes."
// give an empty text.
QString extensionOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf('.');
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

// A version from an upload: the base profile with the uploaded members laid over it.
Version versionFrom(const Upload& upload, const Version* base, int number, const User& user)
{
    Version version;
    version.number = number;
    // A later version inherits author and operator from its base; only a first version takes them
    // from the uploading user.
    version.profile = base ? base->profile : QJsonObject{{"author", user.id}, {"operator", user.id}};
    for (auto it = upload.profile.begin(); it != upload.profile.end(); ++it)
        version.profile.insert(it.key(), it.value());
    // Read from the uploaded profile, not the merged one, so the fallback is the base's field. A
    // value that is no string falls back too. A first version without a name gets the whole file
    // name, "report.pdf" with its extension.
    version.name = upload.profile.value("name").toString(base ? base->name : upload.fileName);
    version.extension = upload.profile.value("extension").toString(base ? base->extension : extensionOf(upload.fileName));
    version.bytes = upload.bytes;
    version.editDate = QDateTime::currentDateTimeUtc();
    // These live in fields of the version or follow from its bytes, so a copy in the profile could
    // contradict them. The removal has to come after the merge, which may have brought them in.
    for (const char* computed : {"name", "extension", "size", "file_edit_date", "file_create_date"})
        version.profile.remove(QLatin1String(computed));
    return version;
}

// Joins the two with a dot: version 3 of a document with id X is "X.3".
QString versionId(const Document& document, int number) { return document.id() + '.' + QString::number(number); }

template <typename Action>
void addDocumentUpload(Router& router, ServerContext& context, const QByteArray& method, const QString& path,
                       Action action)
{
    router.add(method, path, [&context, action](const Request& request) {
        return scoped(context, request, [&](const User& user) {
            const ResolvedDocument resolved = resolveDocument(context, request);
            if (resolved.refusal)
                return *resolved.refusal;
            Document& document = *resolved.document;
            // An empty holder blocks nobody. User ids compare without case, so a document held by
            // "ALICE" stays open to "alice".
            const QString holder = document.holder();
            if (!writable(document) || (!holder.isEmpty() && holder.compare(user.id, Qt::CaseInsensitive) != 0))
                return errorReply(403, "E403", "No right to change " + document.id());
            // Read after the checks on rights, so a malformed upload to a forbidden document is
            // answered with 403, not 400.
            const Upload upload = readUpload(request);
            return upload.ok ? action(upload, user, document, *resolved.version) : badUpload();
        });
    });
}

Reply newDocument(ServerContext& context, const Request& request, const User& user)
{
    const Folder* folder = context.model.folder(request.capture("folder"));
    if (!folder)
        return notFound("folder " + request.capture("folder"));
    // The library is the part of the folder id before the first "!": "LIB!12" gives "LIB".
    const QString library = folder->id.section('!', 0, 0);
    if (const auto refusal = libraryRefusal(context, request, library, "folder " + folder->id))
        return *refusal;
    if (!folder->addContent)
        return errorReply(403, "E403", "No right to add content to " + folder->id);
    const Upload upload = readUpload(request);
    if (!upload.ok)
        return badUpload();
    Document document;
    document.library = library;
    // Asked for only once nothing can refuse the upload any more. Library and number have to be
    // set before document.id() serves as the key below.
    document.number = context.model.nextDocumentNumber(document.library);
    document.folderId = folder->id;
    // Has to be in the list before the e-mail check, which reads the extension from the latest
    // version.
    document.versions.append(versionFrom(upload, nullptr, 1, user));
    // v1 sends an e-mail without "extension" and "msg_id": its file name tells.
    document.isEmail = document.latest().extension.compare("eml", Qt::CaseInsensitive) == 0 || upload.profile.contains("msg_id");
    context.model.documents.insert(document.id(), document);
    return dataReply(QJsonObject{{"id", versionId(document, 1)}}, 201);
}

}  // namespace

void addUploadRoutes(Router& router, ServerContext& context, const ApiTree& tree)
{
    addDocumentUpload(router, context, "POST", tree.prefix + "/documents/{document}/versions",
                      [](const Upload& upload, const User& user, Document& document, const Version&) {
                          if (!document.createNewVersionAllowed)
                              return errorReply(403, "E403", "No right to add a version to " + document.id());
                          // Versions are numbered from 1 without gaps, so after two of them the
                          // next is 3.
                          const int number = int(document.versions.size()) + 1;
                          // The base is the latest version, even when the request resolved to an
                          // older one.
                          document.versions.append(versionFrom(upload, &document.latest(), number, user));
                          return dataReply(QJsonObject{{"id", versionId(document, number)}}, 201);
                      });
    addDocumentUpload(router, context, "PUT", tree.prefix + "/documents/{document}/file",
                      [status = tree.replacedStatus](const Upload& upload, const User& user, Document& document,
                                                     const Version& version) {
                          Version& replaced = *document.version(version.number);
                          // The base is the very version being replaced. versionFrom finishes a
                          // separate value before the assignment, so the old name and profile can
                          // still be read; number and version count stay the same.
                          replaced = versionFrom(upload, &version, version.number, user);
                          // Only the holder, if anyone, gets here: a replace checks the document back in.
                          document.checkIn();
                          return dataReply(QJsonObject{{"id", versionId(document, version.number)}}, status);
                      });
    router.add("POST", tree.prefix + "/folders/{folder}/documents", [&context](const Request& request) {
        return scoped(context, request, [&](const User& user) { return newDocument(context, request, user); });
    });
}

}  // namespace TestServer
