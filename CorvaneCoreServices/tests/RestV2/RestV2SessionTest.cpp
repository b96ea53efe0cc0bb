#include "RestV2TestSupport.h"

using namespace RestV2TestSupport;

namespace {

class RestV2SessionServer : public RestV2ServerTest {};

TEST_F(RestV2SessionServer, FactoryClientAsksForTheSignedInUser)
{
    const QString token = signIn();
    Global::setFullUserName("Someone Else");

    const auto client = this->client();
    ASSERT_TRUE(client);
    const auto* v2 = dynamic_cast<RestApiVersion2*>(client.get());
    ASSERT_TRUE(v2);
    EXPECT_EQ(v2->AUTHOR, "JDOE");
    EXPECT_TRUE(v2->validateParams());

    const UserTitleResult result = call([&] { return client->getCurrentUserInformation(); });

    EXPECT_EQ(result.state, ApiReturnState::Success);
    EXPECT_EQ(result.userTitle, "JDOE");
    EXPECT_EQ(Global::FullUserName(), "Jane Doe");
    EXPECT_EQ(Global::SAMLToken(), token);

    const QList<QJsonObject> log = requests();
    ASSERT_GE(log.size(), 2);
    const QJsonObject& discovery = log[log.size() - 2];
    EXPECT_EQ(discovery.value("method").toString(), "GET");
    EXPECT_EQ(discovery.value("path").toString(), "/api");
    EXPECT_EQ(header(discovery, "X-Auth-Token"), token);

    const QJsonObject& me = log.last();
    EXPECT_EQ(me.value("target").toString(), libraryPath("users/me"));
    EXPECT_EQ(me.value("status").toInt(), 200);
    EXPECT_EQ(header(me, "Cookie"), "X-Auth-Token=" + token);
    EXPECT_EQ(header(me, "Set-Cookie"), "X-Auth-Token=" + token + ";");
    EXPECT_EQ(header(me, "X-Auth-Token"), std::nullopt);
}

}  // namespace
