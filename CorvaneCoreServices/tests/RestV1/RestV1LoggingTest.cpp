/*
 * Checks what the v1 client logs: that secrets do not show up in any of the tested encodings, and
 * that lines come in the expected order. For the secrets, a child process runs a round of logins
 * and a logout and prints its token, and the parent then searches the log and the console output.
 * For the order, clientLines() turns the log files into levels and messages, which are compared
 * with expected lists. Logging is set up before the client or the child starts, and tests that
 * look at one operation count the lines already present and skip them.
 */
#include "RestV1ServerTest.h"

#include "Foundation/DebugDescription.h"
#include "Foundation/Log.h"
#include "Support/ChildMode.h"
#include "Support/TestProcess.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Every line in the log files of this home.
QString loggedText()
{
    QString text;
    // The iterator promises no order of files, so the order of lines can be relied on only within
    // one file. A file that cannot be opened is left out.
    for (QDirIterator files(Log::logger().directory(), {"*.log"}, QDir::Files); files.hasNext();) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

struct Line {
    QString level;
    QString text;
    bool operator==(const Line&) const = default;
};

void PrintTo(const Line& line, std::ostream* out) { *out << line.level.toStdString() << " " << line.text.toStdString(); }

// The level and message of each "REST:V1" line, the message's quotes and escapes undone.
QList<Line> clientLines()
{
    // Captures the level and the message. A line such as [time]: <INFO> <REST:V1> X.login()[12]:
    // "Begin Login" gives "INFO" and the quoted message.
    static const QRegularExpression form(QStringLiteral(R"(^\[[^\]]*\]: <(\w+)> <REST:V1> .*?\(\)\[\d+\]: (.*)$)"));
    QList<Line> lines;
    for (const QString& raw : loggedText().split('\n')) {
        const QRegularExpressionMatch match = form.match(raw);
        // Drops lines with another tag and lines that do not begin with the log's prefix.
        if (!match.hasMatch())
            continue;
        QString text = match.captured(2);
        // Only a message quoted at both ends is unescaped; others are kept as they stand.
        if (text.startsWith('"') && text.endsWith('"'))
            text = text.mid(1, text.size() - 2).replace(QStringLiteral("\\\""), QStringLiteral("\"")).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        lines.append({match.captured(1), text});
    }
    return lines;
}

// A password whose encoded forms all differ from it and from one another.
const QString kHeldPassword = QStringLiteral("held s&cr\"et/+\u00e9");

void signInAs(const QString& password)
{
    // The child is a process of its own, so the parent passes the server's address through the
    // environment.
    Global::setServerURL(qEnvironmentVariable("CORVANE_TEST_SERVER"));
    RestApiVersion1::install();
    Global::setUserID(QStringLiteral("JDOE"));
    Global::setPassword(password);
}

// Runs a login, a logout and a failed login as a program would, logging as the configuration says.
CORVANE_TEST_CHILD_MODE(restV1SessionRound)
{
    signInAs(QStringLiteral("jane-secret"));
    const LoginResult login = RestApiFactory::getRestApi()->login();
    // The token has to be in the session before the next client is made, as that client sends it
    // with the logout.
    Global::setSAMLToken(login.token);
    const StatusResult logout = RestApiFactory::getRestApi()->logOut();
    // Makes the server refuse the next login, which puts the error lines into the log that the
    // parent looks for.
    Global::setPassword(QStringLiteral("wrong-secret"));
    const LoginResult refused = RestApiFactory::getRestApi()->login();
    // Past the session, so that the logging layer no longer knows them as secrets.
    Global::setSAMLToken(QString());
    Global::clearPassword();
    // Written to standard output, not to the log: the parent cannot know the token otherwise, and
    // cuts this part off before its search.
    std::printf("TOKEN=%s\n", qPrintable(login.token));
    const bool expected = login.state == ApiReturnState::Success && logout.state == ApiReturnState::Success &&
                          refused.state == ApiReturnState::UnAuthorized;
    // The exit code tells the parent whether the round went as planned; without that, a log free
    // of secrets would prove little.
    return expected ? 0 : 1;
}

// The client keeps the password and the token it was made with while the
// session forgets both, so the logging layer cannot mask what the client
// writes from then on: a network login with the held password and a logout
// with the held token.
CORVANE_TEST_CHILD_MODE(restV1HeldSecretsRound)
{
    signInAs(QStringLiteral("jane-secret"));
    const LoginResult login = RestApiFactory::getRestApi()->login();
    Global::setSAMLToken(login.token);
    // Not the user's real password, so the network login that sends it is refused as expected
    // below.
    Global::setPassword(kHeldPassword);
    // Must be made between setting the secrets and clearing them, since it takes over what the
    // session holds at this moment.
    const std::unique_ptr<RestApiProtocol> client = RestApiFactory::getRestApi();
    Global::setSAMLToken(QString());
    Global::clearPassword();
    const LoginResult refused = client->networkLogin();
    // Succeeds only because the client still sends the token the session has already forgotten.
    const StatusResult logout = client->logOut();
    std::printf("TOKEN=%s\n", qPrintable(login.token));
    const bool expected = login.state == ApiReturnState::Success && refused.state == ApiReturnState::UnAuthorized &&
                          logout.state == ApiReturnState::Success;
    return expected ? 0 : 1;
}

// A secret as it stands and in each form a request or a log line may carry it.
QStringList encodedForms(const QString& secret)
{
    const QByteArray utf8 = secret.toUtf8();
    // Puts the secret into an array of one string and cuts off the two characters at each end. The
    // secret a"b is written as ["a\"b"], eight characters, and the middle four, a\"b, are its
    // escaped form.
    QString json = QString::fromUtf8(QJsonDocument(QJsonArray{secret}).toJson(QJsonDocument::Compact));
    json = json.mid(2, json.size() - 4);
    // The third form is that of submitted web forms. Spaces are left out of the percent encoding
    // and then become "+"; a plus sign in the secret is already "%2B" by then, so the two cannot
    // be confused.
    return {secret,
            QString::fromLatin1(QUrl::toPercentEncoding(secret)),
            QString::fromLatin1(QUrl::toPercentEncoding(secret, " ")).replace(' ', '+'),
            QString::fromLatin1(utf8.toBase64()),
            QString::fromLatin1(utf8.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)),
            json,
            escapedText(json)};
}

