/*
 * Posts a body built by ApiHelper to a test server and compares what the server stored with what
 * was sent. post turns the asynchronous session into a blocking call, and the document id in its
 * answer leads to the stored version through the server's control requests. The body and the
 * Content-Type header must carry the same boundary, or the server cannot find the parts.
 */
#include "Session/ApiHelper.h"

#include "Platform/URLSession.h"
#include "TestServerFixture.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <future>

namespace {

struct Answer {
    // Stays 0 when no HTTP response came, so the check for 201 catches a failed connection too.
    int status = 0;
    QByteArray body;
};

Answer post(const QUrl& url, const QString& token, const QString& boundary, const QByteArray& body)
{
    URLRequest request(url, "POST");
    request.headers.set("Content-Type", "multipart/form-data; boundary=" + boundary);
    request.headers.set("Accept", "application/json");
    request.headers.set("X-Auth-Token", token);
    request.body = body;
    std::promise<Answer> done;
    URLSession session;
    session
        .dataTask(request,
                  [&](std::optional<QByteArray> data, std::optional<HTTPURLResponse> response, std::optional<URLError>) {
                      done.set_value({response ? response->statusCode : 0, data.value_or(QByteArray())});
                  })
        ->resume();
    // Waiting here keeps the promise alive for the handler that refers to it. The handler must run
    // on another thread or before resume returns, or this blocks forever.
    return done.get_future().get();
}

// A server parses the body the helper lays out into the profile and the file, byte for byte.
TEST(MultipartUpload, TheServerReceivesTheProfileAndTheFileIntact)
{
    CorvaneTest::TestServerFixture server;
    ASSERT_TRUE(server.isRunning()) << server.problems().toStdString();
    // Lets the TLS check accept the server's certificate, so it has to come before the request.
    qputenv("SSL_CERT_FILE", server.caFile().toUtf8());

    const QByteArray file("PK\x03\x04\r\n--not-the-boundary\r\n\x00\xff tail\r\n", 38);
    const QJsonObject profile{{"doc_profile", QJsonObject{{"name", "Memo"}, {"extension", "bin"}, {"class", "DOC"}}}};
    ApiHelper helper;
    const QString boundary = helper.generateBoundary();
    const QByteArray body = helper.createBody({}, boundary, QJsonDocument(profile).toJson(QJsonDocument::Compact),
                                              file, QString::fromUtf8("Memo Ü.bin"));

    const Answer answer = post(QUrl(server.baseUrl() + "/api/v2/customers/42/libraries/LIB/folders/LIB!78/documents"),
                               server.issueToken("JDOE"), boundary, body);
    // Cleared ahead of the checks on the answer, since a failing ASSERT leaves the test at once.
    qunsetenv("SSL_CERT_FILE");
    ASSERT_EQ(answer.status, 201) << answer.body.toStdString();
    const QString id = QJsonDocument::fromJson(answer.body).object()["data"].toObject()["id"].toString();
    ASSERT_TRUE(id.endsWith(".1")) << id.toStdString();

    const QJsonObject stored =
        server.control("GET", "/_test/documents/" + id.section('.', 0, 0)).value("data").toObject();
    const QJsonObject version = stored["versions"].toArray().at(0).toObject();
    EXPECT_EQ(QByteArray::fromBase64(version["content_base64"].toString().toLatin1()), file);
    // This is the profile's name, not the announced file name "Memo Ü.bin".
    EXPECT_EQ(version["name"].toString(), "Memo");
    EXPECT_EQ(version["extension"].toString(), "bin");
}

}  // namespace
