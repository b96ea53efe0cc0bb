/*
 * Starts a server with a state file, changes its documents over the client paths, stops it, and
 * starts another on the same file to see that nothing was lost. The state of each document is
 * taken as JSON before the first server ends and compared with what the second one reports.
 * Helpers take the server as an argument and get a new token for each call, so they work on either
 * one.
 */
#include "TestClient.h"
#include "TestServerFixture.h"

#include "Support/TestHome.h"

#include <QJsonArray>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace {

using CorvaneTest::TestServerFixture;

// What a user leaves on a server and expects after its restart: a new version
// with bytes that no text holds, a check-out with its comment, a new document
// and an audit line.
class StateFile : public testing::Test {
protected:
    // The caller owns the server, which lasts as long as the returned pointer. EXPECT is used
    // because ASSERT cannot return from a function that has a result, so a server that failed to
    // start is still returned.
    std::unique_ptr<TestServerFixture> start()
    {
        TestServerFixture::Options options;
        options.extraArguments = {"--state", stateFile};
        auto server = std::make_unique<TestServerFixture>(options);
        EXPECT_TRUE(server->isRunning()) << server->problems().toStdString();
        return server;
    }

    static HttpResponse act(TestServerFixture& server, const QByteArray& method, const QString& path,
                            const QByteArray& body)
    {
        const QString token = server.issueToken("JDOE");
        return TestClient(server.baseUrl(), server.caFile())
            .send(method, libraryPath(path),
                  {"X-Auth-Token: " + token.toUtf8(), "Content-Type: application/json", "Accept: application/json"},
                  body);
    }

    static HttpResponse upload(TestServerFixture& server, const QString& path, const QJsonObject& profile,
                               const QByteArray& bytes)
    {
        const QString token = server.issueToken("JDOE");
        // A random boundary makes it practically impossible for the uploaded bytes to contain it.
        const QByteArray boundary = "----------" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1();
        return TestClient(server.baseUrl(), server.caFile())
            .send("POST", libraryPath(path),
                  {"Content-Type: multipart/form-data; boundary=" + boundary, "X-Auth-Token: " + token.toUtf8()},
                  clientMultipart(boundary, profile, profile.value("name").toString() + ".txt", bytes));
    }

    // Everything the user did, on the server that is running.
    static void work(TestServerFixture& server)
    {
        // This has to come first: it adds version 3 to a document that had two, and the audit line
        // below is written to `LIB!1234.3`.
        ASSERT_EQ(upload(server, "/documents/LIB!1234.2/versions", {{"name", "Report"}, {"extension", "docx"}},
                         kBytes)
                      .status,
                  201);
        ASSERT_EQ(act(server, "POST", "/documents/LIB!4711.1/checkout",
                      R"({"comments":"Working on it","appname":"Corvane","due_date":"2024-03-05T14:07:09+01:00"})")
                      .status,
                  200);
        ASSERT_EQ(upload(server, "/folders/LIB!78/documents", {{"name", "Memo"}, {"extension", "txt"}}, "memo\n").status,
                  201);
        ASSERT_EQ(act(server, "POST", "/documents/LIB!1234.3/history", R"({"audit":{"activity":"print"}})").status,
                  200);
    }

    // Takes the id without a version, so the object covers the whole document, its list of
    // versions included.
    static QJsonObject stateOf(const TestServerFixture& server, const QString& id)
    {
        return server.control("GET", "/_test/documents/" + id).value("data").toObject();
    }

    // The seventh byte is zero, so the length must come from the array; converted as a plain
    // string it would stop after six. One is taken off `sizeof` for the closing zero, which leaves
    // 13 bytes.
    static inline const char kRawBytes[] = "PK\x03\x04\r\n\x00\xff tail";
    static inline const QByteArray kBytes{kRawBytes, sizeof(kRawBytes) - 1};
    // Both servers of a test get this same path, which is what links the second to the first.
    const QString stateFile = CorvaneTest::currentHome().root() + "/server-state.json";
    // The first two are in the default data set; the third is the number the uploaded memo
    // receives.
    const QStringList documents{"LIB!1234", "LIB!4711", "LIB!5002"};
};

TEST_F(StateFile, AServerStartedAgainWithItServesWhatTheLastOneHeld)
{
    QList<QJsonObject> before;
    {
        // The inner block ends the first server before the second starts, so that the two never
        // share the file while running.
        const auto first = start();
        // A failed ASSERT inside `work` only leaves `work`; this wrapper makes it stop the test
        // too.
        ASSERT_NO_FATAL_FAILURE(work(*first));
        for (const QString& id : documents)
            before << stateOf(*first, id);
    }
    // Two versions from the data set and one uploaded. Without this check, two empty or unchanged
    // states would also compare equal below.
    ASSERT_EQ(before[0].value("versions").toArray().size(), 3);

    const auto second = start();
    for (qsizetype i = 0; i < documents.size(); ++i)
        EXPECT_EQ(stateOf(*second, documents[i]), before[i]) << documents[i].toStdString();
    // Uploads go on from where the last server left off.
    EXPECT_EQ(upload(*second, "/folders/LIB!78/documents", {{"name", "Later"}, {"extension", "txt"}}, "later\n")
                  .json().value("data").toObject().value("id").toString(),
              "LIB!5003.1");
}

}  // namespace
