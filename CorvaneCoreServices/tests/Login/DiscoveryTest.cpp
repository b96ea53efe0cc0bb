/*
 * Checks what LoginManager makes of the server's reply to GET /api: the API version, the base
 * address, the OAuth flag and the sign-in address with its flow. Making the manager already runs a
 * discovery, so the table test puts the user configuration and the wanted reply in place first and
 * asks for LoginManager::shared() afterwards. Further tests cover a discovery that fails after a
 * good one and the headers it sends. The last two use an empty or unusable server name and run
 * without the server fixture.
 */
#include "LoginTestSupport.h"

#include "Foundation/Constants.h"

#include <QJsonDocument>

#include <optional>

using namespace LoginTestSupport;

namespace {

// None stands for an empty sign-in address, Token for "/login/oauth2/authorize" with response type
// "token", Code for "/auth/oauth2/authorize" with a code challenge.
enum class Flow { None, Token, Code };

// One discovery reply and what the login manager makes of it. In the texts,
// "{origin}" stands for "https://127.0.0.1:<port>" and "{server}" for "127.0.0.1:<port>".
struct DiscoveryCase {
    const char* name;
    QString discoveryMode;   // the server's own reply; empty when a forced reply is given
    QByteArray forcedBody;   // a reply forced on GET /api
    int forcedStatus = 200;
    bool closeConnection = false;
    // "v3" isn't offered in either row that asks for it, and v1 is the result both times, even
    // where the server offers only v2; its address is then built from the server name.
    QString configuredApiVersion;  // "Api Version" of the user file; none when empty
    // Expected from initialize(). It is true for valid JSON without usable content too, such as
    // "[1,2]", which leaves version and address empty.
    bool initialized;
    QString apiVersion;
    QString baseUrl;
    // The flag alone doesn't tell the flow: CapitalV1WithOAuthUsesTheTokenFlow has it true with
    // the token flow, NoVersionCounts has it false with the code flow.
    bool oauth;
    Flow flow;
};

// Both arguments go in as raw JSON text, so a row can put a wrong type where an array belongs: the
// text "v2" in its quotes, without capabilities, gives {"data":{"versions":"v2"}}.
QByteArray versionsReply(const QByteArray& versions, const QByteArray& capabilities = {})
{
    QByteArray data = "{\"versions\":" + versions;
    if (!capabilities.isEmpty())
        data += ",\"capabilities\":" + capabilities;
    return "{\"data\":" + data + "}}";
}

const QByteArray kV1V2 = R"([{"name":"v1","url":"https://h.example/api/v1"},{"name":"v2","url":"https://h.example/api/v2"}])";
const QByteArray kOAuth = R"(["oauth"])";

// Names are compared as plain text and the highest wins: "v10" sorts below "v2" because '1' comes
// before '2', and "V2" below "v1" because capitals come before small letters. An entry whose url
// is missing, or which has a member that is not a text, is passed over, and the others still
// count. Among replies that give a version, the code flow needs v2 and the capability spelled
// exactly "oauth"; "OAuth" doesn't count.
const DiscoveryCase kCases[] = {
    {"OAuthServerWithV2", "normal", {}, 200, false, {}, true, "v2", "{origin}/api/v2", true, Flow::Code},
    {"V1OnlyServer", "v1-only", {}, 200, false, {}, true, "v1", "{origin}/api/v1", false, Flow::Token},
    {"EmptyDataObject", "empty", {}, 200, false, {}, true, "v1", "https://{server}/api/v1", false, Flow::Token},
    {"NonJsonBody", "broken", {}, 200, false, {}, false, "", "", false, Flow::None},
    {"Status401", {}, R"({"error":{"code":"E401","message":"Unauthorized"}})", 401, false, {}, false, "", "", false,
     Flow::None},
    {"Status500", {}, R"({"error":"server_error"})", 500, false, {}, false, "", "", false, Flow::None},
    {"ClosedConnection", {}, {}, 200, true, {}, false, "", "", false, Flow::None},
    {"JsonArray", {}, "[1,2]", 200, false, {}, true, "", "", false, Flow::Token},
    {"ObjectWithoutData", {}, R"({"versions":[]})", 200, false, {}, true, "", "", false, Flow::Token},
    {"DataNotAnObject", {}, R"({"data":[1]})", 200, false, {}, true, "", "", false, Flow::Token},
    {"VersionsNotAnArray", {}, versionsReply("\"v2\"", kOAuth), 200, false, {}, true, "v1", "https://{server}/api/v1",
     false, Flow::Token},
    {"UrlIsANumber", {}, versionsReply(R"([{"name":"v2","url":2},{"name":"v1","url":"https://h.example/api/v1"}])", kOAuth),
     200, false, {}, true, "v1", "https://h.example/api/v1", true, Flow::Token},
    {"VersionWithANonTextMember", {},
     versionsReply(R"([{"name":"v2","url":"https://h.example/api/v2","id":2},{"name":"v1","url":"https://h.example/api/v1"}])"),
     200, false, {}, true, "v1", "https://h.example/api/v1", false, Flow::Token},
    {"NoVersionCounts", {}, versionsReply(R"([{"name":"v2"}])", kOAuth), 200, false, {}, true, "", "", false,
     Flow::Code},
    {"CapitalV2SortsBelowV1", {},
     versionsReply(R"([{"name":"V2","url":"https://h.example/api/v2"},{"name":"v1","url":"https://h.example/api/v1"}])",
                   kOAuth),
     200, false, {}, true, "v1", "https://h.example/api/v1", true, Flow::Token},
    {"CapitalV2WithoutOAuth", {},
     versionsReply(R"([{"name":"V2","url":"https://h.example/api/v2"},{"name":"v1","url":"https://h.example/api/v1"}])"),
     200, false, {}, true, "v1", "https://h.example/api/v1", false, Flow::Token},
    {"CapitalV1WithOAuthUsesTheTokenFlow", {}, versionsReply(R"([{"name":"V1","url":"https://h.example/api/v1"}])", kOAuth),
     200, false, {}, true, "V1", "https://h.example/api/v1", true, Flow::Token},
    {"V10SortsBelowV2", {},
     versionsReply(R"([{"name":"v1","url":"https://h.example/api/v1"},{"name":"v10","url":"https://h.example/api/v10"},{"name":"v2","url":"https://h.example/api/v2"}])",
                   kOAuth),
     200, false, {}, true, "v2", "https://h.example/api/v2", true, Flow::Code},
    {"V2WithoutOAuth", {}, versionsReply(kV1V2), 200, false, {}, true, "v2", "https://h.example/api/v2", false,
     Flow::Token},
    {"CapabilityInOtherCase", {}, versionsReply(kV1V2, R"(["OAuth"])"), 200, false, {}, true, "v2",
     "https://h.example/api/v2", false, Flow::Token},
    {"CapabilitiesNotAnArray", {}, versionsReply(kV1V2, R"("oauth")"), 200, false, {}, true, "v2",
     "https://h.example/api/v2", false, Flow::Token},
    {"ConfiguredCapitalV2", "normal", {}, 200, false, "V2", true, "v2", "{origin}/api/v2", true, Flow::Code},
    {"ConfiguredV3WithV1Offered", "v1-only", {}, 200, false, "v3", true, "v1", "{origin}/api/v1", false, Flow::Token},
    {"ConfiguredV3WithOnlyV2Offered", {}, versionsReply(R"([{"name":"v2","url":"https://h.example/api/v2"}])", kOAuth),
     200, false, "v3", true, "v1", "https://{server}/api/v1", true, Flow::Token},
};

// GoogleTest finds this by the type of its argument and prints the row's name on a failure instead
// of the struct's bytes.
void PrintTo(const DiscoveryCase& c, std::ostream* out) { *out << c.name; }

class Discovery : public LoginServerTest, public testing::WithParamInterface<DiscoveryCase> {
protected:
    QString expand(QString text) const
    {
        return text.replace("{origin}", origin()).replace("{server}", server.serverName());
    }
};

TEST_P(Discovery, GivesTheVersionAddressOAuthAndFlowOfTheReply)
{
    const DiscoveryCase& c = GetParam();
    if (!c.configuredApiVersion.isEmpty())
        writeUserConfiguration({{"Api Version", c.configuredApiVersion}});
    if (!c.discoveryMode.isEmpty()) {
        ASSERT_TRUE(server.setSwitches({{"discovery", c.discoveryMode}}));
    } else {
        // The fault has to answer two discoveries, the manager's own and the initialize() further
        // down. The anchored path keeps it off other addresses below /api.
        QJsonObject fault{{"method", "GET"}, {"path", "^/api$"}, {"status", c.forcedStatus},
                          {"body", QString::fromUtf8(c.forcedBody)}};
        if (c.closeConnection)
            fault.insert("close", true);
        ASSERT_TRUE(server.addFault(fault));
    }

    const std::shared_ptr<LoginManager> manager = LoginManager::shared();
    EXPECT_EQ(manager->API_Version(), c.apiVersion);
    EXPECT_EQ(manager->BASE_URL(), expand(c.baseUrl));
    EXPECT_EQ(manager->OAUTH(), c.oauth);
    EXPECT_EQ(discoveryRequests(), 1);
    switch (c.flow) {
    case Flow::None:
        EXPECT_EQ(manager->LoginURL(), "");
        break;
    case Flow::Token:
        EXPECT_EQ(manager->LoginURL(), origin() + "/login/oauth2/authorize?client_id=VellforMac&scope=user&response_type=token"
                                       "&state=" + manager->getSignInState());
        EXPECT_TRUE(manager->getSignInState().startsWith("vfm"));
        EXPECT_TRUE(manager->usesTokenFlow());
        EXPECT_EQ(manager->response_type(), "token");
        break;
    case Flow::Code:
        // Only the start is compared, as the code challenge that follows changes from one sign-in
        // to the next.
        EXPECT_TRUE(manager->LoginURL().startsWith(origin() + "/auth/oauth2/authorize?client_id=VellforMac&scope=user&code_challenge="))
            << manager->LoginURL().toStdString();
        EXPECT_FALSE(manager->usesTokenFlow());
        EXPECT_EQ(manager->response_type(), "code");
        break;
    }

    // The constructor's run and a second one agree, and only a failed discovery tells the user.
    EXPECT_EQ(manager->initialize(), c.initialized);
    EXPECT_EQ(manager->API_Version(), c.apiVersion);
    const auto notices = helper->notices();
    // A failing row gets one notice from the manager's own run and one from initialize(), which
    // makes 2.
    ASSERT_EQ(notices.size(), c.initialized ? 0u : 2u);
    if (!notices.empty()) {
        EXPECT_FALSE(notices[0].success);
        EXPECT_EQ(notices[0].action, Constants::CorvaneTitle());
        EXPECT_EQ(notices[0].msg, Constants::FailedToNegotiateAPIVersion());
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, Discovery, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DiscoveryCase>& info) { return info.param.name; });

// A failed discovery after a good one empties the version, but the sign-in
// address of the good one stays.
TEST_F(LoginServerTest, AFailedDiscoveryKeepsTheLastSignInAddress)
{
    const std::shared_ptr<LoginManager> manager = LoginManager::shared();
    // The good discovery has to come first; the fault is added only after it, so it meets
    // initialize() alone.
    ASSERT_EQ(manager->API_Version(), "v2");
    const QString address = manager->LoginURL();
    ASSERT_TRUE(server.addFault({{"method", "GET"}, {"path", "^/api$"}, {"status", 401}, {"body", "{}"}}));

    EXPECT_FALSE(manager->initialize());
    EXPECT_EQ(manager->API_Version(), "");
    EXPECT_EQ(manager->BASE_URL(), "");
    EXPECT_FALSE(manager->OAUTH());
    EXPECT_EQ(manager->LoginURL(), address);
}

TEST_F(LoginServerTest, TheDiscoverySendsTheSessionTokenAndJsonHeaders)
{
    // Made first: making it reloads the session from the shared credentials.
    const std::shared_ptr<LoginManager> manager = LoginManager::shared();
    Global::setSAMLToken("session-token-1");
    ASSERT_TRUE(manager->initialize());
    const QJsonArray log = server.requestLog();
    ASSERT_FALSE(log.isEmpty());
    QStringList names;
    QString token;
    // The log stores each header as a pair of name and value. The last request is the discovery
    // made after the token was set; the manager's first one went out without it.
    for (const QJsonValue& header : log.last().toObject().value("headers").toArray()) {
        const QString name = header.toArray().at(0).toString();
        names << name.toLower();
        if (name.compare("X-Auth-Token", Qt::CaseInsensitive) == 0)
            token = header.toArray().at(1).toString();
    }
    EXPECT_EQ(token, "session-token-1");
    EXPECT_TRUE(names.contains("content-type"));
    EXPECT_TRUE(names.contains("accept"));
}

// An empty server name is not a failed discovery: initialize() returns true and the values stay
// empty. The discovery address is still put together, with nothing where the host would be.
// dispose() is called by hand because this suite has no fixture to do it.
TEST(LoginManagerWithoutServer, AsksNothingAndKeepsItsValues)
{
    Global::setServerURL(QString());
    ASSERT_EQ(Global::ServerURL(), "");
    const std::shared_ptr<LoginManager> manager = LoginManager::shared();
    EXPECT_TRUE(manager->initialize());
    EXPECT_EQ(manager->API_Version(), "");
    EXPECT_EQ(manager->BASE_URL(), "");
    EXPECT_EQ(manager->LoginURL(), "");
    EXPECT_EQ(manager->api_versions_REST_url(), "https:///api");
    LoginManager::dispose();
}

// Unlike an empty name, one with spaces counts as a failure: no valid URL comes of it, so the
// state is Error without any server being involved.
TEST(LoginManagerWithoutServer, AServerThatFormsNoAddressFailsTheDiscovery)
{
    Global::setServerURL("bad host name");
    const std::shared_ptr<LoginManager> manager = LoginManager::shared();
    EXPECT_EQ(manager->getAPIVersions().state, ApiReturnState::Error);
    EXPECT_FALSE(manager->initialize());
    LoginManager::dispose();
}

}  // namespace
