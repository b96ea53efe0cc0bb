/*
 * Runs a password sign-in, a refused one and a renewal against the test server and checks which
 * source position their log lines name. Each table row pairs an operation with the lines it must
 * write and the statements that write them. The test sends the log to a folder, runs the row, then
 * hands the logged content and the row's statements to expectLinesAtTheirStatements.
 */
#include "LoginTestSupport.h"

#include "Support/LogCapture.h"
#include "Support/TestHome.h"

#include <functional>

using namespace LoginTestSupport;

namespace {

struct PositionRow {
    const char* name;
    // Gets the server as well as the manager because the renewal row must first have a refresh
    // token issued; the sign-in rows leave it unnamed.
    std::function<void(LoginManager& manager, CorvaneTest::TestServerFixture& server)> run;
    // The operation expected on the row's lines, including those whose statement stands in kReply.
    const char* function;
    std::vector<CorvaneTest::WritingStatement> statements;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name in messages instead
// of its raw bytes.
void PrintTo(const PositionRow& row, std::ostream* out) { *out << row.name; }

// Both paths are relative to the folder given at the end of the test, one above this test's source
// directory.
constexpr auto kOperations = "Login/LoginManagerTokens.cpp";
constexpr auto kReply = "Login/TokenReply.cpp";

// Each statement lists the logged text with its quotes, the file, and a piece of the source that
// writes it. One source statement can yield different texts: m_profile.foundAccessLine gives
// "**Found Access Token -" for the sign-in and "**Found Access Token" for the renewal.
const PositionRow kPositionRows[] = {
    {"PasswordSignIn",
     [](LoginManager& manager, CorvaneTest::TestServerFixture&) {
         EXPECT_FALSE(manager.postOAuth2TokenRequest_ExplicitLogin("JDOE", "jane-secret").accessToken.isEmpty());
     },
     "postOAuth2TokenRequest_ExplicitLogin",
     {{"\"***Begin postOAuth2TokenRequest_ExplicitLogin\"", kOperations, "\"***Begin postOAuth2TokenRequest"},
      {"\"Response status: 200\"", kReply, "log(QStringLiteral(\"Response status: %1\")"},
      {"\"**Found Access Token -\"", kReply, "log(m_profile.foundAccessLine, LogLevel::Debug);"},
      {"\"**Access Token -\"", kReply, "log(accessStoredLine(), LogLevel::Debug);"},
      {"\"**Found Refresh Token -\"", kReply, "log(m_profile.foundRefreshLine, LogLevel::Debug);"},
      {"\"**Refresh Token -\"", kReply, "log(refreshStoredLine(), LogLevel::Debug);"},
      {"\"End postOAuth2TokenRequest_ExplicitLogin\"", kOperations, "\"End postOAuth2TokenRequest_ExplicitLogin\""}}},
    {"PasswordRefused",
     [](LoginManager& manager, CorvaneTest::TestServerFixture&) {
         EXPECT_TRUE(manager.postOAuth2TokenRequest_ExplicitLogin("JDOE", "not-janes-secret").accessToken.isEmpty());
     },
     "postOAuth2TokenRequest_ExplicitLogin",
     {{"\"Response status: 400\"", kReply, "log(QStringLiteral(\"Response status: %1\")"},
      {"\"Error-400: The user name or password is wrong\"", kReply, "log(QStringLiteral(\"Error-400: \")"}}},
    {"Renewal",
     [](LoginManager& manager, CorvaneTest::TestServerFixture& server) {
         // Gets a refresh token for JDOE without a sign-in. It has to be in Global before the
         // call, since renewAccessToken takes no argument.
         const QJsonObject issued = server.control("POST", "/_test/tokens", {{"user", "JDOE"}});
         Global::setRefreshToken(issued.value("data").toObject().value("refresh_token").toString());
         EXPECT_FALSE(manager.renewAccessToken().isEmpty());
     },
     "renewAccessToken",
     {{"\"Begin renewAccessToken\"", kOperations, "\"Begin renewAccessToken\""},
      {"\"**Found Access Token\"", kReply, "log(m_profile.foundAccessLine, LogLevel::Debug);"},
      {"\"**Found Refresh Token\"", kReply, "log(m_profile.foundRefreshLine, LogLevel::Debug);"},
      {"\"End renewAccessToken\"", kOperations, "\"End renewAccessToken\""}}},
};

class LoginLogPositions : public LoginServerTest, public testing::WithParamInterface<PositionRow> {};

// The token reply is read by a routine that the three grants share: its lines
// are positioned at their own statements, under the file and the operation of
// the grant that sent the request.
TEST_P(LoginLogPositions, NameTheGrantsOperationAndTheStatementsOwnLine)
{
    const PositionRow& row = GetParam();
    const std::shared_ptr<LoginManager> manager = LoginManager::shared();
    const QString logFolder = CorvaneTest::currentHome().root() + "/logs";
    CorvaneTest::logEverythingTo(logFolder);

    row.run(*manager, server);

    CorvaneTest::expectLinesAtTheirStatements(CorvaneTest::loggedContent(logFolder), "LoginManager", row.function,
                                              row.statements, QStringLiteral(QT_TESTCASE_SOURCEDIR "/../"));
}

// The row's name becomes the end of the test's name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Grants, LoginLogPositions, testing::ValuesIn(kPositionRows),
                         [](const testing::TestParamInfo<PositionRow>& info) { return std::string(info.param.name); });

}  // namespace
