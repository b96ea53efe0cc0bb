/*
 * Builds the JSON profile that goes with a file and hands it, with the file's bytes, to `upload`,
 * for replacing an original, filing an e-mail, adding a document and adding a version. Each public
 * method packs its arguments into a BuiltFields, describes its request and passes a callable that
 * yields the profile. Where a method accepts a caller's profile, a non-empty one takes the place
 * of the built one. Adding a version goes further: it corrects the caller's profile, and without
 * one it starts from the profile the server holds.
 */
#include "Rest/CorvaneRestApvEduridr.h"

#include "Session/SourceLog.h"
#include "Session/Global.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

namespace {

// Profiles built here are wrapped under this key, while a caller's DocumentProfile is expected to
// bring the key itself.
const QString kDocProfile = QStringLiteral("doc_profile");

// The profile fields that every upload fills from its arguments.
struct BuiltFields {
    // References, not copies: a BuiltFields must not outlive the arguments of the method that made
    // it.
    const QString& databaseName;
    const QString& fileDescription;
    const QString& authorName;
    const QString& operatorName;
    const QString& docClass;
    const QString& docType;
    // The caller's figure, which is never compared here with the length of the file's bytes.
    std::int64_t fileSize;
};

// Yields the bare fields without the "doc_profile" wrapper, so that callers can still add entries
// before `profileOf` wraps them.
QJsonObject builtFields(const BuiltFields& f)
{
    // The cast picks one QJsonValue constructor: where std::int64_t is `long`, the bool, int,
    // qint64 and double overloads would be equally good and the call would not compile.
    return {{"database", f.databaseName}, {"name", f.fileDescription}, {"author", f.authorName},
            {"operator", f.operatorName}, {"class", f.docClass},       {"type", f.docType},
            {"size", qint64(f.fileSize)},  {"application", Global::ApplicationName()}};
}

// Used when an existing document gets new content and no other profile is at hand; new documents
// are sent without a "default_security" entry.
QJsonObject privateFields(const BuiltFields& f)
{
    QJsonObject fields = builtFields(f);
    fields.insert("default_security", "private");
    return fields;
}

// Wraps bare fields, giving {"doc_profile": {...}}. The overload for DocumentProfile does not
// wrap, so the argument's type decides which shape results.
QJsonObject profileOf(const QJsonObject& fields) { return {{kDocProfile, fields}}; }

// Copies the caller's entries to the top level as they are. Wrapping them here would nest a
// "doc_profile" that the caller already supplied inside a second one.
QJsonObject profileOf(const DocumentProfile& docProfile)
{
    QJsonObject profile;
    for (auto it = docProfile.begin(); it != docProfile.end(); ++it)
        profile.insert(it.key(), it.value());
    return profile;
}

// Sender and recipients take custom13 to custom16, the two dates custom21 and custom22. The
// subject is not among the fields; it reaches the profile only if the caller worked it into the
// file description, which is sent as "name".
QJsonObject emailFields(const BuiltFields& f, const EmailMetaData& e)
{
    QJsonObject fields = builtFields(f);
    fields.insert("has_attachment", e.HasAttachment);
    fields.insert("custom13", e.From);
    fields.insert("custom14", e.To);
    fields.insert("custom15", e.Cc);
    fields.insert("custom16", e.Bcc);
    fields.insert("custom21", e.SentDate);
    fields.insert("custom22", e.ReceivedDate);
    return fields;
}

// A caller's profile for a new version; one without "doc_profile" gets one for these entries.
QJsonObject versionProfileOf(const DocumentProfile& docProfile, std::int64_t fileSize)
{
    QJsonObject profile = profileOf(docProfile);
    // A missing or non-object "doc_profile" reads as an empty object, so the two entries below
    // then become its whole content. The object is a copy, which is why it has to be inserted
    // again afterwards.
    QJsonObject fields = profile.value(kDocProfile).toObject();
    // Overrides a size in the caller's profile, which may describe the previous version: a profile
    // with size 10 and a new file of 25 bytes goes out with 25.
    fields.insert("size", qint64(fileSize));
    fields.insert("is_declared", false);
    profile.insert(kDocProfile, fields);
    return profile;
}

// The "data" of a 200 reply that is an object of objects, when it is not empty.
std::optional<QJsonObject> profileData(const std::optional<QByteArray>& data,
                                       const std::optional<HTTPURLResponse>& response, std::source_location where)
{
    // Anything but a complete 200 reply ends here without a log line; of the refusals in this
    // function, only unreadable JSON is logged.
    if (!data || !response || response->statusCode != 200)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError) {
        SourceLog::write(error.errorString(), LogLevel::Error, "", where);
        return std::nullopt;
    }
    const QJsonObject reply = document.object();
    // The isObject test is needed because `object()` of an array is empty, and `all_of` is true
    // for an empty range. One plain value beside "data" refuses the reply: {"data": {"name": "a"},
    // "count": 1} gives no profile.
    const bool objectOfObjects = document.isObject()
                              && std::all_of(reply.begin(), reply.end(), [](const QJsonValue& v) { return v.isObject(); });
    const QJsonObject profile = reply.value(QStringLiteral("data")).toObject();
    if (!objectOfObjects || profile.isEmpty())
        return std::nullopt;
    return profile;
}

}  // namespace

