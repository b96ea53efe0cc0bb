/*
 * Checks that log lines name the statement that wrote them, even where a shared routine writes for
 * an operation. A row runs one operation against the test server while everything is logged to a
 * folder, and expectLinesAtTheirStatements then compares that log with the row's class, function
 * and statements. Statements are given as pieces of source text instead of line numbers, so a row
 * must be changed when the text it quotes changes. The client is made before logging is directed
 * to the folder.
 */
#include "RestV1ServerTest.h"

#include "Support/LogCapture.h"
#include "Support/TestHome.h"

#include <QDir>

#include <functional>

namespace {

struct PositionRow {
    const char* name;
    // Runs while the log is being captured and checks the operation's own result, so a wrong
    // outcome is reported apart from a wrong position.
    std::function<void(RestApiProtocol& client)> run;
    const char* file;
    const char* function;
    // The start of a message, the source file that writes it, and text to find the statement by.
    std::vector<CorvaneTest::WritingStatement> statements;
    bool signedIn = false;  // the client starts with a token the server issued
};

void PrintTo(const PositionRow& row, std::ostream* out) { *out << row.name; }

// The class and the function stay those of the operation even when another file writes the line:
// "REST API URL" is written in RestApiVersion1Frame.cpp but must be logged under RestApiVersion1
// and login.
const PositionRow kPositionRows[] = {
    {"PasswordLogin",
     [](RestApiProtocol& client) { EXPECT_EQ(client.login().state, ApiReturnState::Success); },
     "RestApiVersion1",
     "login",
     {{"\"Begin Login\"", "RestV1/RestApiVersion1Session.cpp", "return login.beginLine;"},
      {"\"REST API URL - https://", "RestV1/RestApiVersion1Frame.cpp", "\"REST API URL - \") + url.toString()"},
      {"\"End Login\"", "RestV1/RestApiVersion1Session.cpp", "return login.endLine;"}}},
    {"ErrorInfoOfARefusedLogin",
     [](RestApiProtocol& client) {
         // The client already exists at this point, so the refusal also depends on login() using
         // the session's present password.
         Global::setPassword(QStringLiteral("not-janes-secret"));
         EXPECT_EQ(client.login().state, ApiReturnState::UnAuthorized);
     },
     "RestApiVersion1",
     "getErrorInfo",
     {{"\"Begin getErrorInfo \"", "Rest/RestErrorBody.cpp", "\"Begin getErrorInfo \""},
      {"\"JSON - ", "Rest/RestErrorBody.cpp", "\"JSON - \""},
      {"\"Error info - (errorCode: ", "Rest/RestErrorBody.cpp", "logAt(where, LogLevel::Error, tag, [&] {"},
      {"\"End getErrorInfo \"", "Rest/RestErrorBody.cpp", "\"End getErrorInfo \""}}},
    {"DownloadIntoAFolder",
     [](RestApiProtocol& client) {
         const QString folder = CorvaneTest::currentHome().home() + "/chosen";
         // A failed ASSERT leaves only this lambda; the test body still goes on to compare the
         // log.
         ASSERT_TRUE(QDir().mkpath(folder));
         EXPECT_EQ(client.downloadDocumentToSpecificPath("LIB!1234.2", folder, QString(), QString()).state,
                   ApiReturnState::Success);
     },
     "RestApiVersion1",
     "downloadDocumentToSpecificPath",
     {{"\"Begin downloadDocumentToSpecificPath\"", "RestV1/RestApiVersion1Downloads.cpp", "operation.beginText"},
      {"\"ContentDisposition - filename: ", "Rest/DispositionFileName.cpp", "\"ContentDisposition - filename: \""},
      {"\"Download file: ", "Rest/ExportedDownload.cpp", "request.pathLogLead + path"},
      {"\"The file Report", "Rest/ExportedDownload.cpp", "\" was downloaded successfully\""},
      {"\"End downloadDocumentToSpecificPath\"", "RestV1/RestApiVersion1Downloads.cpp", "operation.endText"}},
     true},
    {"DocumentFetchedForOpening",
     [](RestApiProtocol& client) {
         EXPECT_EQ(client.getDocument("LIB!1234.2", true, QString(), QString(), "JDOE", "JDOE").state,
                   ApiReturnState::Success);
     },
     "RestApiVersion1",
     "getDocument",
     {{"\"ContentDisposition - filename: ", "Rest/DispositionFileName.cpp", "\"ContentDisposition - filename: \""},
      {"\"Download file: ", "Rest/StoredDocument.cpp", "\"Download file: \""},
      {"\"Setting file as readonly...\"", "Rest/StoredDocument.cpp", "\"Setting file as readonly...\""},
      {"\"###****FileSize - ", "Rest/StoredDocument.cpp", "leads.size"},
      {"\"###****file Modified date - ", "Rest/StoredDocument.cpp", "leads.modified"}},
     true},
    {"LinkFileRefused",
     [](RestApiProtocol& client) {
         // The line feed in the server name is what makes the operation end in Error, and the
         // expected line is the one that reports it.
         EXPECT_EQ(client.downloadDLKFile("LIB!1234.2", "server\nsecond line").state, ApiReturnState::Error);
     },
     "RestApiVersion1",
     "downloadDLKFile",
     {{"\"No link file for LIB!1234.2: the server name", "Rest/LinkFile.cpp", "return fail(",
       "breaksLines(servername) || breaksLines(*line)"}},
     true},
    {"PartOfASplitClass",
     [](RestApiProtocol&) {
         // Needs no client. It covers a class whose code is spread over several files: the line
         // must name Global although GlobalSideFiles.cpp writes it.
         Global::writeMetaData(CorvaneTest::currentHome().root() + "/meta.json", {{"docID", "1234"}});
     },
     "Global",
     "writeMetaData",
     {{"\"Begin writeMetaData\"", "Session/GlobalSideFiles.cpp", "\"Begin writeMetaData\""},
      {"\"End writeMetaData\"", "Session/GlobalSideFiles.cpp", "\"End writeMetaData\""}}},
};

class RestV1LogPositions : public RestV1ServerTest, public testing::WithParamInterface<PositionRow> {};

// A log line's position is the statement that writes it: the class's main
// file, the operation, and the statement's own line, also for the lines that
// a shared routine writes for an operation.
TEST_P(RestV1LogPositions, NameTheClassTheOperationAndTheStatementsOwnLine)
{
    const PositionRow& row = GetParam();
    // Has to come before the client is made, since the row asks for a client that starts with the
    // token.
    if (row.signedIn)
        signIn();
    const std::unique_ptr<RestApiProtocol> client = discoveredClient();
    ASSERT_TRUE(client);
    // Directed here only after the client exists, so that the folder holds the lines of the
    // operation and not those of building the client.
    const QString logFolder = CorvaneTest::currentHome().root() + "/logs";
    CorvaneTest::logEverythingTo(logFolder);

    row.run(*client);

    // The last argument is the folder above the tests' sources, from which the file names in the
    // rows are resolved.
    CorvaneTest::expectLinesAtTheirStatements(CorvaneTest::loggedContent(logFolder), row.file, row.function,
                                              row.statements, QStringLiteral(QT_TESTCASE_SOURCEDIR "/../"));
}

INSTANTIATE_TEST_SUITE_P(Operations, RestV1LogPositions, testing::ValuesIn(kPositionRows),
                         [](const testing::TestParamInfo<PositionRow>& info) { return std::string(info.param.name); });

}  // namespace
