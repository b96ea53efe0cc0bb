#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace TestServer {

struct User {
    QString id;
    QString fullName;
    QString password;
};

struct Folder {
    QString id;  // "LIB!<number>"
    QString name;
    QString parentId;  // empty for a workspace
    bool addContent = true;
};

struct Attachment {
    QString id;
    QString name;
    QByteArray bytes;
};

struct Version {
    int number = 1;
    QString name;
    QString extension;
    QByteArray bytes;
    QDateTime editDate;
    // Every further profile member, by the server's field names (author, class, custom1, ...).
    QJsonObject profile;
};

struct Document {
    QString library;
    int number = 0;
    QString folderId;
    QString access = QStringLiteral("full_access");
    bool createNewVersionAllowed = true;
    bool unlockAllowed = true;
    bool isEmail = false;
    QList<Attachment> attachments;
    QList<Version> versions;  // numbered 1..n in order
    QString lockedBy;
    QString checkedOutBy;
    QJsonObject checkOut;  // comments, appname, due_date of the current check-out
    QJsonArray history;

    QString id() const { return library + '!' + QString::number(number); }
    const Version& latest() const { return versions.last(); }
    const Version* version(int number) const;
    Version* version(int number);
    QString holder() const { return checkedOutBy.isEmpty() ? lockedBy : checkedOutBy; }
    // Ends the lock and the check-out: the document is back in.
    void checkIn()
    {
        lockedBy.clear();
        checkedOutBy.clear();
        checkOut = QJsonObject();
    }
};

// "LIB!1234.2" split; version 0 means the latest.
struct DocumentId {
    QString library;
    int number = 0;
    int version = 0;

    static std::optional<DocumentId> parse(const QString& text);
};

struct DataModel {
    int customerId = 42;
    QString preferredLibrary;
    QString clientId = QStringLiteral("VellforMac");
    // The domain of the users when a page demands NTLM; their passwords are the same.
    QString ntlmDomain = QStringLiteral("CORP");
    QStringList redirectUris;
    QList<QString> libraries;
    QList<User> users;
    QList<Folder> folders;
    QMap<QString, Document> documents;  // by "LIB!<number>"
    QByteArray settingsFile;

    const User* user(const QString& id) const;
    const User* signIn(const QString& id, const QString& password) const;
    const Folder* folder(const QString& id) const;
    Document* document(const DocumentId& id);
    int nextDocumentNumber(const QString& library) const;
    bool hasLibrary(const QString& library) const;
    // The chain from the workspace down to the document's folder.
    QList<const Folder*> folderChain(const QString& folderId) const;
};

}  // namespace TestServer
