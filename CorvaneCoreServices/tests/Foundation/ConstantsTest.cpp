/*
 * Checks the file type filters and the message texts that Constants hands out for the whole
 * process. The filter tests build the table, look types up in it and write changed copies back,
 * while the text tests read captions with and without a translator or a session. The table, the
 * texts already read and the installed session source outlive a single test. Tests therefore
 * rebuild the table or take the session away again, and two tests of a first read run in a process
 * of their own.
 */
#include "Foundation/Constants.h"
#include "Foundation/SessionStateSource.h"
#include "Support/ChildMode.h"

#include "Printers.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The filter text as the filing windows expect it, every entry written out.
const QString expectedFilterText = QStringLiteral(
    "Word Documents(*.docx)@1|WORDX$"
    "Word Macro-Enabled Documents(*.docm)@2|DOCM$"
    "XML Files(*.xml)@3|XML$"
    "Word 97-2003 Documents(*.doc)@4|WORD$"
    "Word Templates(*.dotx)@5|DOTX$"
    "Word Macro-Enabled Templates(*.dotm)@6|DOTM$"
    "Word 97-2003 Templates(*.dot)@7|DOT$"
    "Rich Text Format(*.rtf)@8|RTF$"
    "Text Files(*.txt)@9|ANSI$"
    "OpenDocument Text(*.odt)@10|ODT$"
    "PDF Files(*.pdf)@11|ACROBAT$"
    "Excel Workbook(*.xlsx)@12|Excel Workbook$"
    "Excel 97-2004 Workbook(*.xls)@13|Excel 97-2004 Workbook$"
    "Excel Template(*.xltx)@14|Excel Template$"
    "Excel 97-2004 Template(*.xlt)@15|Excel 97-2004 Template$"
    "Excel Macro-Enabled Workbook(*.xlsm)@16|XLSM$"
    "Powerpoint Presentation(*.pptx)@17|Powerpoint Presentation$"
    "Powerpoint 97-2003 Presentation(*.ppt)@18|Powerpoint 97-2003 Presentation$"
    "Powerpoint Template(*.potx)@19|Powerpoint Template$"
    "Powerpoint 97-2003 Template(*.pot)@20|Powerpoint 97-2003 Template$"
    "Powerpoint Macro-Enabled Presentation(*.pptm)@21|PPTM$"
    "Keynote(*.key)@22|Keynote$"
    "Numbers(*.numbers)@23|Numbers$"
    "Pages(*.pages)@24|Pages$"
    "JPEGJFIF Compliant(*.jpg)@25|JPEG$"
    "JPEG(*.jpeg)@26|JPEG$"
    "Compuserve Graphics Interchange(*.gif)@27|GIF$"
    "Windows Bitmap(*.bmp)@28|BMP$"
    "Portable Network Graphics(*.png)@29|PNG$"
    "Icon Files(*.ico)@30|ICO$"
    "Tagged Image File Format(*.tif)@31|TIF$"
    "Email Message(*.eml)@32|EML$"
    "Outlook Item File Format(*.msg)@33|MSG$"
    "Excel Binary Workbook(*.xlsb)@34|XLSB");

// Answers with whatever its two fields hold at the moment of the call. A test keeps its shared
// pointer after installing it and can so change the server or the cache folder between two reads.
class FakeSessionState : public SessionStateSource {
public:
    QString server;
    QString cache;

    QString serverURL() const override { return server; }
    QString cacheDirectory() const override { return cache; }
};

// Translates "Yes" and nothing else. For other texts it returns a null string, which Qt takes as
// "no translation" and answers with the source text.
class GermanCaptions : public QTranslator {
public:
    // A QTranslator without a loaded file counts as empty, and installTranslator() returns false
    // for an empty one, so the test's assertion would fail without this override.
    bool isEmpty() const override { return false; }
    QString translate(const char*, const char* sourceText, const char*, int) const override
    {
        return QByteArray(sourceText) == "Yes" ? QStringLiteral("Ja") : QString();
    }
};

} // namespace

// The first two lookups need a process in which the table has not been built yet. Once it is,
// ".docx" gives its own filter and index 1 instead of the full text and 0.
TEST(FileTypeFilters, DefaultTextIsEveryEntryInOrder)
{
    // Guards the expected text itself, so that a slip in one of its many lines shows up here and
    // not as a puzzling mismatch below.
    ASSERT_EQ(expectedFilterText.size(), 1321);
    // Before the table is built an unknown type already gets every filter.
    EXPECT_EQ(Constants::getDefaultTypeFiltersFromConstants(".docx"), expectedFilterText);
    EXPECT_EQ(Constants::getdefaultFilterIndexFromConstants(".docx"), 0);

    Constants::CreateDefaultFilterTypeAndIndexDictionary();
    EXPECT_EQ(Constants::getDefaultTypeFiltersFromConstants("Default"), expectedFilterText);
    // The full text is also stored as an ordinary entry under the key "Default", with index 0.
    EXPECT_EQ(Constants::ExtentionsDictionary().value("Default"),
        (Constants::Extentions{"Default", expectedFilterText, 0}));
}

