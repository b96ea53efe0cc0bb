/*
 * Drives the window through loss and return of the network and checks the error page shown
 * meanwhile. The fake monitor's become() sends the notice, the window answers by loading either
 * the error page or the web client, and the tests keep step by counting the client's loads, so one
 * load must be awaited before the next is caused. Both tests feed in markup to see that it stays
 * plain text.
 */
#include "WebShellFixture.h"

namespace {

using namespace WebShellFixture;
using Connection = ReachabilityMonitor::Connection;

// An address of the server whose query a page would run as script if it were pasted in as markup.
const QString kCrafted = QStringLiteral("/vell/web?q=%3Cscript%3Edocument.title%3D%27run%27%3C%2Fscript%3E");

const QString kUnavailable = QStringLiteral("Corvane Vell currently unavailable");

bool showsErrorPage(QWebEnginePage* page)
{
    return holds(page, "document.title === 'Corvane Vell currently unavailable'");
}

TEST_F(WebShellTest, LosingTheNetworkShowsTheErrorPageAndItsReturnTheLostPageAgain)
{
    open();
    ASSERT_TRUE(waitForClientLoads(1));
    // Back before anything was lost: the home page.
    network->become(Connection::WiFi);
    // A notice of a working network loads the client again even when no loss came before, hence
    // the second load.
    ASSERT_TRUE(waitForClientLoads(2));
    view()->webView()->load(QUrl(server.baseUrl() + kCrafted));
    ASSERT_TRUE(waitForClientLoads(3));
    QWebEnginePage* page = view()->webView()->page();

    network->become(Connection::Unavailable);

    ASSERT_TRUE(showsErrorPage(page));
    // The offline page gives the reason alone, with no code or address.
    EXPECT_EQ(textOf(page).simplified(),
              kUnavailable + " Failure Reason: No Internet Connection. Your computer is currently offline. Check your "
                             "network settings. Corvane Vell");
    EXPECT_TRUE(holds(page, "typeof window.webkit === 'undefined'"));
    // The error page does not become the current address, so there is still a page to go back to.
    EXPECT_EQ(view()->currentURL(), QUrl(server.baseUrl() + kCrafted));
    // A second notice of the loss keeps the page that was lost.
    network->become(Connection::NotReachable);
    EXPECT_EQ(view()->currentURL(), QUrl(server.baseUrl() + kCrafted));

    network->become(Connection::Cellular);

    ASSERT_TRUE(waitForClientLoads(4)) << log().toStdString();
    const QList<QJsonObject> loads = clientLoads();
    EXPECT_EQ(loads.last().value("target").toString(), kCrafted);
    // Index 1 is the load caused by the first WiFi notice; the crafted address came third and
    // again fourth.
    EXPECT_EQ(loads[1].value("target").toString(), "/vell/web");
    EXPECT_TRUE(log().contains("***Network not reachable"));
    EXPECT_TRUE(log().contains("**Reachable via WiFi"));
    EXPECT_TRUE(log().contains("**Reachable via Cellular"));
}

TEST_F(WebShellTest, TheErrorPageShowsWhatItIsGivenAsTextInItsOrder)
{
    open();
    ASSERT_TRUE(waitForClientLoads(1));
    QWebEnginePage* page = view()->webView()->page();
    const QString code = "<b>-1003</b>";
    const QString reason = "<script>document.title = 'run'</script> & <i>more</i>";
    const QString address = "https://host/?q=<img src=x onerror=\"document.title='img'\">";

    view()->showErrorInWebView(code, reason, address);

    ASSERT_TRUE(showsErrorPage(page));
    EXPECT_EQ(textOf(page).simplified(), kUnavailable + " Failure Code: " + code + " Failure Reason: " + reason +
                                             " Failing URL: " + address + ". Corvane Vell");
    // The strings would create these elements if they were parsed as markup.
    EXPECT_TRUE(holds(page, "document.querySelectorAll('script, img, b, i').length === 0"));
    EXPECT_TRUE(holds(page, "typeof window.webkit === 'undefined'"));
}

}  // namespace
