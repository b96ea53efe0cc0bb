#include "Links/CVLHandler.h"

#include "Support/LogCapture.h"
#include "Support/TestHome.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace {

const QString kOpenVerb = QStringLiteral("Corvane.cvCommands.WShellFileOpenCmd");

// Every field of a handler, for comparing a parse with what it should give.
struct Fields {
    QString Server{}, Database{}, DocumentNumber{}, DocumentVersion{};
    QStringList DocID{};
    QString Command{}, Action{}, Suffix{}, Verb{};

    bool operator==(const Fields&) const = default;
};

Fields fieldsOf(const CVLHandler& handler)
{
    return {handler.Server(),  handler.Database(), handler.DocumentNumber(), handler.DocumentVersion(),
            handler.DocID(),   handler.Command(),  handler.Action(),         handler.Suffix(),
            handler.Verb()};
}

[[maybe_unused]] void PrintTo(const Fields& f, std::ostream* out)
{
    *out << "{dms=" << f.Server.toStdString() << " lib=" << f.Database.toStdString()
         << " num=" << f.DocumentNumber.toStdString() << " ver=" << f.DocumentVersion.toStdString()
         << " docid=" << f.DocID.join(u',').toStdString() << " command=" << f.Command.toStdString()
         << " action=" << f.Action.toStdString() << " suffix=" << f.Suffix.toStdString()
         << " verb=" << f.Verb.toStdString() << "}";
}

class CVLHandlerTest : public testing::Test {
protected:
    void SetUp() override { CorvaneTest::logEverythingTo(logFolder()); }

    static QString logFolder() { return CorvaneTest::currentHome().root() + "/logs"; }
    static QString logged() { return QString::fromUtf8(CorvaneTest::loggedContent(logFolder())); }
    // How many log lines hold the text.
    static qsizetype linesHolding(const QString& text)
    {
        qsizetype count = 0;
        for (const QString& line : logged().split(u'\n'))
            count += line.contains(text) ? 1 : 0;
        return count;
    }

    static Fields parsed(const QString& link)
    {
        CVLHandler handler;
        EXPECT_TRUE(handler.Parse(link)) << link.toStdString();
        return fieldsOf(handler);
    }
};

// ---- Parse ----

TEST_F(CVLHandlerTest, ParseFillsTheFieldsAsTheLinkWritesThem)
{
    struct Case {
        const char* name;
        QString link;
        Fields expected;
    };
    const Fields open{"dms", "LIB", "1234", "2", {}, {}, {}, {}, kOpenVerb};
    const Case cases[] = {
        {"Plain", "cvl://dms=dms&&lib=LIB&&num=1234&&ver=2&&verb=" + kOpenVerb, open},
        {"BlanksAndLineBreaksAround", " \n\t cvl://dms=dms&&lib=LIB&&num=1234&&ver=2&&verb=" + kOpenVerb + " \r\n",
         open},
        {"NoSlashes", "cvl:dms=dms&&lib=LIB&&num=1234&&ver=2&&verb=" + kOpenVerb, open},
        {"ThreeSlashesAndTrailingOnes", "cvl:///dms=dms&&lib=LIB&&num=1234&&ver=2&&verb=" + kOpenVerb + "///", open},
        {"VerbWithNumberTail", "cvl://dms=dms&&lib=LIB&&num=1234&&ver=2&&verb=" + kOpenVerb + "?_=1525236635165",
         open},
        {"VerbTrimmedOfMarksThenBlanks", "cvl://verb=?_ " + kOpenVerb + " _?", {.Verb = kOpenVerb}},
        {"TwoEqualsKeepTheMiddle", "cvl://dms=a=b&&lib=LIB", {.Server = "a", .Database = "LIB"}},
        {"ThreeEqualsSkipTheToken", "cvl://lib=LIB&&verb=a=b=c", {.Database = "LIB"}},
        {"LaterServerWins", "cvl://dms=first&&dms=second", {.Server = "second"}},
        {"DocIdsInLinkOrder", "cvl://docid=L!3.1&&docid=L!1.1&&docid=L!2.1", {.DocID = {"L!3.1", "L!1.1", "L!2.1"}}},
        {"LatestChangesNothing", "cvl://lib=LIB&&latest=1", {.Database = "LIB"}},
        {"EveryOtherKey", "cvl://command=OpenCmd&&suffix=docx&&action=open",
         {.Command = "OpenCmd", .Action = "open", .Suffix = "docx"}},
        {"KeysAreCaseSensitive", "cvl://DMS=dms&&Lib=LIB&&foo=bar", {}},
        {"EmptyValueStoresEmpty", "cvl://dms=&&lib=LIB", {.Database = "LIB"}},
        {"ValuesNeitherTrimmedNorDecoded", "cvl://lib= L%20B &&num=1", {.Database = " L%20B ", .DocumentNumber = "1"}},
        {"NoTokens", "cvl:", {}},
        {"EmptyPieces", "cvl://&&&&lib=LIB&&", {.Database = "LIB"}},
        {"KnownKeyWithoutEquals", "cvl://dms&&docid&&lib=LIB", {.Database = "LIB"}},
        {"UnknownKeyWithoutEquals", "cvl://LIB!1234.2", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parsed(c.link), c.expected);
    }
}

