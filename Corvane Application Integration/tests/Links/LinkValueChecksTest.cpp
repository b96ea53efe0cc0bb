/*
 * Table tests for the two checks on values taken from a link. The id rows give the exact shape a
 * document id must have, with its length limits. The server rows first fix the normal form of a
 * name, then show that a link's server and the configured ones are compared by that form.
 */
#include "Links/DocumentIdCheck.h"
#include "Links/LinkServerName.h"

#include <gtest/gtest.h>

namespace {

// ---- Document ids ----

TEST(CVLHandlerIdCheck, AcceptsOnlyLibraryNumberAndVersion)
{
    // The longest library accepted; one more letter, 65 in all, is refused.
    const QString library64(64, u'L');
    // The longest number or version accepted. Eighteen nines still fit a signed 64-bit integer,
    // while nineteen would not.
    const QString digits18(18, u'9');
    const struct {
        QString id;
        // Digits and letters outside ASCII are refused, as are blanks at either end. A QString
        // keeps its length, so the row with a trailing null character really tests eleven
        // characters after the first ten have matched.
        bool valid;
    } cases[] = {
        {"LIB!1234.2", true},
        {"a_B-9!0.0", true},
        {library64 + "!1.1", true},
        {"LIB!" + digits18 + "." + digits18, true},
        {"LIB!1234.", false},
        {"LIB!1234", false},
        {"LIB!1234.latest", false},
        {"LIB!1234.-1", false},
        {"LIB!1234.2.1", false},
        {"LIB!1234. 2", false},
        {"LIB!1234.2 ", false},
        {" LIB!1234.2", false},
        {QString::fromUtf8("LIB!1234.\u0662"), false},
        {QString::fromUtf8("LIB!\uFF11.2"), false},
        {"LIB!1234." + digits18 + "9", false},
        {"LIB!" + digits18 + "9.2", false},
        {library64 + "L!1.1", false},
        {"../x!1234.2", false},
        {"L!B!1234.2", false},
        {"LIB/x!1234.2", false},
        {"LIB!12a4.2", false},
        {"LIB!.2", false},
        {"!1234.2", false},
        {QString::fromUtf8("L\u00C9B!1234.2"), false},
        {QString("LIB!1234.2") + QChar(u'\0'), false},
        {"LIB!1234.2/..", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(DocumentIdCheck::isValid(c.id), c.valid);
    }
}

// ---- Server names ----

TEST(CVLHandlerServerName, NormalFormIsTheLowerCaseHostWithoutPathOrHttpsPort)
{
    // An http or https scheme goes whatever its case, then everything from the first slash, then
    // port 443. Other ports stay, so ":4430" is not mistaken for ":443". The ftp scheme is not
    // removed, so cutting at the slash leaves "ftp:". A user part is kept, which makes the name
    // differ from the bare host.
    const struct {
        QString name;
        QString normalised;
    } cases[] = {
        {"dms.example.com", "dms.example.com"},
        {"DMS.Example.COM", "dms.example.com"},
        {"https://dms.example.com/", "dms.example.com"},
        {"HTTP://dms.example.com/vell/link/d/LIB!1.2", "dms.example.com"},
        {"dms.example.com:443", "dms.example.com"},
        {"https://DMS.example.com:443/x", "dms.example.com"},
        {"127.0.0.1:8443", "127.0.0.1:8443"},
        {"dms.example.com:4430", "dms.example.com:4430"},
        {"https://", ""},
        {"ftp://dms.example.com", "ftp:"},
        {"user@dms.example.com", "user@dms.example.com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(LinkServerName::normalised(c.name), c.normalised);
    }
}

TEST(CVLHandlerServerName, ALinkNamesTheConfiguredServerOnlyByItsNormalForm)
{
    const QStringList configured{"", "127.0.0.1:8443", "DMS.example.com"};
    const struct {
        QString dms;
        QStringList names;
        bool matches;
    } cases[] = {
        {"", configured, true},
        {"", {}, true},
        {"127.0.0.1:8443", configured, true},
        {"http://127.0.0.1:8443", configured, true},
        {"https://127.0.0.1:8443/", configured, true},
        {"dms.example.com:443", configured, true},
        {"dms.example.com", {"https://dms.example.com:443/"}, true},
        {"127.0.0.1", configured, false},
        {"127.0.0.1:8444", configured, false},
        {"dms.example.com.elsewhere.example", configured, false},
        {"user@dms.example.com", configured, false},
        {"ftp://dms.example.com", configured, false},
        {"https://", configured, false},
        {"/", configured, false},
        {"dms.example.com", {}, false},
    };
    for (const auto& c : cases) {
        // The list belongs in the trace because "dms.example.com" occurs twice, with different
        // lists and opposite results.
        SCOPED_TRACE(c.dms.toStdString() + " against " + c.names.join(u',').toStdString());
        EXPECT_EQ(LinkServerName::namesConfiguredServer(c.dms, c.names), c.matches);
    }
}

}  // namespace
