/*
 * Checks uploads whose body is read from an open file between a fixed head and tail. The fixture
 * starts a loopback HTTPS server with certificates made for the test, sends requests through one
 * URLSession and waits for each reply. The tests then compare what the server recorded with what
 * was meant to be sent, including after a redirect and when the file shrinks before sending.
 */
#include "Platform/URLSession.h"

#include "LoopbackHttpsServer.h"
#include "Rest/RestExchange.h"
#include "Support/TestCertificates.h"
#include "Support/TestHome.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Outcome of one request, filled in by the completion handler; a failed transfer leaves the
// response empty and sets the error.
struct Reply {
    std::optional<HTTPURLResponse> response;
    std::optional<URLError> error;
};

class URLSessionStreamedBodyTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_certificates = CorvaneTest::makeTestCertificates(CorvaneTest::currentHome().root() + "/certificates");
        ASSERT_TRUE(m_certificates.ok);
        // Names the test's own CA as the one to trust, before any request is sent; the server's
        // certificate is signed by no public authority.
        qputenv("SSL_CERT_FILE", m_certificates.caFile.toUtf8());
        server = std::make_unique<LoopbackHttpsServer>(m_certificates);
        ASSERT_TRUE(server->isListening());
        server->route("/upload", CannedReply::answer(201, "{}"));
        // Status 307 requires the client to repeat the same method and body at the new address.
        server->route("/moved", CannedReply::redirect(307, "/upload"));
    }
    // The variable belongs to the whole process and would otherwise carry over into later tests.
    void TearDown() override { qunsetenv("SSL_CERT_FILE"); }

    // The path is the same for every call, which lets a test change the file behind an opened one.
    // Closing before opening again makes sure the bytes have been written out.
    std::shared_ptr<const OpenedFile> openFile(const QByteArray& bytes)
    {
        const QString path = CorvaneTest::currentHome().home() + "/upload.bin";
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        return OpenedFile::open(path);
    }

    Reply send(const QByteArray& path, std::shared_ptr<const OpenedFile> file, const QByteArray& method = "POST")
    {
        URLRequest request(server->url(QString::fromLatin1(path)), method);
        // Head and tail are 5 bytes each, so a body is 10 bytes longer than its file.
        request.streamedBody = std::make_shared<const StreamedBody>("head:", std::move(file), ":tail");
        Reply reply;
        // The call returns after the handler has run, so capturing the local reply by reference is
        // sound.
        RestExchange::sendAndWait(session, request,
                                  [&reply](std::optional<QByteArray>, std::optional<HTTPURLResponse> response,
                                           std::optional<URLError> error) {
                                      reply = {std::move(response), std::move(error)};
                                  });
        return reply;
    }

    // Keeps the order of the server's record, so last() is the newest request for that path.
    QList<ReceivedRequest> received(const QByteArray& path) const
    {
        QList<ReceivedRequest> found;
        for (const ReceivedRequest& request : server->requests()) {
            if (request.path == path)
                found.append(request);
        }
        return found;
    }

    CorvaneTest::TestCertificates m_certificates;
    // Declared before the session, which is built from it and is destroyed first.
    CookieJar jar;
    URLSession session{jar};
    std::unique_ptr<LoopbackHttpsServer> server;
};

TEST_F(URLSessionStreamedBodyTest, SendsTheBodyWithItsLengthAndNotChunked)
{
    // 3145745 bytes, deliberately no multiple of 1024, so the last read of the file is a partial
    // one. With head and tail the length must be 3145755.
    const QByteArray content(3 * 1024 * 1024 + 17, 'z');
    for (const QByteArray method : {"POST", "PUT"}) {
        SCOPED_TRACE(method.constData());
        const Reply reply = send("/upload", openFile(content), method);
        ASSERT_TRUE(reply.response);
        EXPECT_EQ(reply.response->statusCode, 201);
        // The server keeps earlier requests, so the second round has to look at the newest.
        const ReceivedRequest landed = received("/upload").last();
        EXPECT_EQ(landed.method, method);
        EXPECT_EQ(landed.body, "head:" + content + ":tail");
        EXPECT_EQ(landed.headers.value("Content-Length"), QString::number(content.size() + 10));
        EXPECT_FALSE(landed.headers.contains("Transfer-Encoding"));
    }
}

TEST_F(URLSessionStreamedBodyTest, ARedirectThatKeepsTheBodySendsItFromItsStartAgain)
{
    const QByteArray content(200000, 'q');
    const Reply reply = send("/moved", openFile(content));
    ASSERT_TRUE(reply.response);
    EXPECT_EQ(reply.response->statusCode, 201);
    // The server received the full body before redirecting, so the file had been read to its end
    // and must be read from the start for the second request.
    ASSERT_EQ(received("/moved").size(), 1);
    EXPECT_EQ(received("/moved").first().body, "head:" + content + ":tail");
    ASSERT_EQ(received("/upload").size(), 1);
    EXPECT_EQ(received("/upload").first().body, "head:" + content + ":tail");
}

TEST_F(URLSessionStreamedBodyTest, AFileThatChangedSinceOpeningEndsTheTransferWithAnError)
{
    const auto file = openFile(QByteArray(100000, 'a'));
    QFile changed(CorvaneTest::currentHome().home() + "/upload.bin");
    // Shortens the file on disk after it was opened, leaving 60000 bytes fewer than the body was
    // built for.
    ASSERT_TRUE(changed.resize(40000));

    const Reply reply = send("/upload", file);
    // Although the route would answer 201, a body cut short must not count as delivered.
    EXPECT_FALSE(reply.response);
    ASSERT_TRUE(reply.error);
    EXPECT_EQ(reply.error->description, "The file being sent could not be read or changed its size.");
}

}  // namespace
