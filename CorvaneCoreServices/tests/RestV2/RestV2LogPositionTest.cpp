#include "RestV2TestSupport.h"

#include "Support/LogCapture.h"
#include "Support/TestFiles.h"
#include "Support/TestHome.h"

#include <functional>

using namespace RestV2TestSupport;

namespace {

const QString kDocument = QStringLiteral("LIB!1234.2");

// The lines of the request frame that an operation runs, with the server's
// reply shaped by `fault` (none: as the server answers).
struct FrameRow {
    const char* name;
    QJsonObject fault;
    std::function<void(RestApiProtocol& client)> run;
    const char* function;
    std::vector<CorvaneTest::WritingStatement> statements;
};

void PrintTo(const FrameRow& row, std::ostream* out) { *out << row.name; }

// A refusal of the server with an error body.
QJsonObject refusal(const char* path, int status)
{
    return {{"path", path}, {"status", status}, {"body", R"({"error":{"code":"E1","message":"Refused"}})"}};
}

// The frame's statements, in RestV2/RestApiVersion2Frame.cpp.
constexpr const char* kFrame = "RestV2/RestApiVersion2Frame.cpp";
const CorvaneTest::WritingStatement kUrlLine{"\"REST API URL - https://", kFrame,
                                            "SourceLog::write(QLatin1String(logging.prefix) + url.toString()"};
const CorvaneTest::WritingStatement kBodyDump{"[\"data\": ", kFrame, "RestReply::logAt(where, LogLevel::Debug"};
CorvaneTest::WritingStatement refusalLine(const char* message, const char* status)
{
    return {message, kFrame, status};
}

// A new version of the document that the server refuses.
void uploadRefusedNewVersion(RestApiProtocol& client)
{
    const QString path = CorvaneTest::writeHomeFile("Report (1234.v2).docx", "bytes");
    EXPECT_EQ(client.uploadDocumentAsNewVersion(kDocument, path, {}, false, {}, {}, true).state, ApiReturnState::Failure);
}

const FrameRow kFrameRows[] = {
    {"DocumentProfile",
     {},
     [](RestApiProtocol& client) { EXPECT_EQ(client.getDocumentProfile(kDocument).state, ApiReturnState::Success); },
     "getDocumentProfile",
     {kUrlLine,
      {"\"Getting document profile from server - ", "RestV2/RestApiVersion2Profiles.cpp",
       "SourceLog::write(subject + QStringLiteral(\" from server - \")"},
      kBodyDump,
      {"\"End GetDocumentProfile\"", "RestV2/RestApiVersion2Profiles.cpp",
       "SourceLog::write(QString::fromLatin1(endText)"}}},
    {"DocumentProfileUnauthorized",
     refusal("/documents/[^/]*$", 401),
     [](RestApiProtocol& client) {
         EXPECT_EQ(client.getDocumentProfile(kDocument).state, ApiReturnState::UnAuthorized);
     },
     "getDocumentProfile",
     {kUrlLine, refusalLine("\"Http Response == 401\"", "QStringLiteral(\"Http Response == 401\")")}},
    {"NewVersionPermissionForbidden",
     refusal("/operations$", 403),
     [](RestApiProtocol& client) { EXPECT_EQ(client.isNewVersionAllowed(kDocument).state, ApiReturnState::Failure); },
     "isNewVersionAllowed",
     {kUrlLine, refusalLine("\"Http Response == 403\"", "QStringLiteral(\"Http Response == 403\")"),
      {"\"End IsNewVesionAllowed\"", "RestV2/RestApiVersion2Permissions.cpp",
       "SourceLog::write(QString::fromLatin1(endText)"}}},
    {"NewVersionUploadForbidden",
     refusal("/versions$", 403),
     uploadRefusedNewVersion,
     "createNewVersion",
     {{"\"REST:V2: REST API URL - https://", "RestV2/RestApiVersion2UploadFrame.cpp",
       "SourceLog::write(target.urlLogText + url->toString()"},
      refusalLine("\"Http Response == 403\"", "QStringLiteral(\"Http Response == 403\")")}},
    {"NewVersionUploadRefused",
     refusal("/versions$", 500),
     uploadRefusedNewVersion,
     "createNewVersion",
     {refusalLine("\"Http Response != 200\"", "QStringLiteral(\"Http Response != 200\")")}},
};

class RestV2LogPositions : public RestV2ServerTest, public testing::WithParamInterface<FrameRow> {};

// The lines of the v2 request frame name the client's class, the operation
// that runs the frame, and the frame's own statement, also where the frame
// is reached through a routine that several operations share.
TEST_P(RestV2LogPositions, FrameLinesNameTheOperationAndTheStatementsOwnLine)
{
    const FrameRow& row = GetParam();
    signIn();
    const std::unique_ptr<RestApiProtocol> client = this->client();
    ASSERT_TRUE(client);
    if (!row.fault.isEmpty()) {
        ASSERT_TRUE(server.addFault(row.fault));
    }
    const QString logFolder = CorvaneTest::currentHome().root() + "/logs";
    CorvaneTest::logEverythingTo(logFolder);

    call([&] {
        row.run(*client);
        return true;
    });

    CorvaneTest::expectLinesAtTheirStatements(CorvaneTest::loggedContent(logFolder), "RestApiVersion2", row.function,
                                              row.statements, QStringLiteral(QT_TESTCASE_SOURCEDIR "/../"));
}

INSTANTIATE_TEST_SUITE_P(Operations, RestV2LogPositions, testing::ValuesIn(kFrameRows),
                         [](const testing::TestParamInfo<FrameRow>& info) { return std::string(info.param.name); });

}  // namespace
