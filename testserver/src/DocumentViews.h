#pragma once

#include "ServerContext.h"

namespace TestServer {

// A document named by a route's {document} segment, its library checked as `libraryRefusal` does.
struct ResolvedDocument {
    Document* document = nullptr;
    const Version* version = nullptr;
    std::optional<Reply> refusal;
};

ResolvedDocument resolveDocument(ServerContext& context, const Request& request,
                                 const QString& capture = QStringLiteral("document"));

// The profile the document routes answer: the stored profile members and the state the server keeps.
QJsonObject documentJson(const DataModel& model, const Document& document, const Version& version);
QString editDateText(const QDateTime& date);

// A download: the bytes with the Content-Disposition the switches ask for.
Reply fileReply(const Switches& switches, const QByteArray& bytes, const QString& fileName);
QString fileNameOf(const Version& version);

// {"data":[{"id":<library>}…]}: v2's library list and v1's databases.
Reply libraryList(ServerContext& context, const Request& request);

// read_write, full_access and change_security let a user change a document.
bool writable(const Document& document);

}  // namespace TestServer
