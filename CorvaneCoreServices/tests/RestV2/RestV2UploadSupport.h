#pragma once

#include "RestV2TestSupport.h"

#include "Support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace RestV2UploadSupport {

using namespace RestV2TestSupport;

// The version-2 uploads against the test server, signed in as JDOE, with files in the test's home.
class RestV2UploadServerTest : public RestV2ServerTest {
protected:
    void SetUp() override
    {
        RestV2ServerTest::SetUp();
        token = signIn();
    }

    static QString homePath(const QString& name) { return CorvaneTest::currentHome().home() + '/' + name; }

    static QString writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Where a removed file lands: the user's Trash.
    static bool inTrash(const QString& name)
    {
        const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files/";
        return QFile::exists(trash + name);
    }

    // The server's record of a document: its versions with their bytes and profiles.
    QJsonObject document(const QString& id) const
    {
        return server.control("GET", "/_test/documents/" + id).value("data").toObject();
    }
    QJsonObject version(const QString& id, int number) const
    {
        for (const QJsonValue& entry : document(id).value("versions").toArray()) {
            if (entry.toObject().value("version").toInt() == number)
                return entry.toObject();
        }
        return {};
    }
    static QByteArray contentOf(const QJsonObject& version)
    {
        return QByteArray::fromBase64(version.value("content_base64").toString().toLatin1());
    }

    // The logged requests whose method is `method` and whose raw target ends with `suffix`.
    QList<QJsonObject> requestsTo(const QByteArray& method, const QString& suffix) const
    {
        QList<QJsonObject> found;
        for (const QJsonObject& entry : requests()) {
            if (entry.value("method").toString() == method && entry.value("target").toString().endsWith(suffix))
                found.append(entry);
        }
        return found;
    }

    static QByteArray bodyOf(const QJsonObject& entry)
    {
        return QByteArray::fromBase64(entry.value("body_base64").toString().toLatin1());
    }

    QString token;
};

}  // namespace RestV2UploadSupport
