/*
 * Checks which base address a version-2 client uses after discovery, with one parameterised case
 * per form of the versions member. Each case queues two replies in the order they are needed, the
 * discovery first and the user lookup second. The test makes the client, validates its parameters
 * and asks for the current user. The address of that second request then shows which base was
 * chosen.
 */
#include "RestV2TestSupport.h"

using namespace RestV2TestSupport;

namespace {

// The discovery's "versions" member and the base address the client then uses.
struct VersionsCase {
    const char* name;
    QByteArray versions;  // the JSON text of data.versions; empty: no member
    QString base;
};

const VersionsCase kVersionsCases[] = {
    {"NoVersions", "", "https://127.0.0.1:1/api/v2"},
    {"VersionsNotAnArray", R"("v2")", "https://127.0.0.1:1/api/v2"},
    {"FirstV2Wins", R"([{"name":"v1","url":"https://127.0.0.1:1/one"},{"name":"v2","url":"https://127.0.0.1:1/First"},)"
                    R"({"name":"v2","url":"https://127.0.0.1:1/second"}])",
     "https://127.0.0.1:1/First"},
    {"CapitalNameIsPassedOver", R"([{"name":"V2","url":"https://127.0.0.1:1/capital"}])", "https://127.0.0.1:1/api/v2"},
    {"V2WithoutTextUrlIsPassedOver",
     R"([{"name":"v2","url":5},{"name":"v2","url":"https://127.0.0.1:1/second"}])", "https://127.0.0.1:1/second"},
    {"OffServerAddressIsRefused", R"([{"name":"v2","url":"https://elsewhere.example:1/api/v2"}])",
     "https://127.0.0.1:1/api/v2"},
};

class RestV2SessionVersions : public ScriptedClientTest, public testing::WithParamInterface<VersionsCase> {};

TEST_P(RestV2SessionVersions, ChooseTheBaseAddress)
{
    // The fragment brings its own leading comma, so an empty case leaves the member out and the
    // JSON stays valid.
    const QByteArray versions = GetParam().versions.isEmpty() ? QByteArray() : ",\"versions\":" + GetParam().versions;
    // The id and the library arrive padded with blanks and an escaped newline; the plain JDOE and
    // LIB expected below hold only if the client trims them.
    const QByteArray discovery = R"({"data":{"auth_status":"authenticated","user":{"customer_id":42,"id":" JDOE\n"},)"
                                 R"("vell":{"preferred_library":" LIB "})" + versions + "}}";
    const auto client = makeClient(ScriptedURLSession::Reply::json(200, discovery));
    session.enqueue(ScriptedURLSession::Reply::json(200, R"({"data":{"user_id":"JDOE"}})"));

    EXPECT_TRUE(client->validateParams());
    EXPECT_EQ(client->AUTHOR, "JDOE");
    EXPECT_EQ(client->OPERATOR, "JDOE");
    completesWithin(30s, [&] { return client->getCurrentUserInformation(); });

    const std::vector<URLRequest> sent = session.requests();
    // An ASSERT, because sent[1] is read next: sent[0] is the discovery and sent[1] the user
    // lookup.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].url.toString(), GetParam().base + "/customers/42/libraries/LIB/users/me");
}

// The case names become part of the test names, where googletest accepts just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Replies, RestV2SessionVersions, testing::ValuesIn(kVersionsCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