// Turns the callback of GetDocumentProfile into a return value. The callback writes to a local by
// reference, so it must have run before that call returns; if it has not run, the result is empty.
// The transfer error is ignored, since an absent reply already reads as "no profile".
std::optional<QJsonObject> CorvaneRestApvEduridr::fetchedProfile(const Lease& lease, const QString& _documentID,
                                                                 const QString& _xauthToken, std::source_location where)
{
    std::optional<QJsonObject> profile;
    GetDocumentProfile(lease, _documentID, _xauthToken,
                       [&](const std::optional<QByteArray>& data, const std::optional<HTTPURLResponse>& response,
                           const std::optional<URLError>&) { profile = profileData(data, response, where); });
    return profile;
}

// A caller's profile is sent untouched, so the size, class and type arguments count only when it
// is empty. PUT is named here, whereas the other uploads leave the method at its default.
void CorvaneRestApvEduridr::ReplaceOriginal(const QString& _documentID, const QString& _xauthToken,
                                            const QString& /*filePath*/, const QString& fileDescription,
                                            const QString& databaseName, const QString& fileName,
                                            const QByteArray& fileStream, const QString& authorName,
                                            const QString& operatorName, std::int64_t fileSize,
                                            const QString& docClass, const QString& docType, bool /*SaveAndSync*/,
                                            const DocumentProfile& docProfile, const Completion& completion)
{
    const BuiltFields fields{databaseName, fileDescription, authorName, operatorName, docClass, docType, fileSize};
    upload(Lease(*this),
           {.method = "PUT",
            .path = {QStringLiteral("documents/"), _documentID, QStringLiteral("/file")},
            .entries = {QStringLiteral("Begin ReplaceOriginal")},
            .operationMessage = QStringLiteral("Replacing Original document with new document..."),
            .end = QStringLiteral("End ReplaceOriginal")},
           [&] { return docProfile.isEmpty() ? profileOf(privateFields(fields)) : profileOf(docProfile); },
           _xauthToken, fileName, fileStream, completion, std::source_location::current());
}

// Takes no DocumentProfile: the profile always comes from the arguments and the e-mail's metadata.
void CorvaneRestApvEduridr::UploadEML(const QString& _folderID, const QString& _xauthToken,
                                      const QString& /*filePath*/, const QString& fileDescription,
                                      const QString& databaseName, const QString& fileName,
                                      const QByteArray& fileStream, const QString& authorName,
                                      const QString& operatorName, std::int64_t fileSize, const QString& docClass,
                                      const QString& docType, const QString& /*fileDescr*/,
                                      const EmailMetaData& emailMetaData, const Completion& completion)
{
    const BuiltFields fields{databaseName, fileDescription, authorName, operatorName, docClass, docType, fileSize};
    upload(Lease(*this),
           {.path = {QStringLiteral("folders/"), _folderID, QStringLiteral("/documents")},
            .entries = {QStringLiteral("Begin UploadEML")},
            .operationMessage = QStringLiteral("Uploading EML file as new document..."),
            .end = QStringLiteral("End UploadEML")},
           [&] { return profileOf(emailFields(fields, emailMetaData)); }, _xauthToken, fileName, fileStream,
           completion, std::source_location::current());
}