struct SecretsRound {
    const char* name;
    // The name of the child mode above that the test program is started in.
    const char* childMode;
    QStringList passwords;
};

class RestV1SecretsInTheLog : public RestV1ServerTest, public testing::WithParamInterface<SecretsRound> {};

TEST_P(RestV1SecretsInTheLog, NeverReachTheLogOrStandardOutput)
{
    // Sets neither a status nor a body, so the session requests end as they would without it.
    // Their replies merely gain two headers with secrets that the client might log.
    ASSERT_TRUE(server.addFault({{"method", "PUT"},
                                 {"path", "^/api/v1/session/"},
                                 {"add_headers", QJsonObject{{"Set-Cookie", "SESSION=cookie-secret; Secure"},
                                                             {"X-Auth-Token", "header-secret"}}}}));
    logEverything();
    // Must be set before the child's environment is put together, because signInAs reads it there.
    qputenv("CORVANE_TEST_SERVER", server.serverName().toUtf8());
    // Starts this same test program again, in the mode the round names.
    CorvaneTest::TestProcess child(QCoreApplication::applicationFilePath(), {},
                                   CorvaneTest::childEnvironment(GetParam().childMode));
    ASSERT_TRUE(child.waitForExit(60s));
    const QString output = QString::fromUtf8(child.standardOutput());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    const QString token = QRegularExpression("TOKEN=(\\S+)").match(output).captured(1);
    // An empty token has to stop the test: every text contains the empty string, so the search
    // below would report leaks that are not there.
    ASSERT_FALSE(token.isEmpty()) << output.toStdString();

    const QString logged = loggedText();
    // Guards against an empty pass. Without a written log the search for secrets would find
    // nothing and succeed; this text comes from the refused login.
    ASSERT_TRUE(logged.contains("Error info - ")) << "the log was not written: " << output.toStdString();
    QStringList secrets = GetParam().passwords;
    secrets << token << QStringLiteral("cookie-secret") << QStringLiteral("header-secret");
    // The log file has every line, the masked session fields of the replies among them; the console its
    // warnings and errors.
    EXPECT_TRUE(logged.contains(Global::maskText())) << logged.toStdString();
    // Keeps only the standard output before "TOKEN=", because the child prints the token there on
    // purpose. Standard error is searched whole.
    const QString console = output.section("TOKEN=", 0, 0) + QString::fromUtf8(child.standardError());
    for (const QString& where : {logged, console}) {
        for (const QString& secret : secrets)
            for (const QString& form : encodedForms(secret))
                EXPECT_FALSE(where.contains(form)) << form.toStdString() << " in " << where.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rounds, RestV1SecretsInTheLog,
    testing::Values(SecretsRound{"SecretsInTheSession", "restV1SessionRound", {"jane-secret", "wrong-secret"}},
                    SecretsRound{"SecretsHeldByTheClientAlone", "restV1HeldSecretsRound",
                                 {"jane-secret", kHeldPassword}}),
    [](const testing::TestParamInfo<SecretsRound>& info) { return std::string(info.param.name); });

using RestV1Logging = RestV1ServerTest;

TEST_F(RestV1Logging, InitializeWithoutDiscoveredAddressSaysHowItFormedIt)
{
    ASSERT_TRUE(server.setSwitches({{"discovery", "broken"}}));
    // Makes the next use of the login manager run discovery again, now that it is broken.
    LoginManager::dispose();
    // Comes before the client is made, unlike a count taken afterwards, because the lines under
    // test are written by the constructor.
    logEverything();
    RestApiVersion1 client(URLSession::shared());
    const QString base = "https://" + server.serverName() + "/api/v1";
    // The spaces at the ends of the messages are part of the logged text and are compared too.
    EXPECT_EQ(clientLines(), (QList<Line>{{"INFO", "Begin initialize "},
                                          {"INFO", "BaseURL empty. constructing it... "},
                                          {"INFO", "Formed baseURL - " + base + " "},
                                          {"INFO", "End initialize "}}));
}

TEST_F(RestV1Logging, RefusedLoginWritesTheLinesOfTheReplyFirstFrame)
{
    Global::setPassword(QStringLiteral("not-janes-secret"));
    logEverything();
    const std::unique_ptr<RestApiProtocol> client = discoveredClient();
    // Building the client has already written lines; their number is used below to cut them off.
    const qsizetype madeWith = clientLines().size();
    ASSERT_EQ(client->login().state, ApiReturnState::UnAuthorized);

    const QList<Line> lines = clientLines().mid(madeWith);
    const QString wrong = QStringLiteral("The user name or password is wrong.");
    const QJsonObject error{{"error", QJsonObject{{"code", "E401"}, {"message", wrong},
                                                  {"detailed_error_message", wrong}, {"code_message", wrong}}}};
    // Four lines are checked singly and six as the tail. A wrong count must stop the test before
    // the list is indexed.
    ASSERT_EQ(lines.size(), 10) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0], (Line{"INFO", "Begin Login"}));
    EXPECT_EQ(lines[1], (Line{"DEBUG", "REST API URL - https://" + server.serverName() + "/api/v1/session/login"}));
    // This line and the next show the reply and its body as the platform prints them, so only the
    // level and a telling part are compared.
    EXPECT_EQ(lines[2].level, "DEBUG");
    EXPECT_TRUE(lines[2].text.startsWith("nil - ")) << lines[2].text.toStdString();
    EXPECT_TRUE(lines[2].text.contains("401")) << lines[2].text.toStdString();
    EXPECT_EQ(lines[3].level, "DEBUG");
    EXPECT_TRUE(lines[3].text.contains("E401")) << lines[3].text.toStdString();
    // In this frame the error body is read before the status is logged, so "Http Response == 401"
    // follows the four getErrorInfo lines.
    const QList<Line> tail{{"INFO", "Begin getErrorInfo "},
                           {"DEBUG", "JSON - " + debugDescription(error) + " "},
                           {"ERROR", R"(Error info - (errorCode: "E401", errorDescription: "The user name or password is wrong.") )"},
                           {"INFO", "End getErrorInfo "},
                           {"DEBUG", "Http Response == 401"},
                           {"INFO", "End Login"}};
    EXPECT_EQ(lines.mid(4), tail) << testing::PrintToString(lines);
}