TEST_F(CVLHandlerTest, UnusableTokensAreLoggedOnce)
{
    EXPECT_TRUE(CVLHandler().Parse("cvl://verb=a=b=c&&lib&&&&dms=x"));

    EXPECT_EQ(linesHolding("Ignore invalid entry in CVL uri : verb=a=b=c"), 1);
    EXPECT_EQ(linesHolding("Ignore entry without value in CVL uri : lib"), 1);
    EXPECT_EQ(linesHolding("Token : "), 4);
    // Only the first line is Info; every other one is a warning.
    EXPECT_EQ(linesHolding("<INFO> <cvAI:CVL>"), 1);
    EXPECT_EQ(linesHolding("<INFO> <cvAI:CVL>") + linesHolding("<WARNING> <cvAI:CVL>"), linesHolding("cvAI:CVL"));
    EXPECT_EQ(linesHolding("Parse : "), 1);
}

TEST_F(CVLHandlerTest, OtherTextsAreNoLinkAndChangeNoField)
{
    const QString refused[] = {
        "CVL://dms=other&&lib=OTHER&&num=9&&ver=9",
        "https://dms/vell/link/d/OTHER!9.9",
        "xcvl:dms=other",
        " cv l:dms=other",
        "",
    };
    for (const QString& link : refused) {
        SCOPED_TRACE(link.toStdString());
        CVLHandler handler;
        ASSERT_TRUE(handler.Parse("cvl://dms=dms&&lib=LIB&&num=1234&&ver=2&&docid=LIB!1.1"));
        const Fields before = fieldsOf(handler);
        EXPECT_FALSE(handler.Parse(link));
        EXPECT_EQ(fieldsOf(handler), before);
    }
    EXPECT_EQ(linesHolding("**Not an CVL uri"), qsizetype(std::size(refused)));
}

TEST_F(CVLHandlerTest, ALaterParseAddsToTheFieldsOfAnEarlierOne)
{
    CVLHandler handler;
    ASSERT_TRUE(handler.Parse("cvl://dms=dms&&lib=LIB&&docid=LIB!1.1"));
    ASSERT_TRUE(handler.Parse("cvl://num=7&&docid=LIB!2.1"));
    EXPECT_EQ(fieldsOf(handler), (Fields{.Server = "dms", .Database = "LIB", .DocumentNumber = "7",
                                         .DocID = {"LIB!1.1", "LIB!2.1"}}));
}

