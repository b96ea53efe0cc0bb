/*
 * Checks which server replies end a signed-in session and what the user queries may change in it.
 * A table of faults is run through one test that signs in, breaks a single query and compares both
 * the returned state and the session left behind. The remaining tests ask for user names and ids,
 * and check the session's user values, the encoded request path and the case where nothing is
 * sent.
 */
#include "RestV2TestSupport.h"

#include "Support/SessionEndCases.h"

using namespace RestV2TestSupport;

namespace {

using namespace CorvaneTest::SessionEnd;

// The returned state and the last column vary independently. A JSON error body gives UnAuthorized
// for 401 and Failure for 403, 404 and 500, while HTML or a closed connection gives Error, even
// with status 200. The last column is true for each 401 whatever its body, but for 403 only on Me:
// the same 403 on UserName leaves it false.
const Case kEndCases[] = {
    {"UnauthorizedJsonOnMe", Query::Me, userFault(Query::Me, 401, kErrorBody), ApiReturnState::UnAuthorized, true},
    {"UnauthorizedHtmlOnMe", Query::Me, userFault(Query::Me, 401, kHtml, "text/html"), ApiReturnState::Error, true},
    {"UnauthorizedJsonOnUserName", Query::UserName, userFault(Query::UserName, 401, kErrorBody),
     ApiReturnState::UnAuthorized, true},
    {"ForbiddenOnMe", Query::Me, userFault(Query::Me, 403, kErrorBody), ApiReturnState::Failure, true},
    {"ForbiddenOnUserName", Query::UserName, userFault(Query::UserName, 403, kErrorBody), ApiReturnState::Failure, false},
    {"NotFoundOnUserName", Query::UserName, userFault(Query::UserName, 404, kErrorBody), ApiReturnState::Failure, false},
    {"ServerErrorOnUserName", Query::UserName, userFault(Query::UserName, 500, kErrorBody), ApiReturnState::Failure,
     false},
    {"NotFoundOnMe", Query::Me, userFault(Query::Me, 404, kErrorBody), ApiReturnState::Failure, false},
    {"BadGatewayHtmlOnMe", Query::Me, userFault(Query::Me, 502, kHtml, "text/html"), ApiReturnState::Error, false},
    {"SuccessInHtmlOnMe", Query::Me, userFault(Query::Me, 200, kHtml, "text/html"), ApiReturnState::Error, false},
    {"ClosedConnectionOnMe", Query::Me, closedConnection(Query::Me), ApiReturnState::Error, false},
};

class RestV2SessionEnd : public RestV2ServerTest, public testing::WithParamInterface<Case> {};

TEST_P(RestV2SessionEnd, OnlyARejectionEndsTheSession)
{
    const Case& row = GetParam();
    const QString token = signIn();
    const auto client = this->client();
    ASSERT_TRUE(client);
    // The keychain must hold the token before the fault is added, or a later look at the session
    // could not tell a removed token from one that was never stored.
    ASSERT_EQ(keychainToken(), token);
    ASSERT_TRUE(server.addFault(row.fault));

    const ApiReturnState state = call([&] { return ask(*client, row.query); });

    EXPECT_EQ(state, row.state);
    expectSessionAfter(row, token);
}

INSTANTIATE_TEST_SUITE_P(Replies, RestV2SessionEnd, testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

class RestV2SessionUserName : public RestV2ServerTest {};

TEST_F(RestV2SessionUserName, AnotherUsersNameChangesNoSessionValue)
{
    signIn();
    // A known name, so that overwriting it with the other user's "Richard Roe" would show.
    Global::setFullUserName("Jane Doe");
    const auto client = this->client();
    ASSERT_TRUE(client);

    const UserNameResult other = call([&] { return client->getCurrentUserName("RROE"); });

    EXPECT_EQ(other.state, ApiReturnState::Success);
    EXPECT_EQ(other.userName, "Richard Roe");
    EXPECT_EQ(Global::UserID(), "JDOE");
    EXPECT_EQ(Global::FullUserName(), "Jane Doe");
}

TEST_F(RestV2SessionUserName, TheSignedInUsersNameBecomesTheFullName)
{
    signIn();
    Global::setFullUserName("Old Name");
    const auto client = this->client();
    ASSERT_TRUE(client);

    // The id is in lower case while the session holds "JDOE". The full name is still updated, so
    // the two are matched without regard to case, and the stored user id keeps its own spelling.
    const UserNameResult own = call([&] { return client->getCurrentUserName("jdoe"); });

    EXPECT_EQ(own.userName, "Jane Doe");
    EXPECT_EQ(Global::FullUserName(), "Jane Doe");
    EXPECT_EQ(Global::UserID(), "JDOE");
}

struct IdCase {
    const char* name;
    QString id;
    QString target;
};

// Each id holds a character that would change the address if sent raw: a slash would split the
// segment, "?" would start a query and "#" a fragment. In the last row the percent sign itself is
// encoded, so "a%2Fb" travels as "a%252Fb" and is not mistaken for "a/b".
const IdCase kIdCases[] = {
    {"Slash", "a/b", "users/a%2Fb"},
    {"QuestionMark", "a?b", "users/a%3Fb"},
    {"Hash", "a#b", "users/a%23b"},
    {"Percent", "a%2Fb", "users/a%252Fb"},
};

class RestV2SessionUserIds : public RestV2ServerTest, public testing::WithParamInterface<IdCase> {};

TEST_P(RestV2SessionUserIds, ArriveAsOneSegment)
{
    signIn();
    const auto client = this->client();
    ASSERT_TRUE(client);

    const UserNameResult result = call([&] { return client->getCurrentUserName(GetParam().id); });

    // The server's user route, not its fallback, answered: the id stayed one segment.
    EXPECT_EQ(result.state, ApiReturnState::Failure);
    // The server names the id in its decoded form, so "a/b" must come back as "a/b". The same
    // sentence stands on both sides of the " - ".
    EXPECT_EQ(result.errorDescription, "user " + GetParam().id + " not found - user " + GetParam().id + " not found");
    EXPECT_EQ(requests().last().value("target").toString(), libraryPath(GetParam().target));
}

INSTANTIATE_TEST_SUITE_P(Ids, RestV2SessionUserIds, testing::ValuesIn(kIdCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RestV2SessionUserName, BlankIdSendsNothing)
{
    signIn();
    const auto client = this->client();
    ASSERT_TRUE(client);
    // Counted after the client exists, because creating it sends a discovery request of its own.
    const qsizetype sent = requests().size();

    // The space inside the id is enough to have it refused before a request is made.
    const UserNameResult result = call([&] { return client->getCurrentUserName("R ROE"); });

    EXPECT_EQ(result.state, ApiReturnState::Error);
    EXPECT_EQ(requests().size(), sent);
}

}  // namespace
