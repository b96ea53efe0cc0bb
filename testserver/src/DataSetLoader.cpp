/*
 * Builds a DataModel from a JSON file. The file is parsed whole, then the top-level values, users
 * and folders are copied with defaults where a key is missing, and the documents go through a
 * reader that may refuse one. A refusal ends the load with no model and leaves its text in
 * `problem`, so the caller gets a complete model or nothing. Versions and attachments take their
 * bytes from the same helper, so both accept either form of content.
 */
#include "DataSetLoader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace TestServer {

QByteArray contentOf(const QJsonObject& object)
{
    // The presence of the key decides, not its value: an empty "content_base64" gives empty bytes
    // even when "content" stands beside it.
    if (object.contains("content_base64"))
        return QByteArray::fromBase64(object.value("content_base64").toString().toLatin1());
    return object.value("content").toString().toUtf8();
}

namespace {

// The number comes from the caller, who counts places in the array; a number written in the object
// itself is not read.
Version readVersion(const QJsonObject& object, int number)
{
    Version version;
    version.number = number;
    version.name = object.value("name").toString();
    version.extension = object.value("extension").toString();
    version.bytes = contentOf(object);
    version.editDate = QDateTime::fromString(object.value("edit_date").toString(), Qt::ISODate);
    // A missing or unreadable date becomes this fixed one, so the version has a valid date that is
    // the same on every load.
    if (!version.editDate.isValid())
        version.editDate = QDateTime(QDate(2023, 5, 1), QTime(10, 0), Qt::UTC);
    version.profile = object.value("profile").toObject();
    return version;
}

std::optional<Document> readDocument(const QJsonObject& object, QString* problem)
{
    const auto id = DocumentId::parse(object.value("id").toString());
    // An id that parses but carries a version other than 0 is refused too: it would name one
    // version, while this object describes the document with its whole list.
    if (!id || id->version != 0) {
        *problem = "a document needs an id like LIB!1234: " + object.value("id").toString();
        return std::nullopt;
    }
    Document document;
    document.library = id->library;
    document.number = id->number;
    document.folderId = object.value("folder").toString();
    // The fallback is the value a fresh Document starts with, so leaving the key out keeps that
    // default.
    document.access = object.value("access").toString(document.access);
    const QJsonObject operations = object.value("operations").toObject();
    // Without an "operations" object this reads from an empty one, and both permissions come out
    // true.
    document.createNewVersionAllowed = operations.value("create_new_version").toBool(true);
    document.unlockAllowed = operations.value("unlock").toBool(true);
    document.isEmail = object.value("email").toBool(false);
    for (const QJsonValue& value : object.value("attachments").toArray()) {
        const QJsonObject attachment = value.toObject();
        document.attachments.append({attachment.value("id").toString(), attachment.value("name").toString(),
                                     contentOf(attachment)});
    }
    const QJsonArray versions = object.value("versions").toArray();
    // Numbers start at 1 and follow the array: versions[0] becomes version 1 and versions[2]
    // version 3. Reordering the array renumbers them.
    for (qsizetype i = 0; i < versions.size(); ++i)
        document.versions.append(readVersion(versions[i].toObject(), int(i + 1)));
    // A document that gets past here has at least one version, so asking it for its latest one has
    // an answer.
    if (document.versions.isEmpty()) {
        *problem = "document " + document.id() + " has no versions";
        return std::nullopt;
    }
    document.checkedOutBy = object.value("checked_out_by").toString();
    document.lockedBy = object.value("locked_by").toString();
    document.checkOut = object.value("check_out").toObject();
    document.history = object.value("history").toArray();
    return document;
}

}  // namespace

std::optional<DataModel> loadDataSet(const QString& path, QString* problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = "cannot read " + path;
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll(), &error).object();
    // After a parse error `root` is merely an empty object, so it does no harm that it was taken
    // before this check.
    if (error.error != QJsonParseError::NoError) {
        *problem = path + ": " + error.errorString();
        return std::nullopt;
    }

    DataModel model;
    model.customerId = root.value("customer_id").toInt(model.customerId);
    model.clientId = root.value("client_id").toString(model.clientId);
    model.ntlmDomain = root.value("ntlm_domain").toString(model.ntlmDomain);
    for (const QJsonValue& value : root.value("redirect_uris").toArray())
        model.redirectUris.append(value.toString());
    for (const QJsonValue& value : root.value("libraries").toArray())
        model.libraries.append(value.toObject().value("id").toString());
    // Needs the libraries read above: without the key the first of them is preferred, or the empty
    // text when there are none.
    model.preferredLibrary = root.value("preferred_library").toString(model.libraries.value(0));
    for (const QJsonValue& value : root.value("users").toArray()) {
        const QJsonObject user = value.toObject();
        model.users.append({user.value("id").toString(), user.value("full_name").toString(),
                            user.value("password").toString()});
    }
    for (const QJsonValue& value : root.value("folders").toArray()) {
        const QJsonObject folder = value.toObject();
        model.folders.append({folder.value("id").toString(), folder.value("name").toString(),
                              folder.value("parent").toString(), folder.value("add_content").toBool(true)});
    }
    for (const QJsonValue& value : root.value("documents").toArray()) {
        auto document = readDocument(value.toObject(), problem);
        // readDocument() has already filled `problem`; one refused document gives up the whole
        // data set.
        if (!document)
            return std::nullopt;
        model.documents.insert(document->id(), *document);
    }
    model.settingsFile = root.value("settings_file").toString().toUtf8();
    return model;
}

}  // namespace TestServer