// ---- The lines of the reply handling, in order ----

enum class Operation { FolderPath, Profile, CheckedOut, Lock };

struct SequenceCase {
    const char* name;
    Operation operation;
    int status;
    // Points into a literal or into kRefusal and owns nothing; kRefusal is a constant that
    // outlives the cases.
    const char* body;
    ApiReturnState state;
    // "{any}": a line whose text the platform's printing decides.
    QList<Line> lines;
};

void PrintTo(const SequenceCase& row, std::ostream* out) { *out << row.name; }

const QString kAny = QStringLiteral("{any}");
const QByteArray kRefusal = R"({"error":{"code":"E1","message":"No rights"}})";

QList<Line> errorInfoLines()
{
    // The expected JSON line is built from the same bytes the server sends, through the same
    // debugDescription, so the two cannot drift apart.
    const QJsonObject body = QJsonDocument::fromJson(kRefusal).object();
    return {{"INFO", "Begin getErrorInfo "},
            {"DEBUG", "JSON - " + debugDescription(body) + " "},
            {"ERROR", R"(Error info - (errorCode: "E1", errorDescription: "No rights") )"},
            {"INFO", "End getErrorInfo "}};
}

QList<SequenceCase> sequenceCases()
{
    // The rows differ in where the status line stands. The folder path logs it before the error
    // info, the profile after it, and the check-out query logs no error info at all. The lock logs
    // the status first and then fails on the empty body, which turns a 401 into Error instead of
    // UnAuthorized.
    const QList<Line> info = errorInfoLines();
    return {
        {"FolderPathUnauthorized", Operation::FolderPath, 401, kRefusal.constData(), ApiReturnState::UnAuthorized,
         QList<Line>{{"INFO", "Begin getFolderPath"}, {"DEBUG", "{url}/folders/LIB!77"}, {"DEBUG", kAny}, {"DEBUG", kAny},
                     {"DEBUG", "Http Response == 401"}} +
             info + QList<Line>{{"INFO", "End getFolderPath"}}},
        {"ProfileUnauthorized", Operation::Profile, 401, kRefusal.constData(), ApiReturnState::UnAuthorized,
         QList<Line>{{"INFO", "Begin GetDocumentProfile"}, {"DEBUG", "{url}/documents/LIB!1234.2"},
                     {"DEBUG", "Getting document profile from server - {server}..."}, {"DEBUG", kAny}, {"DEBUG", kAny}} +
             info + QList<Line>{{"DEBUG", "Http Response == 401"}, {"INFO", "End GetDocumentProfile"}}},
        {"CheckedOutNotFound", Operation::CheckedOut, 404, kRefusal.constData(), ApiReturnState::Failure,
         {{"INFO", "Begin IsDocumentCheckedOut"}, {"DEBUG", "{url}/documents/LIB!1234.2"}, {"DEBUG", kAny},
          {"DEBUG", kAny}, {"DEBUG", "Http Response == 404"}, {"INFO", "End IsDocumentCheckedOut"}}},
        {"LockUnauthorizedEmpty", Operation::Lock, 401, "", ApiReturnState::Error,
         {{"INFO", "Begin LockDocument"}, {"DEBUG", "{url}/documents/LIB!1234.2/lock"}, {"DEBUG", kAny},
          {"DEBUG", "Http Response == 401"}, {"ERROR", kAny}, {"INFO", "End LockDocument"}}},
    };
}

