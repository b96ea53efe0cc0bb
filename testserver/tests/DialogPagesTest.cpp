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
