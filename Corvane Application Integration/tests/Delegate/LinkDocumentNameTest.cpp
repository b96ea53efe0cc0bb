/*
 * Runs LinkDocumentName's look-up against a test server and checks three things: the name it
 * returns, whether the application is to terminate, and which requests the server saw. Each test
 * sets up its session, configuration or sign-in window first, since the look-up reads them while
 * it runs. lookUp() then turns a verb and ids into a full link and waits for the result, and the
 * recorded requests and alerts are examined afterwards.
 */
#include "Delegate/LinkDocumentName.h"
#include "../Commands/LinkCommandsFixture.h"

#include "Delegate/ProductStartUpActions.h"
#include "Session/ConfigurationFixtures.h"
#include "Support/Wait.h"

using namespace LinkCommandsFixture;
using namespace std::chrono_literals;

// Gives gtest a readable form for failure messages, such as {"Report.docx", go on}, in place of a
// dump of the object's bytes.
void PrintTo(const LinkDocumentLookup& lookup, std::ostream* out)
{
    *out << "{\"" << lookup.fileName.toStdString() << "\", " << (lookup.terminate ? "terminate" : "go on") << "}";
}

namespace {

const QString kCheckout = QStringLiteral("WFileCheckoutCmd");

// The look-up of a signed-in JDOE for links to the test server.
class IntegrationAppLinkDocumentName : public LinkCommandsTest {
protected:
    LinkDocumentLookup lookUp(const QString& verb, const QString& ids = "lib=LIB&&num=1234&&ver=2")
    {
        // With kCheckout and the default ids this ends in
        // "&&lib=LIB&&num=1234&&ver=2&&verb=Corvane.cvCommands.WFileCheckoutCmd", so callers pass
        // the verb without its prefix.
        const QString link = "cvl:dms=" + server.serverName() + "&&" + ids + "&&verb=Corvane.cvCommands." + verb;
        // Off the main thread, which stays free to show the alerts.
        return CorvaneTest::completesWhileServingEvents(
            60s, [&] { return LinkDocumentName::getfilenamesFromSupportedCommands(link, actions); });
    }

    // Requests that would fetch a document's content.
    QStringList fetches() const
    {
        // The pattern is anchored at the end, so a request counts when its text ends in /download
        // or /checkout; a query for the document's properties does not.
        return documentRequests().filter(QRegularExpression("/(download|checkout)$"));
    }

    ProductStartUpActions actions;
};

TEST_F(IntegrationAppLinkDocumentName, ACheckOutLinkShowsTheServersNameWithoutFetchingIt)
{
    EXPECT_EQ(lookUp(kCheckout), (LinkDocumentLookup{"Report.docx", false}));
    // Without this check the empty fetches() below would also pass if the look-up had never asked
    // the server.
    EXPECT_FALSE(documentRequests().isEmpty());
    EXPECT_TRUE(fetches().isEmpty()) << fetches().join(", ").toStdString();
    EXPECT_TRUE(alerts->shown().isEmpty());
}

struct NoLookUpCase {
    const char* name;
    QString verb;
    QString ids;
};

void PrintTo(const NoLookUpCase& row, std::ostream* out)
{
    *out << row.name;
}

// WithParamInterface adds the rows to a fixture that is already a gtest Test; TestWithParam would
// bring in a second Test base.
class IntegrationAppLinkWithoutName : public IntegrationAppLinkDocumentName,
                                      public testing::WithParamInterface<NoLookUpCase> {};

TEST_P(IntegrationAppLinkWithoutName, AsksTheServerNothing)
{
    EXPECT_EQ(lookUp(GetParam().verb, GetParam().ids), LinkDocumentLookup{});
    EXPECT_TRUE(requestTargets().isEmpty()) << requestTargets().join(", ").toStdString();
}

// Three ways to need no look-up: a known verb that names no document, an unknown verb, and a
// check-out whose link lacks num and ver.
INSTANTIATE_TEST_SUITE_P(IntegrationAppLinkDocumentName, IntegrationAppLinkWithoutName,
                         testing::Values(NoLookUpCase{"Reply", "WReplyCmd", "lib=LIB&&num=1234&&ver=2"},
                                         NoLookUpCase{"UnknownVerb", "WSomethingElseCmd", "lib=LIB&&num=1234&&ver=2"},
                                         NoLookUpCase{"NoDocument", "WFileCheckoutCmd", "lib=LIB"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IntegrationAppLinkDocumentName, ABlockedExtensionIsRefusedBeforeAnythingIsFetched)
{
    // Must be written before the look-up. The extension stands without its dot.
    ConfigurationFixtures::writeUser({{"Ignore Extensions", QVariantList{"docx"}}});

    EXPECT_EQ(lookUp(kCheckout), (LinkDocumentLookup{"", true}));

    // ASSERT rather than EXPECT, because first() on an empty list is not allowed.
    ASSERT_EQ(alerts->shown().size(), 1);
    const AlertDescription alert = alerts->shown().first();
    EXPECT_EQ(alert.style, AlertStyle::Critical);
    EXPECT_EQ(alert.informativeText, "Access restricted!\n\n Report.docx -  As per admin policies, you cannot access "
                                     "this type of documents.");
    EXPECT_TRUE(fetches().isEmpty()) << fetches().join(", ").toStdString();
}

TEST_F(IntegrationAppLinkDocumentName, AnExpiredSignInIsRenewedThroughTheWindowAndTheNameShown)
{
    // The server refuses this token, so the look-up has to sign in again; the window then supplies
    // a token issued for JDOE. One call to the window is expected, not one for each retry.
    Global::setSAMLToken("refused-token");
    Global::handOverSession();
    const auto window = std::make_shared<RecordingSignInWindow>(server.issueToken("JDOE"));
    SignInRecords::install(std::make_shared<ConnectionTestSupport::MemorySignInRecords>());
    SignInWindows::install(window);

    EXPECT_EQ(lookUp(kCheckout), (LinkDocumentLookup{"Report.docx", false}));
    EXPECT_EQ(window->calls, 1);
}

TEST_F(IntegrationAppLinkDocumentName, AStoppedSignInEndsTheApplicationBeforeTheQuery)
{
    const auto window = signInFailsWith(Global::ModalResponseStop);
    // Empties the server's record of requests, so that documentRequests() below shows what the
    // look-up itself sent.
    server.control("DELETE", "/_test/requests");

    EXPECT_EQ(lookUp(kCheckout), (LinkDocumentLookup{"", true}));
    EXPECT_EQ(window->calls, 1);
    EXPECT_TRUE(documentRequests().isEmpty()) << documentRequests().join(", ").toStdString();
}

// The link's own road then reports what became of it.
TEST_F(IntegrationAppLinkDocumentName, ADocumentTheServerDoesNotKnowHasNoNameAndGoesOn)
{
    EXPECT_EQ(lookUp(kCheckout, "lib=LIB&&num=9999&&ver=1"), LinkDocumentLookup{});
    EXPECT_TRUE(fetches().isEmpty());
}

}  // namespace
