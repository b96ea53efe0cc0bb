/*
 * Holds what the document routes share: finding the document and version an address names,
 * describing them as JSON, and sending bytes as a file. resolveDocument() comes first, and its
 * result may be used only after its refusal has been checked. The other functions take what it
 * found and leave the model unchanged.
 */
#include "DocumentViews.h"

#include <QUrl>

namespace TestServer {

// On return either `refusal` is set or both pointers are, never neither. The pointers lead into
// the context's model, so changes made through them last.
ResolvedDocument resolveDocument(ServerContext& context, const Request& request, const QString& capture)
{
    ResolvedDocument resolved;
    const QString text = request.capture(capture);
    const auto id = DocumentId::parse(text);
    if (!id) {
        resolved.refusal = notFound("document " + text);
        return resolved;
    }
    // An assignment on purpose: the library's refusal is kept and tested at once, before the
    // document is looked up.
    if ((resolved.refusal = libraryRefusal(context, request, id->library, "document " + text)))
        return resolved;
    resolved.document = context.model.document(*id);
    // A missing document leaves the version null as well, so the one check below covers both
    // cases.
    resolved.version = resolved.document ? resolved.document->version(id->version) : nullptr;
    if (!resolved.version)
        resolved.refusal = notFound("document " + text);
    return resolved;
}

// The offset is written without a colon, which Qt's ISO format would not do: 10:00 UTC on 1 May
// 2023 gives "2023-05-01T10:00:00+0000".
QString editDateText(const QDateTime& date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QStringLiteral("+0000");
}

QJsonObject documentJson(const DataModel& model, const Document& document, const Version& version)
{
    // Starts from the profile and then sets the server's own keys, so a profile entry named "id"
    // or "size" is overwritten and cannot hide the real value.
    QJsonObject json = version.profile;
    const QString holder = document.holder();
    const User* holderUser = holder.isEmpty() ? nullptr : model.user(holder);
    json.insert("id", document.id() + '.' + QString::number(version.number));
    json.insert("database", document.library);
    json.insert("document_number", document.number);
    json.insert("version", version.number);
    json.insert("name", version.name);
    json.insert("extension", version.extension);
    json.insert("size", qint64(version.bytes.size()));
    json.insert("edit_date", editDateText(version.editDate));
    // Inserted even when the profile lacks them, so clients find an empty text and not a missing
    // key.
    json.insert("author", version.profile.value("author").toString());
    json.insert("operator", version.profile.value("operator").toString());
    json.insert("access", document.access);
    // A lock is a check-out to its holder: save and sync re-locks a document that stays checked out.
    json.insert("is_checked_out", !holder.isEmpty());
    // One client reads in_use and the other is_in_use, so both are served.
    json.insert("in_use", !holder.isEmpty());
    json.insert("is_in_use", !holder.isEmpty());
    json.insert("in_use_by", holder);
    // A holder the model has no user for is described by the bare id.
    json.insert("in_use_by_description", holderUser ? holderUser->fullName : holder);
    // A document that is merely locked has no check-out details to show, though it counts as
    // checked out above.
    if (!document.checkedOutBy.isEmpty()) {
        json.insert("checkout_comments", document.checkOut.value("comments"));
        json.insert("checkout_due_date", document.checkOut.value("due_date"));
    }
    return json;
}

// Without an extension no dot is added: "Report" stays "Report", while with "docx" it becomes
// "Report.docx".
QString fileNameOf(const Version& version)
{
    return version.extension.isEmpty() ? version.name : version.name + '.' + version.extension;
}

Reply fileReply(const Switches& switches, const QByteArray& bytes, const QString& fileName)
{
    Reply reply = bytesReply(bytes, "application/octet-stream");
    const QString& mode = switches.disposition;
    const QByteArray plain = "filename=\"" + fileName.toUtf8() + '"';
    // The extended form percent-encodes the UTF-8 bytes, so "é" becomes %C3%A9, while the plain
    // form carries those bytes as they are.
    const QByteArray extended = "filename*=utf-8''" + QUrl::toPercentEncoding(fileName);
    // Any other mode sends the file with no Content-Disposition set here, leaving the client to
    // find a name itself.
    if (mode == "plain")
        reply.setHeader("Content-Disposition", "attachment; " + plain);
    else if (mode == "utf8")
        reply.setHeader("Content-Disposition", "attachment; " + plain + "; " + extended);
    else if (mode == "utf8-only")
        reply.setHeader("Content-Disposition", "attachment; " + extended);
    return reply;
}

}  // namespace TestServer

namespace TestServer {

// The match is exact, and an access text outside this list, the empty one included, counts as not
// writable.
bool writable(const Document& document)
{
    static const QStringList kWritable = {"read_write", "full_access", "change_security"};
    return kWritable.contains(document.access);
}

}  // namespace TestServer
