#include "AgentTestSupport.h"

#include "AgentUrlRequests.h"

#include "Support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

// Writes down which road each URL took, and with what.
class RecordingRoads : public UrlRoads {
public:
    bool automationRunning() const override { return automation; }
    void RedirectToAutomation(const QMap<QString, QString>& params) override
    {
        roads << "automation " + params.value("PrefrenceSetting");
    }
    void readerMenuAction(const QString& link, UrlSource source) override
    {
        roads << "reader " + link + (source == UrlSource::Client ? " from a client" : " from the desktop");
    }
    void completeBrowserSignIn(const QUrl&, const QMap<QString, QString>& params) override
    {
        roads << (params.isEmpty() ? QStringLiteral("browser tokens") : "browser code " + params.value("code"));
    }
    void requestSignIn(bool openWebClient) override
    {
        roads << (openWebClient ? QStringLiteral("sign in, then the web client") : QStringLiteral("sign in"));
    }
    void refreshBadge() override { roads << "badge"; }
    bool openHandedOverDocument(const QMap<QString, QString>& params) override
    {
        roads << "hand-over " + params.value("filename");
        return handOverFound;
    }

    bool automation = false;
    bool handOverFound = true;
    QStringList roads;
};

struct DispatchCase {
    const char* name;
    QString url;
    QStringList roads;
    bool result = true;
    UrlSource source = UrlSource::Desktop;
    bool automationRun = false;
    bool handOverFound = true;
};

void PrintTo(const DispatchCase& row, std::ostream* out)
{
    *out << row.name;
}

class AgentUrlDispatch : public testing::TestWithParam<DispatchCase> {};

TEST_P(AgentUrlDispatch, TakesTheRoadTheQueryAndTheSchemeAskFor)
{
    const DispatchCase& c = GetParam();
    RecordingRoads roads;
    roads.automation = c.automationRun;
    roads.handOverFound = c.handOverFound;
    AgentUrlRequests requests(roads);

    EXPECT_EQ(requests.openURL(c.url, c.source), c.result);
    EXPECT_EQ(roads.roads, c.roads);
}

const QString kAgent = QStringLiteral("corvApp://com.corvane.vellagent");

