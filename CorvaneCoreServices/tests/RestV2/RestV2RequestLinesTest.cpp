#include "RestV2UploadSupport.h"

#include "Support/LogCapture.h"

#include <functional>

using namespace RestV2UploadSupport;

namespace {

// A line an operation writes around its request, as the whole log line reads:
// its level, its tag (empty where the tag stands inside the text) and its text.
struct RequestLine {
    const char* name;
    std::function<void(RestApiProtocol&, const QString& file)> run;
    const char* line;
    qsizetype times;
};

const QString kDoc = QStringLiteral("LIB!1234.2");

const RequestLine kLines[] = {
    {"DocumentUrlUnderTheEmptyTag",
     [](RestApiProtocol& c, const QString&) { c.getDocument(kDoc, false, {}, {}, "JDOE", "JDOE"); },
     R"(<DEBUG> <> [^\n]*: "REST:V2: REST API URL - https://[^\n]*/documents/LIB!1234\.2)", 1},
    {"ConfigurationUrlUnderTheClientsTag", [](RestApiProtocol& c, const QString&) { c.downloadConfig(); },
     R"(<DEBUG> <REST:V2> [^\n]*: "REST:V2: REST API URL - https://)", 1},
    {"NewVersionUrlUnderTheEmptyTag",
     [](RestApiProtocol& c, const QString& f) { c.uploadDocumentAsNewVersion(kDoc, f, {}, false, {}, {}, true); },
     R"(<DEBUG> <> [^\n]*: "REST:V2: REST API URL - https://[^\n]*/documents/LIB!1234\.2/versions)", 1},
    {"LockEndsOnceItsRequestRan", [](RestApiProtocol& c, const QString&) { c.lockDocument(kDoc); },
     R"(<INFO> <REST:V2> [^\n]*: "REST:V2: End LockDocument")", 1},
    // An id that gives no address sends nothing, so the lock has no end to log.
    {"LockWithoutAddressWritesNoEnd", [](RestApiProtocol& c, const QString&) { c.lockDocument("LIB!1234 .2"); },
     R"(End LockDocument)", 0},
};

class RestV2RequestLines : public RestV2UploadServerTest, public testing::WithParamInterface<RequestLine> {};

TEST_P(RestV2RequestLines, StandAsTheOperationWritesThem)
{
    const QString logs = CorvaneTest::currentHome().root() + "/logs";
    const QString file = writeFile(homePath("Report (1234.v2).docx"), "edited report");
    const auto client = this->client();
    ASSERT_TRUE(client);
    CorvaneTest::logEverythingTo(logs);

    call([&] {
        GetParam().run(*client, file);
        return true;
    });

    const QString logged = QString::fromUtf8(CorvaneTest::loggedContent(logs));
    EXPECT_EQ(logged.count(QRegularExpression(GetParam().line)), GetParam().times) << logged.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Operations, RestV2RequestLines, testing::ValuesIn(kLines),
                         [](const testing::TestParamInfo<RequestLine>& info) { return std::string(info.param.name); });

}  // namespace