// Differs from ReplaceOriginal in its fallback profile, which carries no "default_security" entry.
// A caller's profile again goes out unchanged, with no size or name filled in from the arguments.
void CorvaneRestApvEduridr::UploadAsNewDocument(const QString& _folderID, const QString& _xauthToken,
                                                const QString& /*filePath*/, const QString& databaseName,
                                                const QString& fileName, const QString& fileDescription,
                                                const QByteArray& fileStream, const QString& authorName,
                                                const QString& operatorName, std::int64_t fileSize,
                                                const QString& docClass, const QString& docType,
                                                bool /*deleteTempFile*/, const QString& /*fileDescr*/,
                                                const DocumentProfile& docProfile, const Completion& completion)
{
    const BuiltFields fields{databaseName, fileDescription, authorName, operatorName, docClass, docType, fileSize};
    upload(Lease(*this),
           {.path = {QStringLiteral("folders/"), _folderID, QStringLiteral("/documents")},
            .entries = {QStringLiteral("Begin UploadAsNewDocument")},
            .operationMessage = QStringLiteral("Uploading new document..."),
            .end = QStringLiteral("End UploadAsNewDocument")},
           [&] { return docProfile.isEmpty() ? profileOf(builtFields(fields)) : profileOf(docProfile); },
           _xauthToken, fileName, fileStream, completion, std::source_location::current());
}

void CorvaneRestApvEduridr::UploadDocumentAsNewVersion(
    const QString& _documentID, const QString& _xauthToken, const QString& filePath, const QString& databaseName,
    const QString& fileName, const QString& fileDescription, const QByteArray& fileStream, const QString& authorName,
    const QString& operatorName, std::int64_t fileSize, const QString& docClass, const QString& docType,
    const QString& fileExtension, const QString& fileDescr, const DocumentProfile& docProfile,
    const Completion& completion)
{
    // Taken once, outside the lambda, so that a parse error in the fetched profile and the lines
    // of the upload are logged under this operation. Inside the lambda it would name the lambda
    // instead.
    const auto where = std::source_location::current();
    // One lease serves both requests, the profile fetch and the upload, so it has to exist before
    // either starts.
    const Lease lease(*this);
    const BuiltFields fields{databaseName, fileDescription, authorName, operatorName, docClass, docType, fileSize};
    // Three sources in order of preference: the caller's profile with size and "is_declared"
    // corrected, the server's current profile with the new file's values laid over it, and the
    // private built fields when the fetch yields nothing. The server is asked only if the caller's
    // profile is empty.
    const auto profile = [&] {
        if (!docProfile.isEmpty())
            return versionProfileOf(docProfile, fileSize);
        std::optional<QJsonObject> current = fetchedProfile(lease, _documentID, _xauthToken, where);
        if (!current)
            return profileOf(privateFields(fields));
        // Entries not named here keep the server's value: with {"name": "Old", "size": 10,
        // "custom1": "x"} and a new file of 20 bytes, "custom1" stays "x" while name and size
        // change. The author and operator arguments are not applied to a fetched profile.
        current->insert("size", qint64(fileSize));
        current->insert("name", fileDescription);
        current->insert("application", Global::ApplicationName());
        current->insert("class", docClass);
        current->insert("type", docType);
        current->insert("extension", fileExtension);
        // The fetched fields came from the reply's "data" and are bare, so they need the wrapper.
        return profileOf(*current);
    };
    upload(lease,
           {.path = {QStringLiteral("documents/"), _documentID, QStringLiteral("/versions")},
            .entries = {QStringLiteral("Begin UploadDocumentAsNewVersion"),
                        QStringLiteral("Begin UploadDocumentAsNewVersion arguments : filepath:") + filePath
                            + QStringLiteral(", fileName:") + fileName + QStringLiteral(", fileDescr:") + fileDescr},
            .logsProfile = false,
            .end = QStringLiteral("End UploadDocumentAsNewVersion")},
           profile, _xauthToken, fileName, fileStream, completion, where);
}
