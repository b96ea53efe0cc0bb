#pragma once

#include "Rest/RestApiProtocol.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

// One document as the scripted server keeps it.
struct ScriptedDocument {
    bool checkedOut = true;
    QString holder = QStringLiteral("JDOE");
    Access_Level access = Access_Level::readWrite;
    bool unlockAllowed = true;
    // The content of each version, oldest first.
    QList<QByteArray> versions{QByteArray("original")};
};

// What a faulted operation answers.
struct ScriptedFault {
    ApiReturnState state = ApiReturnState::Failure;
    QString errorCode;
    QString errorDescription;
    // The reply never comes: the operation writes HeldReplyLine on standard
    // output and waits until its process is killed.
    bool holdsTheReply = false;
};

// A document server in memory for the engine's unit tests: it keeps each
// document's check-out, holder, access and versions, answers the engine's
// operations from them, and records every operation in order. A scripted fault
// answers an operation with its state and texts and changes nothing.
class ScriptedDocumentServer {
public:
    using Document = ScriptedDocument;
    using Fault = ScriptedFault;

    // The folder id that GetFolderID answers, and the id a new document gets.
    static inline const QString FolderID = QStringLiteral("LIB!42");
    static inline const QString NewDocumentID = QStringLiteral("LIB!900.1");
    static inline const QString HeldReplyLine = QStringLiteral("reply held");

    void addDocument(const QString& documentID, Document document = {});
    void setFault(const QString& operation, Fault fault);
    void clearFault(const QString& operation);

    std::optional<Document> document(const QString& documentID) const;
    // The content of a version, by the id of that version ("LIB!123.2").
    std::optional<QByteArray> versionContent(const QString& versionId) const;
    QStringList operations() const;
    // The content of every new document filed, in order.
    QList<QByteArray> newDocuments() const;

    // Makes the REST factory hand out clients of this server until uninstall().
    static void install(const std::shared_ptr<ScriptedDocumentServer>& server);
    static void uninstall();

private:
    friend class ScriptedDocumentClient;

    std::optional<Fault> record(const QString& operation);
    template <typename Change>
    bool change(const QString& documentID, Change&& change);

    mutable std::mutex m_mutex;
    QMap<QString, Document> m_documents;
    QMap<QString, Fault> m_faults;
    QStringList m_operations;
    QList<QByteArray> m_newDocuments;
};
