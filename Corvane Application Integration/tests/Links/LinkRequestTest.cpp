/*
 * Runs tables of links through LinkRequest::of and compares what comes back with the expected
 * outcome. The first test covers the decision, the ids to act on and whether the user is asked
 * first. The second covers the exact wording of that question. The third covers what a refused
 * link leaves in the log. The small builders below produce matching link tokens and expected ids,
 * so that a row only spells out what makes it special.
 */
#include "Links/CVLHandler.h"
#include "Links/LinkRequest.h"

#include "Support/LogCapture.h"
#include "Support/TestHome.h"

#include <gtest/gtest.h>

namespace {

using Decision = LinkRequest::Decision;

// Starts with the separator and ends with a dot, so it can follow any token and take a command
// name directly: kVerbs + "WSendLinkCmd" gives "&&verb=Corvane.cvCommands.WSendLinkCmd".
const QString kVerbs = QStringLiteral("&&verb=Corvane.cvCommands.");

// `count` "docid" tokens of well-formed ids.
QString docids(int count, const QString& library = "LIB")
{
    // docids(2) gives "&&docid=LIB!1.1&&docid=LIB!2.1". Passing another library, such as "../x",
    // puts that text in front of each id, which the log test uses to get malformed ones.
    QString tokens;
    for (int index = 1; index <= count; ++index)
        tokens += "&&docid=" + library + "!" + QString::number(index) + ".1";
    return tokens;
}

// The list expected back from docids(count) with the default library. Numbering, version and order
// must stay in step with that builder, because comparing two QStringLists also compares the order.
QStringList ids(int count)
{
    QStringList list;
    for (int index = 1; index <= count; ++index)
        list << "LIB!" + QString::number(index) + ".1";
    return list;
}

// The rows pin both sides of each boundary. 100 documents are accepted and 101 refused, even for
// an open, which acts on the first id alone. One malformed id among good ones refuses the whole
// link instead of dropping that id. The overlong row needs no fixed number, because its suffix
// alone fills MaximumLinkLength and the text before it goes past the limit.
TEST(LinkRequest, ALinkIsActedOnOnlyWhenEveryIdItActsOnHasTheServersShape)
{
    const struct {
        const char* name;
        QString link;
        Decision decision;
        // Empty for each refused link and for another verb, so no caller can act on part of a
        // refused list. It is also empty for an accepted check-in that names no document.
        QStringList ids;
        // Depends on verb and number: one check-out goes ahead, two ask first, and a check-in asks
        // even for a single document, but not when there is none.
        bool asksFirst;
    } cases[] = {
        {"an open", "cvl://dms=d&&lib=LIB&&num=1234&&ver=2", Decision::Act, {"LIB!1234.2"}, false},
        {"an open of docids opens the first", "cvl://dms=d" + docids(2), Decision::Act, {"LIB!1.1"}, false},
        {"one check-out", "cvl://dms=d" + docids(1) + kVerbs + "WFileCheckoutCmd", Decision::Act, ids(1), false},
        {"two check-outs", "cvl://dms=d" + docids(2) + kVerbs + "WFileCheckoutCmd", Decision::Act, ids(2), true},
        {"one check-in", "cvl://dms=d" + docids(1) + kVerbs + "WFileCheckinCmd", Decision::Act, ids(1), true},
        {"a check-in of nothing", "cvl://dms=d" + kVerbs + "WFileCheckinCmd", Decision::Act, {}, false},
        {"100 documents", "cvl://dms=d" + docids(100) + kVerbs + "WWebDownloadCmd", Decision::Act, ids(100), true},
        {"101 documents", "cvl://dms=d" + docids(101) + kVerbs + "WWebDownloadCmd", Decision::TooManyDocuments, {},
         false},
        {"101 ids to open", "cvl://dms=d" + docids(101), Decision::TooManyDocuments, {}, false},
        {"a number with a letter", "cvl://dms=d&&lib=LIB&&num=12a4&&ver=2", Decision::NotALink, {}, false},
        {"no version", "cvl://dms=d&&lib=LIB&&num=1234", Decision::NotALink, {}, false},
        {"one bad id among good ones", "cvl://dms=d" + docids(2) + "&&docid=../x!1.1" + kVerbs + "WFileCheckoutCmd",
         Decision::NotALink, {}, false},
        {"a bad docid of a send", "cvl://dms=d&&docid=LIB!1" + kVerbs + "WSendLinkCmd", Decision::NotALink, {}, false},
        // The send verbs take the docid values alone: library and number play no part.
        {"a send beside a bad number", "cvl://dms=d&&lib=LIB&&num=x" + docids(1) + kVerbs + "WSendCopyCmd",
         Decision::Act, ids(1), false},
        {"another verb", "cvl://dms=d&&lib=LIB&&num=12a4&&ver=2&&verb=Other", Decision::OtherVerb, {}, false},
        {"another scheme", "https://d/vell/link/d/LIB!1234.2", Decision::NotALink, {}, false},
        {"nothing", "", Decision::NotALink, {}, false},
        {"over the length limit",
         "cvl://dms=d&&lib=LIB&&num=1234&&ver=2&&suffix=" + QString(CVLHandler::MaximumLinkLength, u'x'),
         Decision::NotALink, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LinkRequest request = LinkRequest::of(c.link);
        // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the trace
        // above tells which row failed.
        EXPECT_EQ(request.decision, c.decision);
        EXPECT_EQ(request.documentIDs, c.ids);
        EXPECT_EQ(request.asksFirst(), c.asksFirst);
        // Only the two refusing decisions carry a refusal. OtherVerb has none, although its row
        // holds the malformed number 12a4.
        EXPECT_EQ(request.refusal().has_value(),
                  c.decision == Decision::NotALink || c.decision == Decision::TooManyDocuments);
    }
}

// Up to three documents are listed by id. Beyond that the first three are followed by the rest as
// a number, so 40 documents read as three ids "and 37 more". The server acted on is the name
// passed to question(), not the one in the link: the first rows say dms=d, yet the text says
// "dms.example".
TEST(LinkRequest, TheQuestionNamesTheDocumentsOrTheirNumberAndTheServer)
{
    const QString checkOut = kVerbs + "WFileCheckoutCmd";
    const struct {
        QString link;
        // Handed to question() as it stands, not worked out from the link. It adds the sentence
        // that names the link's own server, cut to 253 characters and "..." when longer, as the
        // row with 300 shows.
        bool foreign;
        // When false, the question leaves out the action and the documents and only asks whether
        // to continue with the connected server.
        bool withAction;
        QString question;
    } cases[] = {
        {"cvl://dms=d" + docids(1) + kVerbs + "WFileCheckinCmd", false, true,
         "This link asks to check in the document LIB!1.1 on the server \"dms.example\". Continue?"},
        {"cvl://dms=d" + docids(3) + checkOut, false, true,
         "This link asks to check out the documents LIB!1.1, LIB!2.1 and LIB!3.1 on the server \"dms.example\". "
         "Continue?"},
        {"cvl://dms=d" + docids(40) + checkOut, false, true,
         "This link asks to check out 40 documents (LIB!1.1, LIB!2.1, LIB!3.1 and 37 more) on the server "
         "\"dms.example\". Continue?"},
        {"cvl://dms=other.example" + docids(2) + kVerbs + "WSendLinkCmd", true, true,
         "This link names the server \"other.example\", which is not the server you are connected to. It asks to "
         "mail links to the documents LIB!1.1 and LIB!2.1 on the server \"dms.example\". Continue?"},
        {"cvl://dms=other.example&&lib=LIB&&num=1&&ver=2", true, false,
         "This link names the server \"other.example\", which is not the server you are connected to. Continue "
         "with \"dms.example\"?"},
        {"cvl://dms=" + QString(300, u'h') + "&&lib=LIB&&num=1&&ver=2", true, false,
         "This link names the server \"" + QString(253, u'h') +
             "...\", which is not the server you are connected to. Continue with \"dms.example\"?"},
    };
    for (const auto& c : cases) {
        // The rows have no name of their own, so the expected text identifies a failing one.
        SCOPED_TRACE(c.question.toStdString());
        EXPECT_EQ(LinkRequest::of(c.link).question("dms.example", c.foreign, c.withAction), c.question);
    }
}

TEST(LinkRequest, ARefusedLinkLogsOneLineWhateverItsIds)
{
    const QString logs = CorvaneTest::currentHome().root() + "/logs";
    // Has to come before the links are parsed, or their lines would not reach the folder read
    // below.
    CorvaneTest::logEverythingTo(logs);

    // All 1000 ids are malformed as well as too many, yet only the line about their number is
    // expected.
    LinkRequest::of("cvl://dms=d" + docids(1000, "../x") + kVerbs + "WFileCheckoutCmd");
    // The first id is good and the next two are bad. Only the first bad one, LIB!x.1, may be
    // logged.
    LinkRequest::of("cvl://dms=d&&docid=LIB!1.1&&docid=LIB!x.1&&docid=../y!1.1" + kVerbs + "WFileCheckoutCmd");

    // Read once after both links, so a count of 1 for the invalid id line also shows that the
    // first link did not add one.
    const QString logged = QString::fromUtf8(CorvaneTest::loggedContent(logs));
    EXPECT_EQ(logged.count("Link names 1000 documents, more than 100"), 1);
    EXPECT_EQ(logged.count("Invalid document id in link : "), 1);
    EXPECT_TRUE(logged.contains("Invalid document id in link : LIB!x.1"));
}

}  // namespace
