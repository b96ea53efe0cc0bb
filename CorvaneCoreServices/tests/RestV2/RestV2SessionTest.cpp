/*
 * Follows a client from its creation to its first operation and checks how discovery decides
 * whether it may run. The first test reads the server's log to see the discovery request followed
 * by the user request, and how each carries the token. The second part replaces the discovery
 * reply with a table of good and bad ones. A client is created in each case, but an invalid one
 * answers its operations with an error and sends nothing.
 */
#include "RestV2TestSupport.h"

using namespace RestV2TestSupport;

namespace {

class RestV2SessionServer : public RestV2ServerTest {};

TEST_F(RestV2SessionServer, FactoryClientAsksForTheSignedInUser)
{
    const QString token = signIn();
    // A wrong name on purpose, so that finding "Jane Doe" later proves that the reply was stored.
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
    // Taken from the end of the log, since signing in may have left earlier entries. The last two
    // must be discovery and then the user request.
    const QJsonObject& discovery = log[log.size() - 2];
    EXPECT_EQ(discovery.value("method").toString(), "GET");
    EXPECT_EQ(discovery.value("path").toString(), "/api");
    // Discovery sends the token in its own header, while the operation below sends it as a cookie
    // and must leave this header out.
    EXPECT_EQ(header(discovery, "X-Auth-Token"), token);

    const QJsonObject& me = log.last();
    EXPECT_EQ(me.value("target").toString(), libraryPath("users/me"));
    EXPECT_EQ(me.value("status").toInt(), 200);
    EXPECT_EQ(header(me, "Cookie"), "X-Auth-Token=" + token);
    EXPECT_EQ(header(me, "Set-Cookie"), "X-Auth-Token=" + token + ";");
    EXPECT_EQ(header(me, "X-Auth-Token"), std::nullopt);
}

}  // namespace

