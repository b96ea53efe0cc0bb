#pragma once

#include "RestV2TestSupport.h"

#include "Support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <functional>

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

    // A new version of "LIB!1234.2" without deleteTempFile: one request with
    // the multipart headers, the token, a length and no cookie; the file stays.
    void expectNewVersionRequestHeaders()
    {
        const QString path = writeFile(homePath("Report (1234.v2).docx"), "bytes");
        const auto client = this->client();
        call([&] { return client->uploadDocumentAsNewVersion("LIB!1234.2", path, {}, false, {}, {}, true); });

        const QList<QJsonObject> uploads = requestsTo("POST", "/versions");
        ASSERT_EQ(uploads.size(), 1);
        const QJsonObject& upload = uploads.first();
        EXPECT_TRUE(QRegularExpression("^multipart/form-data; boundary=-{10}[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")
                        .match(header(upload, "Content-Type").value_or(QString()))
                        .hasMatch());
        EXPECT_EQ(header(upload, "Accept"), "application/json");
        EXPECT_EQ(header(upload, "Connection"), "Keep-Alive");
        EXPECT_EQ(header(upload, "X-Auth-Token"), token);
        EXPECT_EQ(header(upload, "Content-Length"), QString::number(bodyOf(upload).size()));
        EXPECT_EQ(header(upload, "Transfer-Encoding"), std::nullopt);
        EXPECT_EQ(header(upload, "Set-Cookie"), std::nullopt);
        EXPECT_TRUE(QFile::exists(path)) << "kept without deleteTempFile";
    }

    // Replaces the file of "LIB!1234.2" from the checkout folder, with and
    // without Save and Sync: the version takes the new bytes, and the file and
    // its side file stay only when saved and synced. `check` sees each request the server got.
    void expectReplacedBothWays(const std::function<void(const QJsonObject& upload)>& check)
    {
        const QString folder = Global::getDownloadDirectory();
        for (const bool saveAndSync : {true, false}) {
            SCOPED_TRACE(saveAndSync);
            server.control("DELETE", "/_test/requests");
            const QByteArray content = saveAndSync ? "synced content\n" : "replaced content\n";
            const QString path = writeFile(folder + "Report (1234.v2).docx", content);
            const QString sideFile = writeFile(folder + ".Report (1234.v2).prf", "side file");
            const auto client = this->client();

            const StatusMessageResult result =
                call([&] { return client->replaceOriginal("LIB!1234.2", path, {}, saveAndSync, {}, {}); });

            EXPECT_EQ(result.state, ApiReturnState::Success) << result.errorDescription.toStdString();
            EXPECT_TRUE(result.status);
            EXPECT_EQ(result.message, "#1234.v2 | LIB | Report");
            EXPECT_EQ(contentOf(version("LIB!1234", 2)), content);
            EXPECT_EQ(document("LIB!1234").value("versions").toArray().size(), 2);
            EXPECT_EQ(QFile::exists(path), saveAndSync);
            EXPECT_EQ(QFile::exists(sideFile), saveAndSync);
            const QList<QJsonObject> replaces = requestsTo("PUT", "/file");
            EXPECT_EQ(replaces.size(), 1);
            if (!replaces.isEmpty())
                check(replaces.first());
        }
    }

    QString token;
};

}  // namespace RestV2UploadSupport