// A type that is found gives its single entry without the closing "$", and the index is the number
// after the "@". Other case, a missing dot, an unknown type and an empty one all fall back to the
// full text with index 0.
TEST(FileTypeFilters, LookupsMatchTheExtensionExactly)
{
    Constants::CreateDefaultFilterTypeAndIndexDictionary();
    struct Lookup {
        const char* extension;
        QString filter;
        int index;
    };
    const std::vector<Lookup> lookups{
        {".docx", "Word Documents(*.docx)@1|WORDX", 1},
        {".jpg", "JPEGJFIF Compliant(*.jpg)@25|JPEG", 25},
        {".jpeg", "JPEG(*.jpeg)@26|JPEG", 26},
        {".xlsb", "Excel Binary Workbook(*.xlsb)@34|XLSB", 34},
        {"Default", expectedFilterText, 0},
        {".DOCX", expectedFilterText, 0},
        {"docx", expectedFilterText, 0},
        {".zip", expectedFilterText, 0},
        {"", expectedFilterText, 0},
    };
    for (const Lookup& lookup : lookups) {
        EXPECT_EQ(Constants::getDefaultTypeFiltersFromConstants(lookup.extension), lookup.filter) << lookup.extension;
        EXPECT_EQ(Constants::getdefaultFilterIndexFromConstants(lookup.extension), lookup.index) << lookup.extension;
    }
}

// Building the table again overwrites the built-in types but does not clear the dictionary first,
// so a key added from outside survives.
TEST(FileTypeFilters, RebuildingRestoresTheTableAndKeepsOtherKeys)
{
    Constants::CreateDefaultFilterTypeAndIndexDictionary();
    // This is a copy, so the two inserts below reach the lookups only through
    // setExtentionsDictionary().
    auto dictionary = Constants::ExtentionsDictionary();
    // 34 file types and the "Default" entry.
    EXPECT_EQ(dictionary.size(), 35);
    dictionary.insert(".docx", {".docx", "changed", 99});
    dictionary.insert(".zip", {".zip", "Zip(*.zip)@40|ZIP", 40});
    Constants::setExtentionsDictionary(dictionary);
    EXPECT_EQ(Constants::getdefaultFilterIndexFromConstants(".docx"), 99);

    Constants::CreateDefaultFilterTypeAndIndexDictionary();
    EXPECT_EQ(Constants::getdefaultFilterIndexFromConstants(".docx"), 1);
    EXPECT_EQ(Constants::getdefaultFilterIndexFromConstants(".zip"), 40);
    // The 35 built-in keys and ".zip", which the rebuild left in place.
    EXPECT_EQ(Constants::ExtentionsDictionary().size(), 36);
}

TEST(ConstantTexts, UntranslatedTextsAreTheEnglishKeys)
{
    EXPECT_EQ(Constants::CorvaneTitle(), "Corvane Vell");
    EXPECT_EQ(Constants::OpenDocument(), Constants::EditDocument());
    EXPECT_EQ(Constants::AnotherInstanceWarning(), " is already running. Ignoring current action.");
    EXPECT_EQ(Constants::loginTimeOutErrorMessage().count(u'\n'), 2);
}

TEST(ConstantTexts, TranslationIsTakenOnceAtTheFirstRead)
{
    // The first read of the process is the one under test.
    if (!CorvaneTest::inAProcessOfItsOwn())
        return;
    // The translator has to be in place before the first read. The caption is kept from then on,
    // so "Ja" is still returned after the translator is gone.
    GermanCaptions german;
    ASSERT_TRUE(QCoreApplication::installTranslator(&german));
    EXPECT_EQ(Constants::YesButtonCaption(), "Ja");
    EXPECT_EQ(Constants::NoButtonCaption(), "No");

    QCoreApplication::removeTranslator(&german);
    EXPECT_EQ(Constants::YesButtonCaption(), "Ja");
}

// Unlike the captions, this text is put together anew at each call, with the server name the
// session gives at that moment. Without a session the quotes stay empty.
TEST(ConstantTexts, ServerConnectionErrorNamesTheServerOfTheMoment)
{
    const QString tail = QStringLiteral("' server. Please check your server configuration and try again.");
    EXPECT_EQ(Constants::ServerConnectionError(), "Cannot connect to '" + tail);

    const auto session = std::make_shared<FakeSessionState>();
    SessionStateSource::install(session);
    session->server = "dms.example.org";
    EXPECT_EQ(Constants::ServerConnectionError(), "Cannot connect to 'dms.example.org" + tail);
    // A "%1" inside the server name must come out as it is and not be taken for a placeholder of
    // the message.
    session->server = "other.example.org %1";
    EXPECT_EQ(Constants::ServerConnectionError(), "Cannot connect to 'other.example.org %1" + tail);
    SessionStateSource::install(nullptr);
}

TEST(ConstantTexts, CacheFilePathIsTakenAtTheFirstReadWithASession)
{
    // The first read of the process is the one under test.
    if (!CorvaneTest::inAProcessOfItsOwn())
        return;
    // The empty path read without a session is not kept, otherwise the read after install() would
    // still be empty.
    EXPECT_EQ(Constants::cacheFilePath(), QString());

    const auto session = std::make_shared<FakeSessionState>();
    session->cache = "/home/u/Library/Application Support/Corvane/cache/";
    SessionStateSource::install(session);
    EXPECT_EQ(Constants::cacheFilePath(), session->cache);
    // The path was fixed by the read before, so a later change of the session's folder no longer
    // shows.
    session->cache = "/elsewhere/";
    EXPECT_EQ(Constants::cacheFilePath(), "/home/u/Library/Application Support/Corvane/cache/");
    SessionStateSource::install(nullptr);
}
