/*
 * Tests the dialog pages of the test server and the replies they are told to give. A test sets a
 * reply through a control address and then reads it back as the page would, or looks for it in the
 * page itself. Further tests ask the TLS origin, the frame origin and the plain origin for the
 * same addresses and tell by the title which page each one serves.
 */
#include "ServerTest.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

namespace {

using DialogPagesTest = ServerTest;

TEST_F(DialogPagesTest, TheDialogRepliesAsTheTestSetItAndWaitsUntilThen)
{
    // An empty object means that no reply has been set yet.
    EXPECT_EQ(client.get("/dialogs/reply").json(), QJsonObject());
    const QJsonObject reply{{"via", "navigate"}, {"query", "action=0&selected=LIB!77"}, {"frame", true}};
    EXPECT_EQ(server.control("POST", "/_test/dialog-reply", reply).value("data").toObject(), reply);
    EXPECT_EQ(client.get("/dialogs/reply").json(), reply);

    // Refused are an unknown way to reply, a message without a body and a query that is not a
    // string.
    for (const QJsonObject& bad : {QJsonObject{{"via", "post"}}, QJsonObject{{"via", "message"}},
                                   QJsonObject{{"via", "navigate"}, {"query", 3}}})
        EXPECT_TRUE(server.control("POST", "/_test/dialog-reply", bad).contains("error"));
    // A refused reply leaves the earlier one in force.
    EXPECT_EQ(client.get("/dialogs/reply").json(), reply);
}

TEST_F(DialogPagesTest, ADialogsOwnReplyGoesBeforeTheOneForAll)
{
    const QJsonObject forAll{{"via", "navigate"}, {"query", "action=0&selected=LIB!77"}};
    const QJsonObject ofProperties{{"dialog", "document-properties"}, {"via", "message"}, {"body", QJsonObject{{"type", "cancel"}}}};
    server.control("POST", "/_test/dialog-reply", forAll);
    // This reply names its dialog, so it is kept beside the general one and does not replace it.
    server.control("POST", "/_test/dialog-reply", ofProperties);
    EXPECT_TRUE(server.control("POST", "/_test/dialog-reply", QJsonObject{{"dialog", "other"}, {"via", "navigate"}, {"query", ""}})
                    .contains("error"));

    EXPECT_EQ(client.get("/dialogs/reply?dialog=document-properties").json(), ofProperties);
    // No reply was set for the file picker by name, so it falls back to the general one.
    EXPECT_EQ(client.get("/dialogs/reply?dialog=file-picker").json(), forAll);
    // The page asks for the reply of the dialog it stands for.
    EXPECT_TRUE(client.get("/dialogs/document-properties/index.html").body.contains("/dialogs/reply?dialog="));
}

// A dialog that replies before its page has loaded: the page carries the
// reply it is served with, and its image comes as late as the reply says.
TEST_F(DialogPagesTest, ADialogCanReplyBeforeItsPageHasLoaded)
{
    // An unknown moment is refused, and so is "srcdoc" together with a message.
    for (const QJsonObject& bad : {QJsonObject{{"via", "navigate"}, {"query", ""}, {"at", "later"}},
                                   QJsonObject{{"via", "message"}, {"body", "x"}, {"at", "srcdoc"}}})
        EXPECT_TRUE(server.control("POST", "/_test/dialog-reply", bad).contains("error"));
    // The query holds "</script>" on purpose. The reply is written into a script in the page, and
    // an HTML parser ends a script at that tag even inside a quoted string, so the server has to
    // escape it.
    const QJsonObject reply{{"via", "navigate"}, {"query", "action=0&selected=</script>"}, {"at", "onload"},
                            {"slowImageMs", 400}};
    ASSERT_TRUE(server.control("POST", "/_test/dialog-reply", reply).contains("data"));

    const QByteArray page = client.get("/dialogs/file-picker/index.html?protocol=wkwebview").body;
    // The 400 of slowImageMs turns up as the ms parameter of the image address.
    EXPECT_TRUE(page.contains("<img src=\"/dialogs/slow-image?ms=400\">")) << page.toStdString();
    EXPECT_TRUE(page.contains("\"at\":\"onload\"")) << page.toStdString();
    EXPECT_FALSE(page.contains("selected=</script>")) << "the reply cannot end the page's script";

    QElapsedTimer clock;
    clock.start();
    const HttpResponse image = client.get("/dialogs/slow-image?ms=400");
    // Only a lower bound is checked, because a busy machine may take longer than the 400 ms asked
    // for.
    EXPECT_GE(clock.elapsed(), 400);
    EXPECT_EQ(image.status, 200);
    EXPECT_TRUE(image.body.startsWith("GIF89a"));
}

TEST_F(DialogPagesTest, EachOriginServesItsOwnPageAtTheDialogsAddress)
{
    const QUrl frameOrigin(server.frameOrigin());
    // Browsers keep cookies by host and not by port, so the frame's origin needs another host
    // name, and not just another port, to have cookies apart from the client's.
    ASSERT_EQ(frameOrigin.host(), "localhost");
    ASSERT_NE(frameOrigin.port(), int(server.port()));
    TestClient frameClient(server.frameOrigin(), server.caFile());

    for (const char* dialog : {"/dialogs/file-picker/index.html", "/dialogs/document-properties/index.html"}) {
        const HttpResponse page = client.get(dialog);
        EXPECT_EQ(page.status, 200) << dialog;
        EXPECT_TRUE(page.body.contains("<title>Test dialog</title>")) << dialog;
        // The page carries the origin as a JSON list of one item. The expected text is made in the
        // compact form, since the search compares it byte for byte.
        EXPECT_TRUE(page.body.contains(QJsonDocument(QJsonArray{server.frameOrigin()}).toJson(QJsonDocument::Compact)));
        EXPECT_TRUE(frameClient.get(dialog).body.contains("<title>Frame of another origin</title>")) << dialog;
    }
    EXPECT_EQ(frameClient.get("/frame/report?cookies=").status, 204);
}

TEST_F(DialogPagesTest, APlainOriginServesWithoutTlsAndEveryOriginServesTheForeignPage)
{
    const QUrl plain(server.plainOrigin());
    ASSERT_EQ(plain.scheme(), "http");
    ASSERT_EQ(plain.host(), "localhost");
    TestClient plainClient(server.plainOrigin(), server.caFile());
    EXPECT_TRUE(plainClient.get("/dialogs/file-picker/index.html").body.contains("<title>Frame of another origin</title>"));

    // The target has a "?" and an "&" of its own. They must be encoded inside "to", or "selected"
    // would be read as a parameter of the foreign page; decoding "to" below has to give the whole
    // address back.
    const QString to = server.baseUrl() + "/dialogs/file-picker/index.html?action=0&selected=LIB!77";
    const QString page = CorvaneTest::TestServerFixture::foreignPage(server.plainOrigin(), to);
    ASSERT_TRUE(page.startsWith(server.plainOrigin() + "/foreign/page?to="));
    EXPECT_EQ(QUrlQuery(QUrl(page)).queryItemValue("to", QUrl::FullyDecoded), to);
    for (TestClient* origin : {&client, &plainClient}) {
        // path() drops the query, so the foreign page is asked for without its "to" here.
        const HttpResponse foreign = origin->get(QUrl(page).path());
        EXPECT_EQ(foreign.status, 200);
        EXPECT_TRUE(foreign.body.contains("<title>Page of another origin</title>"));
    }
    EXPECT_EQ(plainClient.get("/foreign/report?qt=undefined").status, 204);

    // A navigating reply may give a whole address in "to" in place of a "query".
    const QJsonObject leave{{"via", "navigate"}, {"to", page}};
    EXPECT_EQ(server.control("POST", "/_test/dialog-reply", leave).value("data").toObject(), leave);
}

}  // namespace