ApiReturnState runOperation(RestApiProtocol& client, Operation operation)
{
    switch (operation) {
    case Operation::FolderPath:
        return client.getFolderPath("LIB!77").state;
    case Operation::Profile:
        return client.getDocumentProfile("LIB!1234.2").state;
    case Operation::CheckedOut:
        return client.isDocumentCheckedOut("LIB!1234.2").state;
    case Operation::Lock:
        return client.lockDocument("LIB!1234.2").state;
    }
    // Reached only by a value outside the enumeration. No row expects None, so the test would then
    // fail.
    return ApiReturnState::None;
}

class RestV1ReplyLines : public RestV1ServerTest, public testing::WithParamInterface<std::tuple<SequenceCase, bool>> {};

TEST_P(RestV1ReplyLines, FollowTheOperationsOrder)
{
    const auto& [row, infoOnly] = GetParam();
    // The token is in the session before the client is made, so the 401 in a row comes from the
    // fault and not from a missing sign-in.
    Global::setSAMLToken(server.issueToken("JDOE"));
    // With "0" only the INFO lines are expected in the log, with "3" all lines of the row.
    logAtLevel(infoOnly ? "0" : "3");
    const std::unique_ptr<RestApiProtocol> client = discoveredClient();
    // Added after the client is made, just ahead of the operation whose request it answers.
    ASSERT_TRUE(server.addFault({{"path", "^/api/v1/"}, {"status", row.status}, {"body", row.body}}));
    const qsizetype madeWith = clientLines().size();

    EXPECT_EQ(runOperation(*client, row.operation), row.state);

    QList<Line> expected;
    for (Line line : row.lines) {
        line.text.replace("{url}", "REST API URL - https://" + server.serverName() + "/api/v1");
        line.text.replace("{server}", server.serverName());
        // FolderPathUnauthorized has ten lines, of which four remain at the INFO level: the Begin
        // and End of the operation and of getErrorInfo.
        if (!infoOnly || line.level == "INFO")
            expected.append(line);
    }
    const QList<Line> lines = clientLines().mid(madeWith);
    // Equal sizes are needed before the two lists are walked with one index.
    ASSERT_EQ(lines.size(), expected.size()) << testing::PrintToString(lines);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].level, expected[i].level) << i << ": " << lines[i].text.toStdString();
        // The level of an "{any}" line has been compared already; only its text is left open.
        if (expected[i].text != kAny) {
            EXPECT_EQ(lines[i].text, expected[i].text) << i;
        }
    }
}

// Four cases at two log levels make eight tests, named for example "ProfileUnauthorizedAtInfo".
INSTANTIATE_TEST_SUITE_P(Replies, RestV1ReplyLines,
                         testing::Combine(testing::ValuesIn(sequenceCases()), testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "AtInfo" : "AtError");
                         });

}  // namespace
