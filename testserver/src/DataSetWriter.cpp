/*
 * Writes a DataModel out as the JSON that the loader reads. Small helpers turn versions and
 * documents into objects, dataSetJson() joins them with the users, folders and top-level values,
 * and saveDataSet() puts the text on disk. The keys here and in the loader form one contract: a
 * key renamed on one side is read as missing on the other, mostly without an error, because the
 * loader falls back to defaults.
 */
#include "DataSetWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace TestServer {

namespace {

// Base64 is plain ASCII, so Latin-1 loses nothing, and bytes that are not valid text survive the
// trip through JSON.
QString base64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

// The version number is left out: the loader counts it from the place in the array, so the order
// of the list carries it. The date goes out in UTC; 12:00 at +02:00 becomes 10:00:00Z.
QJsonObject versionJson(const Version& version)
{
    return QJsonObject{{"name", version.name},
                       {"extension", version.extension},
                       {"content_base64", base64(version.bytes)},
                       {"edit_date", version.editDate.toUTC().toString(Qt::ISODate)},
                       {"profile", version.profile}};
}

QJsonObject documentJson(const Document& document)
{
    QJsonArray attachments;
    for (const Attachment& attachment : document.attachments)
        attachments.append(QJsonObject{{"id", attachment.id}, {"name", attachment.name},
                                       {"content_base64", base64(attachment.bytes)}});
    QJsonArray versions;
    for (const Version& version : document.versions)
        versions.append(versionJson(version));
    // Both permissions are written even when true, and sit inside "operations", where the loader
    // looks for them.
    return QJsonObject{{"id", document.id()},
                       {"folder", document.folderId},
                       {"access", document.access},
                       {"operations", QJsonObject{{"create_new_version", document.createNewVersionAllowed},
                                                  {"unlock", document.unlockAllowed}}},
                       {"email", document.isEmail},
                       {"attachments", attachments},
                       {"versions", versions},
                       {"checked_out_by", document.checkedOutBy},
                       {"locked_by", document.lockedBy},
                       {"check_out", document.checkOut},
                       {"history", document.history}};
}

}  // namespace

QJsonObject dataSetJson(const DataModel& model)
{
    QJsonArray libraries;
    // Each library becomes an object, not a bare text, since the loader takes the "id" of each
    // entry.
    for (const QString& library : model.libraries)
        libraries.append(QJsonObject{{"id", library}});
    QJsonArray users;
    for (const User& user : model.users)
        users.append(QJsonObject{{"id", user.id}, {"full_name", user.fullName}, {"password", user.password}});
    QJsonArray folders;
    for (const Folder& folder : model.folders)
        folders.append(QJsonObject{{"id", folder.id}, {"name", folder.name}, {"parent", folder.parentId},
                                   {"add_content", folder.addContent}});
    QJsonArray documents;
    for (const Document& document : model.documents)
        documents.append(documentJson(document));
    // The preferred library is written out even when it is the first one, so reading it back does
    // not depend on the order of the list.
    return QJsonObject{{"customer_id", model.customerId},
                       {"client_id", model.clientId},
                       {"ntlm_domain", model.ntlmDomain},
                       {"preferred_library", model.preferredLibrary},
                       {"redirect_uris", QJsonArray::fromStringList(model.redirectUris)},
                       {"libraries", libraries},
                       {"users", users},
                       {"folders", folders},
                       {"documents", documents},
                       {"settings_file", QString::fromUtf8(model.settingsFile)}};
}

QString saveDataSet(const DataModel& model, const QString& path)
{
    QSaveFile file(path);
    // The steps run in order and stop at the first failure. QSaveFile writes to a temporary file
    // and replaces the target in commit(), so a return before that leaves the old file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(dataSetJson(model)).toJson()) < 0
        || !file.commit())
        return path + ": " + file.errorString();
    return QString();
}

}  // namespace TestServer
