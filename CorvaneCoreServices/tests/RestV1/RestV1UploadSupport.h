#pragma once

#include "../RestV2/RestV2UploadSupport.h"
#include "RestV1OnlyServer.h"

#include <QJsonDocument>

namespace RestV1UploadSupport {

using namespace RestV2UploadSupport;

// The upload fixture of the version-2 client on a server that offers only
// version 1, signed in as JDOE.
class RestV1UploadTest : public RestV1OnlyServer<RestV2UploadServerTest> {
protected:
    static QString v1Path(const QString& rest) { return QStringLiteral("/api/v1/") + rest; }

    // The one logged upload with this method whose target ends with `suffix`.
    QJsonObject onlyUpload(const QByteArray& method, const QString& suffix) const
    {
        const QList<QJsonObject> uploads = requestsTo(method, suffix);
        EXPECT_EQ(uploads.size(), 1) << method.constData() << ' ' << suffix.toStdString();
        return uploads.isEmpty() ? QJsonObject() : uploads.first();
    }

    // The boundary the request's Content-Type names.
    static QString boundaryOf(const QJsonObject& upload)
    {
        return header(upload, "Content-Type").value_or(QString()).section("boundary=", 1);
    }

    // The text of the body's first part, "profile".
    static QByteArray profileText(const QByteArray& body)
    {
        const qsizetype start = body.indexOf("\r\n\r\n") + 4;
        return body.mid(start, body.indexOf("\r\n--", start) - start);
    }

    static QJsonObject profileObjectOf(const QJsonObject& upload)
    {
        return QJsonDocument::fromJson(profileText(bodyOf(upload))).object();
    }
    static QJsonObject docProfileOf(const QJsonObject& upload)
    {
        return profileObjectOf(upload).value("doc_profile").toObject();
    }
};

}  // namespace RestV1UploadSupport
