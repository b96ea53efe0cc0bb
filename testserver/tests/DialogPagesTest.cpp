#include "ServerTest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace {

using DialogPagesTest = ServerTest;

TEST_F(DialogPagesTest, TheDialogRepliesAsTheTestSetItAndWaitsUntilThen)
{
    EXPECT_EQ(client.get("/dialogs/reply").json(), QJsonObject());
    const QJsonObject reply{{"via", "navigate"}, {"query", "action=0&selected=LIB!77"}, {"frame", true}};
    EXPECT_EQ(server.control("POST", "/_test/dialog-reply", reply).value("data").toObject(), reply);
    EXPECT_EQ(client.get("/dialogs/reply").json(), reply);

    for (const QJsonObject& bad : {QJsonObject{{"via", "post"}}, QJsonObject{{"via", "message"}},
                                   QJsonObject{{"via", "navigate"}, {"query", 3}}})
        EXPECT_TRUE(server.control("POST", "/_test/dialog-reply", bad).contains("error"));
    EXPECT_EQ(client.get("/dialogs/reply").json(), reply);
}

TEST_F(DialogPagesTest, ADialogsOwnReplyGoesBeforeTheOneForAll)
{
    const QJsonObject forAll{{"via", "navigate"}, {"query", "action=0&selected=LIB!77"}};
    const QJsonObject ofProperties{{"dialog", "document-properties"}, {"via", "message"}, {"body", QJsonObject{{"type", "cancel"}}}};
    server.control("POST", "/_test/dialog-reply", forAll);
    server.control("POST", "/_test/dialog-reply", ofProperties);
    EXPECT_TRUE(server.control("POST", "/_test/dialog-reply", QJsonObject{{"dialog", "other"}, {"via", "navigate"}, {"query", ""}})
                    .contains("error"));

    EXPECT_EQ(client.get("/dialogs/reply?dialog=document-properties").json(), ofProperties);
    EXPECT_EQ(client.get("/dialogs/reply?dialog=file-picker").json(), forAll);
    // The page asks for the reply of the dialog it stands for.
    EXPECT_TRUE(client.get("/dialogs/document-properties/index.html").body.contains("/dialogs/reply?dialog="));
}

TEST_F(DialogPagesTest, EachOriginServesItsOwnPageAtTheDialogsAddress)
{
    const QUrl frameOrigin(server.frameOrigin());
    ASSERT_EQ(frameOrigin.host(), "localhost");
    ASSERT_NE(frameOrigin.port(), int(server.port()));
    TestClient frameClient(server.frameOrigin(), server.caFile());

    for (const char* dialog : {"/dialogs/file-picker/index.html", "/dialogs/document-properties/index.html"}) {
        const HttpResponse page = client.get(dialog);
        EXPECT_EQ(page.status, 200) << dialog;
        EXPECT_TRUE(page.body.contains("<title>Test dialog</title>")) << dialog;
        EXPECT_TRUE(page.body.contains(QJsonDocument(QJsonArray{server.frameOrigin()}).toJson(QJsonDocument::Compact)));
        EXPECT_TRUE(frameClient.get(dialog).body.contains("<title>Frame of another origin</title>")) << dialog;
    }
    EXPECT_EQ(frameClient.get("/frame/report?cookies=").status, 204);
}

}  // namespace