INSTANTIATE_TEST_SUITE_P(
    Rows, AgentUrlDispatch,
    testing::Values(
        DispatchCase{"AgentUrlWithoutQuery", kAgent, {}},
        DispatchCase{"SignIn", kAgent + "?login=saml", {"sign in"}},
        DispatchCase{"SignInThenWebClient", kAgent + "?login=saml&useraction=openvell",
                     {"sign in, then the web client"}},
        DispatchCase{"SignInOutranksTheBadge", kAgent + "?update_badgecount=true&login=saml", {"sign in"}},
        DispatchCase{"LoginValuesAreCaseSensitive", kAgent + "?login=SAML", {}},
        DispatchCase{"TheLaterLoginWins", kAgent + "?login=saml&login=other", {}},
        DispatchCase{"ABareLoginRemovesIt", kAgent + "?login=saml&login", {}},
        DispatchCase{"Badge", kAgent + "?update_badgecount=true", {"badge"}},
        DispatchCase{"SchemeInCapitals", "CORVAPP://com.corvane.vellagent?login=saml", {"sign in"}},
        DispatchCase{"AutomationFromAClientDuringARun", kAgent + "?Automation=YES&login=saml&PrefrenceSetting=YES",
                     {"automation YES"}, true, UrlSource::Client, true},
        DispatchCase{"AutomationComesBeforeEveryScheme", "vfmApp://oauth2-callback?Automation=YES&code=C1",
                     {"automation "}, true, UrlSource::Client, true},
        DispatchCase{"AutomationFromTheDesktopDoesNothing", kAgent + "?Automation=YES&login=saml", {}, true,
                     UrlSource::Desktop, true},
        DispatchCase{"AutomationWithoutARunDoesNothing", kAgent + "?Automation=YES&login=saml", {}, true,
                     UrlSource::Client, false},
        DispatchCase{"TokensInTheFragment", "vfmApp://oauth2-callback#access_token=A1", {"browser tokens"}},
        DispatchCase{"CodeInTheQuery", "vfmApp://oauth2-callback?code=C1&state=S1", {"browser code C1"}},
        // A reader's menu sends its links through the desktop; the reader's road asks what it must of the user.
        DispatchCase{"ReaderMenuAction", "cvlmenu:menuAction=SaveAndSync&&dPath=/d/a.pdf",
                     {"reader cvlmenu:menuAction=SaveAndSync&&dPath=/d/a.pdf from the desktop"}},
        DispatchCase{"ReaderMenuActionFromAClient", "cvlmenu:menuAction=SaveAndSync&&dPath=/d/a.pdf",
                     {"reader cvlmenu:menuAction=SaveAndSync&&dPath=/d/a.pdf from a client"}, true, UrlSource::Client},
        // No URL to Qt's parser, whose host may not hold "=": the reader gets the link's text all the same.
        DispatchCase{"ReaderMenuActionAfterTwoSlashes", "cvlmenu://menuAction=Open&&docType=pdf",
                     {"reader cvlmenu://menuAction=Open&&docType=pdf from the desktop"}},
        DispatchCase{"AReaderLinkWithAQueryIsAHandOver", "cvlmenu:x?filename=/d/a.pdf", {"hand-over /d/a.pdf"}, true,
                     UrlSource::Client},
        DispatchCase{"HandOver", "corvdoc://open?filename=/d/a.docx", {"hand-over /d/a.docx"}, true,
                     UrlSource::Client},
        DispatchCase{"HandOverWithoutARecord", "corvdoc://open?filename=/d/a.docx", {"hand-over /d/a.docx"}, false,
                     UrlSource::Client, false, false},
        DispatchCase{"NoSchemeWithAQueryIsAHandOver", "?filename=/d/a.docx", {"hand-over /d/a.docx"}, true,
                     UrlSource::Client},
        // Any page or document can carry a link: the last hand-over is not replayed from one.
        DispatchCase{"AHandOverLinkFromTheDesktopDoesNothing", "cvlmenu:x?filename=/d/a.pdf", {}, false},
        DispatchCase{"AHandOverFromTheDesktopDoesNothing", "corvdoc://open?filename=/d/a.docx", {}, false},
        DispatchCase{"NoSchemeWithoutAQuery", "plain", {}},
        DispatchCase{"AnotherSchemeWithoutAQuery", "https://dms.example/corvane", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AgentUrlEvent, HandlesOnlyTheFirstUrlAndKeepsSecretsOutOfTheLog)
{
    const QString logFolder = CorvaneTest::currentHome().root() + "/logs";
    CorvaneTest::logEverythingTo(logFolder);
    RecordingRoads roads;
    AgentUrlRequests requests(roads);

    requests.openUrls({"vfmApp://u:pass-word@oauth2-callback?code=C0DE1&state=ST4TE1&password=PA55#access_token=T0K3N",
                       kAgent + "?update_badgecount=true"},
                      UrlSource::Desktop);
    requests.openUrls({}, UrlSource::Desktop);

    EXPECT_EQ(roads.roads, QStringList{"browser code C0DE1"});
    const QString log = QString::fromUtf8(CorvaneTest::loggedContent(logFolder));
    EXPECT_TRUE(log.contains("Callback URL - [vfmapp://oauth2-callback?code=********&state=********&password=********"))
        << log.toStdString();
    EXPECT_EQ(log.count("**Begin application(app,urls)"), 2);
    for (const char* secret : {"C0DE1", "ST4TE1", "PA55", "T0K3N", "pass-word"})
        EXPECT_FALSE(log.contains(secret)) << secret;
}

TEST(AgentUrlEvent, ALinkThatIsNoUrlIsLoggedAndDropped)
{
    const QString logFolder = CorvaneTest::currentHome().root() + "/logs";
    CorvaneTest::logEverythingTo(logFolder);
    RecordingRoads roads;
    AgentUrlRequests requests(roads);

    requests.openUrls({"corvApp://update=badgecount"}, UrlSource::Desktop);

    EXPECT_TRUE(roads.roads.isEmpty());
    EXPECT_TRUE(QString::fromUtf8(CorvaneTest::loggedContent(logFolder))
                    .contains("A link of the scheme [corvapp] is no URL and is dropped"));
}

// The reader's links are no URL: the log shows each as it came, without a
// query or fragment, which could carry a secret.
TEST(AgentUrlEvent, ALinkThatIsNoUrlIsShownInTheLogAsItCame)
{
    const QString logFolder = CorvaneTest::currentHome().root() + "/logs";
    CorvaneTest::logEverythingTo(logFolder);
    RecordingRoads roads;
    AgentUrlRequests requests(roads);

    requests.openUrls({"cvlmenu://menuAction=Open&&docType=pdf"}, UrlSource::Desktop);
    requests.openUrls({"corvApp://update=badgecount?code=C0DE1#T0K3N"}, UrlSource::Desktop);

    const QString log = QString::fromUtf8(CorvaneTest::loggedContent(logFolder));
    EXPECT_TRUE(log.contains("Callback URL - [cvlmenu://menuAction=Open&&docType=pdf] with URL scheme - [cvlmenu]"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("Callback URL - [corvApp://update=badgecount] with URL scheme")) << log.toStdString();
    for (const char* secret : {"C0DE1", "T0K3N"})
        EXPECT_FALSE(log.contains(secret)) << secret;
}

}  // namespace