namespace {

// ---- Discovery outcomes ----

struct DiscoveryCase {
    const char* name;
    QJsonObject fault;  // on GET /api; empty: the server's own reply
    // What validateParams() must say after discovery. It also selects which half of the test's
    // checks applies.
    bool valid;
    QString errorCode;         // what an operation then hands out
    QString errorDescription;
};

const QString kDefaultText = QStringLiteral("Your session token has expired or is no longer active.");

QJsonObject discoveryFault(int status, const QByteArray& body, const QString& contentType = "application/json")
{
    // The pattern is anchored at both ends, so the fault hits discovery and leaves longer paths
    // such as the user request alone.
    return QJsonObject{{"method", "GET"}, {"path", "^/api$"}, {"status", status},
                       {"body", QString::fromUtf8(body)}, {"content_type", contentType}};
}

QByteArray authenticated(const QByteArray& user, const QByteArray& vell, const QByteArray& status = "authenticated")
{
    // The arguments are pasted in as raw JSON, so user and vell must be complete values. With "{}"
    // for both the result is {"data":{"auth_status":"authenticated","user":{},"vell":{}}}.
    return R"({"data":{"auth_status":")" + status + R"(","user":)" + user + R"(,"vell":)" + vell + "}}";
}

const QByteArray kUser = R"({"customer_id":42,"id":"JDOE"})";
const QByteArray kVell = R"({"preferred_library":"LIB","libraries":[{"alias":"LIB"}]})";

// A client is valid when the status says authenticated in any case of letters, the customer id is
// a number, and a user id and a library are found. An empty preferred library falls back to the
// first entry that has an alias, so {"name":"x"} is passed over and "LIB" taken. A 401 or a
// not-authenticated reply gives the default text in place of the body's "Expired", while the 403
// hands out its own code and joins its two messages as "Blocked - Ask".
const DiscoveryCase kDiscoveryCases[] = {
    {"ServerReply", {}, true, "", ""},
    {"AuthenticatedInCapitals", discoveryFault(200, authenticated(kUser, kVell, "AUTHENTICATED")), true, "", ""},
    {"NoPreferredLibraryTakesTheFirstAlias",
     discoveryFault(200, authenticated(kUser, R"({"preferred_library":"","libraries":[{"name":"x"},{"alias":"LIB"}]})")),
     true, "", ""},
    {"NoAliasLeavesTheLibraryEmpty",
     discoveryFault(200, authenticated(kUser, R"({"libraries":[{"name":"x"}]})")), false, "", kDefaultText},
    {"CustomerIdAsText", discoveryFault(200, authenticated(R"({"customer_id":"42","id":"JDOE"})", kVell)), false, "",
     kDefaultText},
    {"NoUserId", discoveryFault(200, authenticated(R"({"customer_id":42})", kVell)), false, "", kDefaultText},
    {"NotAuthenticated",
     discoveryFault(200, R"({"data":{"auth_status":"not-authenticated"},"error":{"code":"E401","message":"Expired"}})"),
     false, "", kDefaultText},
    {"Status401", discoveryFault(401, R"({"error":{"code":"E401","message":"Expired"}})"), false, "", kDefaultText},
    {"Status403WithErrorBody",
     discoveryFault(403, R"({"error":{"code":"E403","detailed_error_message":"Blocked","code_message":"Ask"}})"), false,
     "E403", "Blocked - Ask"},
    {"Status500Html", discoveryFault(500, "<html><body>Down</body></html>", "text/html"), false, "{code}", ""},
    {"ClosedConnection", QJsonObject{{"method", "GET"}, {"path", "^/api$"}, {"close", true}}, false, "", "{any}"},
};

class RestV2SessionDiscovery : public RestV2ServerTest, public testing::WithParamInterface<DiscoveryCase> {};

TEST_P(RestV2SessionDiscovery, DecidesWhetherTheClientMayRun)
{
    const DiscoveryCase& row = GetParam();
    signIn();
    // Fetched before the fault is added, so that the fault meets the client's discovery and not
    // the login manager's requests.
    LoginManager::shared();
    if (!row.fault.isEmpty()) {
        ASSERT_TRUE(server.addFault(row.fault));
    }

    const auto client = this->client();
    ASSERT_TRUE(client);
    // Counted after creation, as discovery has been logged by then. From here on an invalid client
    // must add nothing.
    const qsizetype sentBefore = requests().size();
    const auto* v2 = dynamic_cast<RestApiVersion2*>(client.get());
    EXPECT_EQ(v2->validateParams(), row.valid);

    // The same operation is asked of valid and invalid clients. For an invalid one it returns the
    // error kept from discovery.
    const UserTitleResult result = call([&] { return client->getCurrentUserInformation(); });
    if (row.valid) {
        EXPECT_EQ(result.state, ApiReturnState::Success);
        EXPECT_EQ(requests().last().value("target").toString(), libraryPath("users/me"));
        return;
    }
    EXPECT_EQ(result.state, ApiReturnState::Error);
    EXPECT_EQ(requests().size(), sentBefore) << "an invalid client sent a request";
    // "{code}": the parse error's code and text; "{any}": the transport error's text.
    if (row.errorCode == "{code}") {
        // Only the presence of a code and a text is checked, since the wording comes from the
        // parser and not from the test's reply.
        EXPECT_FALSE(result.errorCode.isEmpty());
        EXPECT_FALSE(result.errorDescription.isEmpty());
    } else if (row.errorDescription == "{any}") {
        // A closed connection brings no reply to take a code from, so the code stays empty and
        // only the text is filled.
        EXPECT_EQ(result.errorCode, "");
        EXPECT_FALSE(result.errorDescription.isEmpty());
    } else {
        EXPECT_EQ(result.errorCode, row.errorCode);
        EXPECT_EQ(result.errorDescription, row.errorDescription);
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, RestV2SessionDiscovery, testing::ValuesIn(kDiscoveryCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
