#include "RestV2TestSupport.h"

#include "Rest/RestBaseUrl.h"
#include "Rest/RestPathSegment.h"
#include "Rest/RestTokenCookie.h"

#include "Platform/CookieJar.h"

#include <QJsonDocument>
#include <QJsonParseError>

using namespace RestV2TestSupport;

namespace {

// ---- Path segments ----

struct SegmentCase {
    const char* name;
    QString id;
    std::optional<QString> encoded;
};

const SegmentCase kSegmentCases[] = {
    {"DocumentIdAsItIs", "LIB!1234.2", "LIB!1234.2"},
    {"PcharDelimitersStay", "a:b@c$d&e'f(g)h*i+j,k;l=m~n_o-p", "a:b@c$d&e'f(g)h*i+j,k;l=m~n_o-p"},
    {"SlashEncoded", "LIB!12/34.1", "LIB!12%2F34.1"},
    {"QuestionMarkEncoded", "a?b", "a%3Fb"},
    {"HashEncoded", "a#b", "a%23b"},
    {"PercentEncoded", "50%", "50%25"},
    {"NonAsciiAsUtf8", QStringLiteral("J\u00F6rg"), "J%C3%B6rg"},
    {"EmptyStaysEmpty", "", ""},
    {"ThreeDotsAreAName", "...", "..."},
    {"Blank", "J DOE", std::nullopt},
    {"Tab", "J\tDOE", std::nullopt},
    {"LineEnd", "JDOE\n", std::nullopt},
    {"ControlCharacter", QStringLiteral("JD\u0001OE"), std::nullopt},
    {"NoBreakSpace", QStringLiteral("J\u00A0DOE"), std::nullopt},
    {"Dot", ".", std::nullopt},
    {"DotDot", "..", std::nullopt},
};

class RestV2FramePathSegment : public testing::TestWithParam<SegmentCase> {};

TEST_P(RestV2FramePathSegment, EncodesOrRefuses)
{
    EXPECT_EQ(RestPathSegment::encode(GetParam().id), GetParam().encoded);
}

INSTANTIATE_TEST_SUITE_P(Ids, RestV2FramePathSegment, testing::ValuesIn(kSegmentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Base address check ----

struct BaseUrlCase {
    const char* name;
    QString address;
    QString server;
    bool onServer;
};

const BaseUrlCase kBaseUrlCases[] = {
    {"SameHostAndPort", "https://127.0.0.1:8443/api/v2", "127.0.0.1:8443", true},
    {"HostWithoutCase", "https://Docs.Example.com/api/v2", "docs.example.com", true},
    {"DefaultPortWritten", "https://docs.example.com:443/api/v2", "docs.example.com", true},
    {"DefaultPortOnServer", "https://docs.example.com/api/v2", "docs.example.com:443", true},
    {"PlainHttp", "http://127.0.0.1:8443/api/v2", "127.0.0.1:8443", false},
    {"OtherPort", "https://127.0.0.1:9443/api/v2", "127.0.0.1:8443", false},
    {"OtherHost", "https://elsewhere.example:8443/api/v2", "127.0.0.1:8443", false},
    {"ServerNameAsUserInfo", "https://127.0.0.1:8443@elsewhere.example/api/v2", "127.0.0.1:8443", false},
    {"SuffixOfHost", "https://evil-docs.example.com/api/v2", "docs.example.com", false},
    {"NotAUrl", "https://exa mple/api", "example", false},
    {"OtherScheme", "ftp://docs.example.com/api/v2", "docs.example.com", false},
};

class RestV2FrameBaseUrl : public testing::TestWithParam<BaseUrlCase> {};

TEST_P(RestV2FrameBaseUrl, IsOnServer)
{
    EXPECT_EQ(RestBaseUrl::isOnServer(GetParam().address, GetParam().server), GetParam().onServer);
}

INSTANTIATE_TEST_SUITE_P(Addresses, RestV2FrameBaseUrl, testing::ValuesIn(kBaseUrlCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RestV2FrameBaseUrlFallback, RefusedOrMissingAddressGivesTheBuiltOneLowerCased)
{
    EXPECT_EQ(RestBaseUrl::checked("http://Docs.Example.com:8443/api/v2", "Docs.Example.com:8443", "v2", "TEST"),
              "https://docs.example.com:8443/api/v2");
    EXPECT_EQ(RestBaseUrl::checked("", "Docs.Example.com", "v2", "TEST"), "https://docs.example.com/api/v2");
    // An accepted address keeps its letters.
    EXPECT_EQ(RestBaseUrl::checked("https://docs.example.com/API/V2", "docs.example.com", "v2", "TEST"),
              "https://docs.example.com/API/V2");
}

// ---- The token cookie ----

TEST(RestV2FrameTokenCookie, GoesOnlyOverTlsToTheRequestsOwnHost)
{
    URLRequest request(QUrl("https://docs.example.com/api/v2/customers/42/libraries/LIB/users/me"));
    RestTokenCookie::attach(request, "tok+en/=");

    EXPECT_EQ(request.headers.value("Set-Cookie"), "X-Auth-Token=tok+en/=;");
    const QList<QNetworkCookie> sent =
        CookieJar::shared().cookiesForUrl(QUrl("https://docs.example.com/api/v2/customers/42/libraries/LIB/users/me"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].name(), "X-Auth-Token");
    EXPECT_EQ(sent[0].value(), "tok+en/=");
    EXPECT_TRUE(sent[0].isSecure());
    EXPECT_TRUE(CookieJar::shared().cookiesForUrl(QUrl("http://docs.example.com/api/v2/customers/42/libraries/LIB/users/me")).isEmpty());
    EXPECT_TRUE(CookieJar::shared().cookiesForUrl(QUrl("https://sub.docs.example.com/api/v2/customers/42/libraries/LIB/users/me")).isEmpty());
    EXPECT_TRUE(CookieJar::shared().cookiesForUrl(QUrl("https://example.com/api/v2/customers/42/libraries/LIB/users/me")).isEmpty());
}

TEST(RestV2FrameTokenCookie, ANewTokensCookieTakesThePlaceOfTheOldOneOnEveryPath)
{
    const QString base = "https://docs.example.com/api/v2/customers/42/libraries/LIB/";
    URLRequest earlier(QUrl(base + "documents/LIB!1.1"));
    RestTokenCookie::attach(earlier, "earlier");
    URLRequest current(QUrl(base + "folders/LIB!7"));
    RestTokenCookie::attach(current, "current");

    for (const QString path : {"documents/LIB!1.1", "folders/LIB!7"}) {
        SCOPED_TRACE(path.toStdString());
        for (const QNetworkCookie& cookie : CookieJar::shared().cookiesForUrl(QUrl(base + path)))
            EXPECT_EQ(cookie.value(), "current");
    }
    CookieJar::shared().removeAll();
}

// ---- The request frame on scripted replies ----

// Reads one document's "data.id" through the frame, as the library-scoped queries do.
class FrameProbe : public RestApiVersion2 {
public:
    using RestApiVersion2::RestApiVersion2;

    LatestVersionResult probe(const QString& documentID)
    {
        if (!validateParams())
            return failedPrecondition<LatestVersionResult>();
        const std::optional<QUrl> url =
            libraryScopedUrl(helper->getLibraryId(documentID), {QStringLiteral("documents"), documentID});
        if (!url)
            return invalidUrl<LatestVersionResult>();
        return runFrame<LatestVersionResult>(
            frameRequest(*url, "GET", TokenForm::Header), {},
            [](LatestVersionResult& result, const QJsonValue& json, const HTTPURLResponse&) {
                const QJsonValue id = json.toObject().value("data").toObject().value("id");
                if (!id.isString())
                    return;
                result.latestVersion = id.toString();
                result.state = ApiReturnState::Success;
            });
    }
};

QString parseErrorCodeOf(const QByteArray& body)
{
    QJsonParseError error;
    QJsonDocument::fromJson(body, &error);
    return QString::number(int(error.error));
}

struct FrameCase {
    const char* name;
    ScriptedURLSession::Reply reply;
    ApiReturnState state;
    QString errorCode;
    QString errorDescription;  // with the code "{code}": the parse error's code and some text
};

ScriptedURLSession::Reply html(int status)
{
    ScriptedURLSession::Reply reply;
    reply.status = status;
    reply.body = "<html><body>Bad gateway</body></html>";
    return reply;
}

ScriptedURLSession::Reply withoutResponse(const QByteArray& body)
{
    ScriptedURLSession::Reply reply;
    reply.status = std::nullopt;
    reply.body = body;
    return reply;
}

const QByteArray kFullError =
    R"({"error":{"code":"E401","detailed_error_message":"Token expired","message":"m","code_message":"Sign in again"}})";

const FrameCase kFrameCases[] = {
    {"Success", ScriptedURLSession::Reply::json(200, R"({"data":{"id":"LIB!1234.3"}})"), ApiReturnState::Success, "", ""},
    {"SuccessOfTheWrongShape", ScriptedURLSession::Reply::json(200, R"({"data":[]})"), ApiReturnState::None, "", ""},
    {"SuccessWithAnArray", ScriptedURLSession::Reply::json(200, "[1,2]"), ApiReturnState::None, "", ""},
    {"SuccessNotJson", html(200), ApiReturnState::Error, "{code}", ""},
    {"EmptySuccessBody", ScriptedURLSession::Reply::json(200, ""), ApiReturnState::Error, "{code}", ""},
    {"UnauthorizedWithNestedError", ScriptedURLSession::Reply::json(401, kFullError), ApiReturnState::UnAuthorized,
     "E401", "Token expired - Sign in again"},
    {"DetailedWithoutCodeMessageKeepsTheSeparator",
     ScriptedURLSession::Reply::json(409, R"({"error":{"code":"E409","detailed_error_message":"Busy"}})"),
     ApiReturnState::Failure, "E409", "Busy - "},
    {"ForbiddenWithTopLevelMessage", ScriptedURLSession::Reply::json(403, R"({"message":"Not yours"})"),
     ApiReturnState::Failure, "", "Not yours"},
    {"NumericCodeCountsAsMissing", ScriptedURLSession::Reply::json(404, R"({"error":{"code":404,"message":"Gone"}})"),
     ApiReturnState::Failure, "", "Gone"},
    {"CodeMessageLast", ScriptedURLSession::Reply::json(500, R"({"code":"E500","code_message":"Server fault"})"),
     ApiReturnState::Failure, "E500", "Server fault"},
    {"ErrorBodyThatIsNoObject", ScriptedURLSession::Reply::json(500, "[]"), ApiReturnState::Failure, "", ""},
    {"ServerErrorInHtml", html(500), ApiReturnState::Error, "{code}", ""},
    {"BadGatewayInHtml", html(502), ApiReturnState::Error, "{code}", ""},
    {"NoHttpResponse", withoutResponse(R"({"message":"Proxy said no"})"), ApiReturnState::Failure, "",
     "Proxy said no"},
    {"TransportError", ScriptedURLSession::Reply::transportError(), ApiReturnState::Error, "",
     "Could not connect to the server."},
};

class RestV2FrameReplies : public ScriptedClientTest, public testing::WithParamInterface<FrameCase> {};

TEST_P(RestV2FrameReplies, GiveTheStateAndTexts)
{
    const FrameCase& row = GetParam();
    const auto client = makeClient<FrameProbe>();
    session.enqueue(row.reply);

    const LatestVersionResult result = completesWithin(30s, [&] { return client->probe("LIB!1234.2"); });

    EXPECT_EQ(result.state, row.state);
    if (row.errorCode == "{code}") {
        ASSERT_TRUE(row.reply.body);
        EXPECT_EQ(result.errorCode, parseErrorCodeOf(*row.reply.body));
        EXPECT_FALSE(result.errorDescription.isEmpty());
    } else {
        EXPECT_EQ(result.errorCode, row.errorCode);
        EXPECT_EQ(result.errorDescription, row.errorDescription);
    }
    EXPECT_EQ(result.latestVersion, row.state == ApiReturnState::Success ? "LIB!1234.3" : "");
}

INSTANTIATE_TEST_SUITE_P(Statuses, RestV2FrameReplies, testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

class RestV2FrameRequest : public ScriptedClientTest {};

TEST_F(RestV2FrameRequest, CarriesTheTokenHeaderBelowTheDiscoveredBase)
{
    RestExchange::setRequestTimeout(1500ms);
    const auto client = makeClient<FrameProbe>(
        ScriptedURLSession::Reply::json(200, discoveryBody("https://127.0.0.1:1/api/v2")));
    session.enqueue(ScriptedURLSession::Reply::json(200, R"({"data":{"id":"LIB!1234.3"}})"));

    completesWithin(30s, [&] { return client->probe("LIB!12/34.2"); });

    const std::vector<URLRequest> sent = session.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].url.toString(), "https://127.0.0.1:1/api");
    EXPECT_EQ(sent[0].headers.value("X-Auth-Token"), "scripted-token");
    const URLRequest& request = sent[1];
    EXPECT_EQ(request.url.toEncoded(), "https://127.0.0.1:1/api/v2/customers/42/libraries/LIB/documents/LIB!12%2F34.2");
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.headers.value("X-Auth-Token"), "scripted-token");
    EXPECT_EQ(request.headers.value("Content-Type"), "application/json");
    EXPECT_EQ(request.headers.value("Accept"), "*/*");
    EXPECT_FALSE(request.headers.contains("Set-Cookie"));
    EXPECT_EQ(request.timeoutInterval, 1500ms);
}

TEST_F(RestV2FrameRequest, IdThatMayNotTravelSendsNothing)
{
    const auto client = makeClient<FrameProbe>();

    for (const char* id : {"LIB!12 34.2", "..", "LIB!1\n.2"}) {
        const LatestVersionResult result = completesWithin(30s, [&] { return client->probe(id); });
        EXPECT_EQ(result.state, ApiReturnState::Error) << id;
        EXPECT_EQ(result.errorDescription, "") << id;
    }
    EXPECT_EQ(session.requests().size(), 1u);
}

TEST_F(RestV2FrameRequest, FailedDiscoveryHandsOutItsTextsAndSendsNothing)
{
    const auto client = makeClient<FrameProbe>(ScriptedURLSession::Reply::json(
        500, R"({"error":{"code":"E500","detailed_error_message":"Down","code_message":"Try later"}})"));

    const LatestVersionResult result = completesWithin(30s, [&] { return client->probe("LIB!1234.2"); });

    EXPECT_FALSE(client->validateParams());
    EXPECT_EQ(result.state, ApiReturnState::Error);
    EXPECT_EQ(result.errorCode, "E500");
    EXPECT_EQ(result.errorDescription, "Down - Try later");
    EXPECT_EQ(session.requests().size(), 1u);
}

// A session that calls the completion handler twice, as a faulty one might.
class TwiceCallingSession : public SessionProtocol {
public:
    class Task : public SessionDataTaskProtocol {
    public:
        explicit Task(SessionCompletionHandler handler)
            : m_handler(std::move(handler))
        {
        }
        void resume() override
        {
            m_thread = std::thread([handler = m_handler] {
                handler(QByteArray(R"({"message":"first"})"), HTTPURLResponse{500, {}, {}}, std::nullopt);
                handler(QByteArray(R"({"message":"second"})"), HTTPURLResponse{500, {}, {}}, std::nullopt);
            });
        }
        ~Task() override
        {
            if (m_thread.joinable())
                m_thread.join();
        }

    private:
        SessionCompletionHandler m_handler;
        std::thread m_thread;
    };

    std::shared_ptr<SessionDataTaskProtocol> dataTask(const URLRequest&, SessionCompletionHandler handler) override
    {
        return std::make_shared<Task>(std::move(handler));
    }
};

TEST(RestV2FrameWait, EndsOnceOnTheFirstCompletion)
{
    TwiceCallingSession session;
    int runs = 0;
    QString seen;
    RestExchange::sendAndWait(session, URLRequest(QUrl("https://127.0.0.1:1/")),
                              [&](std::optional<QByteArray> data, std::optional<HTTPURLResponse>,
                                  std::optional<URLError>) {
                                  ++runs;
                                  if (data.has_value())
                                      seen = QString::fromUtf8(data.value());
                              });
    EXPECT_EQ(seen, R"({"message":"first"})");
    EXPECT_EQ(runs, 1);
}

}  // namespace
