#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace TestServer {

struct MultipartPart {
    QByteArray headers;
    QByteArray content;
    QString fileName;  // from filename="..." in the part's headers
};

// Splits a multipart/form-data body. Lenient as a server must be: part headers
// may have odd spacing and extra lines, so callers take the parts by position.
// Gives nothing when the content type names no boundary.
QList<MultipartPart> parseMultipart(const QByteArray& contentType, const QByteArray& body);

}  // namespace TestServer