TEST_F(CVLHandlerTest, ALinkOver64KiBIsRefusedUnparsedWithOneLine)
{
    const QString head = QStringLiteral("cvl://dms=dms&&lib=LIB&&suffix=");
    const QString atLimit = head + QString(CVLHandler::MaximumLinkLength - head.size(), u'x');

    CVLHandler handler;
    EXPECT_TRUE(handler.Parse(atLimit));
    EXPECT_EQ(handler.Database(), "LIB");

    CVLHandler other;
    EXPECT_FALSE(other.Parse(atLimit + "&&num=1"));
    EXPECT_EQ(fieldsOf(other), Fields{});
    const QString line = QStringLiteral("Ignore CVL uri longer than 65536 characters : %1").arg(atLimit.size() + 7);
    EXPECT_EQ(linesHolding(line), 1);
    EXPECT_EQ(linesHolding("Parse : "), 1) << "only the link within the limit is logged";
}

// ---- Document ids ----

TEST_F(CVLHandlerTest, DocumentIdsComeFromLibraryAndNumberOrElseFromDocIds)
{
    struct Case {
        QString link;
        QStringList ids;
    };
    const Case cases[] = {
        {"cvl://dms=d&&lib=LIB&&num=1234&&ver=2", {"LIB!1234.2"}},
        {"cvl://dms=d&&lib=LIB&&num=1234", {"LIB!1234."}},
        {"cvl://dms=d&&lib=LIB&&num=1234&&ver=2&&docid=LIB!1.1", {"LIB!1234.2"}},
        {"cvl://dms=d&&docid=LIB!1.1&&docid=LIB!2.3", {"LIB!1.1", "LIB!2.3"}},
        {"cvl://dms=d&&lib=LIB&&docid=LIB!1.1", {}},
        {"cvl://dms=d&&num=1234&&ver=2&&docid=LIB!1.1", {}},
        {"cvl://dms=d", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        CVLHandler handler;
        ASSERT_TRUE(handler.Parse(c.link));
        EXPECT_EQ(handler.GetDocumentObjectID(), c.ids);
    }
}

// ---- The checks of the parsed fields ----

TEST_F(CVLHandlerTest, ChecksNameTheFirstMissingFieldWithTheLink)
{
    struct Case {
        QString link;
        bool send;
        bool open;
        QStringList lines;  // what the two checks log, each followed by the link
    };
    const QString noServer = "Server is missing in cvl : ";
    const QString noVerb = "Command/Verb is missing in cvl : ";
    const QString noDocID = "DocID is missing in cvl : ";
    const Case cases[] = {
        {"cvl://dms=d&&docid=L!1.1&&command=C&&lib=L&&num=1&&ver=2", true, true, {}},
        {"cvl://dms=d&&docid=L!1.1&&verb=V", true, false, {"Database is missing in cvl : "}},
        {"cvl://lib=L&&num=1&&ver=2&&verb=V&&docid=L!1.1", false, false, {noServer, noServer}},
        {"cvl://dms=d&&lib=L&&num=1&&ver=2&&verb=V", false, true, {noDocID}},
        {"cvl://dms=d&&docid=L!1.1&&lib=L&&num=1&&ver=2", true, false,
         {noVerb, noVerb, "Action is missing in cvl : "}},
        {"cvl://dms=d&&docid=L!1.1&&lib=L&&num=1&&ver=2&&action=open", true, true, {noVerb, noVerb}},
        {"cvl://dms=d&&lib=L&&ver=2&&verb=V", false, false, {noDocID, "Document Number is missing in cvl : "}},
        {"cvl://dms=d&&lib=L&&num=1&&verb=V", false, false, {noDocID, "Document Version is missing in cvl : "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        QFile::remove(logFolder() + "/Tester-0.log");
        CVLHandler handler;
        ASSERT_TRUE(handler.Parse(c.link));
        EXPECT_EQ(handler.SendDocument(c.link), c.send);
        EXPECT_EQ(handler.OpenDocument(c.link), c.open);
        for (const QString& line : c.lines)
            EXPECT_EQ(linesHolding(line + c.link), c.lines.count(line)) << line.toStdString();
        EXPECT_EQ(linesHolding(" is missing in cvl : "), c.lines.size());
    }
}

}  // namespace
