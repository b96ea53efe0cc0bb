/*
 * Follows a link file from bytes to document id: Global::ReadDLKFile() turns the file into text,
 * DlkFileText::read() picks library, document and web address out of that text, and
 * DocumentIdCheck judges the id made from them. The stages are tested apart because they refuse
 * different things: reading refuses by kind of file, size and encoding, parsing by the place and
 * form of a piece, and the id check by the shape of the values. The last test joins them on a file
 * that the client downloaded.
 */
#include "Links/DlkFileText.h"
#include "Links/DocumentIdCheck.h"

#include "RestV2/RestV2TestSupport.h"
#include "Session/ConfigurationFixtures.h"
#include "Session/Global.h"
#include "Support/TestHome.h"
#include "Support/Wait.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include <sys/stat.h>

using namespace std::chrono_literals;
using ConfigurationFixtures::writeBytes;

namespace {

// Shows an absent address as none and a present one in quotes, so a failure message keeps a
// missing address apart from an empty one.
[[maybe_unused]] void PrintTo(const DlkFileText& link, std::ostream* out)
{
    *out << "{library=" << link.library.toStdString() << " document=" << link.document.toStdString()
         << " shortcut=" << (link.shortcutAddress ? "\"" + link.shortcutAddress->toStdString() + "\"" : "none") << "}";
}

const QString kMoniker = QStringLiteral("!kztdms:0:!session:dms.example.com:!database:LIB:!document:1234,2:");

// ---- The text ----

TEST(DlkFileText, NamesTheLastLibraryAndDocumentOfTheMoniker)
{
    // The moniker counts on the second line and nowhere else. A piece is a key, a value and a
    // closing colon, and a later piece replaces an earlier one: !database:OLD: followed by
    // !database:LIB: gives LIB. Without its last colon "!document:1234,2" is dropped while the
    // closed library before it stays. An expected {} means no library, no document and no address.
    const struct {
        const char* name;
        QString text;
        DlkFileText expected;
    } cases[] = {
        {"AsTheSystemWritesIt", "dms.example.com\n" + kMoniker + "\n[Version]\nLatest=Y", {"LIB", "1234.2", {}}},
        {"WithCarriageReturns", "dms.example.com\r\n" + kMoniker + "\r\n[Version]\r\nLatest=Y\r\n",
         {"LIB", "1234.2", {}}},
        {"OnlyTwoLines", "x\n" + kMoniker, {"LIB", "1234.2", {}}},
        {"LibraryInItsOwnCase", "x\n!database:Lib:!document:1234,2:", {"Lib", "1234.2", {}}},
        {"LastPiecesWin", "x\n!database:OLD:!document:1,1:!database:LIB:!document:1234,2:", {"LIB", "1234.2", {}}},
        {"PiecesInAnyOrder", "x\n!document:1234,2:!session:s:!database:LIB:", {"LIB", "1234.2", {}}},
        {"MoreFieldsAfterTheValue", "x\n!database:LIB:x:y:!document:1234,2::", {"LIB", "1234.2", {}}},
        {"EveryCommaBecomesAFullStop", "x\n!database:LIB:!document:1,2,3:", {"LIB", "1.2.3", {}}},
        {"ValuesAreNotChecked", "x\n!database:LIB:!document:12a4,2:", {"LIB", "12a4.2", {}}},
        {"KeysAreCaseSensitive", "x\n!Database:LIB:!DOCUMENT:1234,2:", {}},
        {"UnclosedPiecesDoNotCount", "x\n!database:LIB:!document:1234,2", {"LIB", "", {}}},
        {"MonikerOnTheFirstLine", kMoniker + "\nx", {}},
        {"EmptySecondLine", "x\n\n" + kMoniker, {}},
        {"OneLine", "x", {}},
        {"Empty", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DlkFileText::read(c.text), c.expected);
    }
}

TEST(DlkFileText, AFileWithoutDocumentMayCarryAWebAddress)
{
    // Ends the second line without a document, so whatever a case appends starts on the third
    // line.
    const QString head = "x\n!database:LIB:\n";
    const struct {
        const char* name;
        QString text;
        std::optional<QString> address;
    } cases[] = {
        {"Https", head + "[InternetShortcut]\nURL=https://dms.example.com/vell/x", "https://dms.example.com/vell/x"},
        {"HttpWithCarriageReturn", head + "[InternetShortcut]\r\nURL=http://dms.example.com/\r\n",
         "http://dms.example.com/"},
        {"OtherSchemesAreKeptForTheCallerToRefuse", head + "[InternetShortcut]\nURL=javascript:alert(1)",
         "javascript:alert(1)"},
        {"EveryUrlPrefixRemoved", head + "[InternetShortcut]\nURL=URL=https://a/URL=b", "https://a/b"},
        {"BlanksAroundAreTrimmed", head + "[InternetShortcut]\nURL= \t https://a/ \r", "https://a/"},
        {"SectionNameInsideTheLine", head + "x[InternetShortcut]x\nURL=https://a/", "https://a/"},
        {"OnlyBlanksLeaveAnEmptyAddress", head + "[InternetShortcut]\nURL=  \r", ""},
        {"NothingAfterThePrefix", head + "[InternetShortcut]\nURL=", std::nullopt},
        {"EmptyFourthLine", head + "[InternetShortcut]\n\nURL=https://a/", std::nullopt},
        {"NoFourthLine", head + "[InternetShortcut]", std::nullopt},
        {"OtherSection", head + "[Version]\nURL=https://a/", std::nullopt},
        {"SectionOnTheFourthLine", head + "URL=https://a/\n[InternetShortcut]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DlkFileText link = DlkFileText::read(c.text);
        EXPECT_EQ(link.library, "LIB");
        EXPECT_EQ(link.shortcutAddress, c.address);
    }
    const DlkFileText named = DlkFileText::read("x\n" + kMoniker + "\n[InternetShortcut]\nURL=https://a/");
    EXPECT_EQ(named.shortcutAddress, std::nullopt) << "a file that names a document has no fallback";
}

TEST(DlkFileText, OnlyADocumentOfDigitsPassesTheIdCheck)
{
    // The id is library, "!" and document, put together without a check: "1234,2,1" becomes
    // "LIB!1234.2.1" and fails only in isValid(). Callers therefore have to run that check before
    // they use an id from a file.
    const struct {
        QString moniker;
        QString documentID;
        bool valid;
    } cases[] = {
        {kMoniker, "LIB!1234.2", true},
        {"!database:LIB:!document:12a4,2:", "LIB!12a4.2", false},
        {"!database:LIB:!document:1234,:", "LIB!1234.", false},
        {"!database:../x:!document:1234,2:", "../x!1234.2", false},
        {"!database:LIB:!document:1234,2,1:", "LIB!1234.2.1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moniker.toStdString());
        const DlkFileText link = DlkFileText::read("x\n" + c.moniker);
        EXPECT_EQ(link.documentID(), c.documentID);
        EXPECT_EQ(DocumentIdCheck::isValid(link.documentID()), c.valid);
    }
}

// ---- The file ----

QString homeFile(const QString& name)
{
    return CorvaneTest::currentHome().home() + u'/' + name;
}

// What ReadDLKFile leaves in a text that held "before"; it must return in time.
QString readBack(const QString& path)
{
    return CorvaneTest::completesWithin(10s, [path] {
        // A text that is not empty shows whether a failed read left it alone or cleared it.
        QString contents = QStringLiteral("before");
        Global::ReadDLKFile(path, contents);
        return contents;
    });
}

TEST(DlkFileRead, ReadsARegularFileOfAtMost64KiB)
{
    const QByteArray line = "x\n" + kMoniker.toUtf8() + "\n";
    // Fills the file up to exactly the maximum, the line at its start included, so one more byte
    // would be too many.
    const QByteArray atLimit = line + QByteArray(Global::MaximumDLKFileSize - line.size(), 'y');
    writeBytes(homeFile("limit.dlk"), atLimit);
    EXPECT_EQ(readBack(homeFile("limit.dlk")), QString::fromUtf8(atLimit));

    // A symbolic link is judged by the file it leads to.
    ASSERT_TRUE(QFile::link(homeFile("limit.dlk"), homeFile("linked.dlk")));
    EXPECT_EQ(readBack(homeFile("linked.dlk")), QString::fromUtf8(atLimit));
}

TEST(DlkFileRead, AnythingElseReadsAsUnreadable)
{
    writeBytes(homeFile("large.dlk"), "x\n" + kMoniker.toUtf8() + "\n" + QByteArray(65 * 1024, 'y'));
    // One byte past the limit, the counterpart of the file that fills it exactly.
    writeBytes(homeFile("over.dlk"), QByteArray(Global::MaximumDLKFileSize + 1, 'y'));
    ASSERT_EQ(::mkfifo(QFile::encodeName(homeFile("fifo.dlk")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(homeFile("folder.dlk")));
    // The literal is split because B is a hexadecimal digit and would otherwise become part of the
    // escape. In UTF-8 the byte C9 must be followed by a continuation byte, which B is not, so the
    // text cannot be decoded.
    writeBytes(homeFile("latin1.dlk"), "x\n!database:L\xC9" "B:");

    // /dev/zero has no end and the pipe has no writer, so a plain read of either would not return.
    // /dev/null would read as an empty text, yet it too must leave the old text in place.
    for (const QString& path : {homeFile("large.dlk"), homeFile("over.dlk"), homeFile("fifo.dlk"),
                                homeFile("folder.dlk"), homeFile("latin1.dlk"), homeFile("missing.dlk"),
                                QStringLiteral("/dev/zero"), QStringLiteral("/dev/null")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(readBack(path), "before");
    }
}

// ---- Round trip with the link files that the system writes ----

class DlkFileRoundTrip : public RestV2TestSupport::RestV2ServerTest {};

// Ties the parser to the form that downloadDLKFile() writes; a change on one side alone shows up
// here.
TEST_F(DlkFileRoundTrip, ADownloadedLinkFileReadsBackToItsDocumentAndServer)
{
    signIn();
    const DLKFileResult written = call([&] { return client()->downloadDLKFile("LIB!1234.2", server.serverName()); });
    ASSERT_TRUE(written.status) << written.errorDescription.toStdString();

    QString contents;
    Global::ReadDLKFile(written.dlkfileFullPath, contents);
    const DlkFileText link = DlkFileText::read(contents);

    EXPECT_EQ(link, (DlkFileText{"LIB", "1234.2", std::nullopt}));
    EXPECT_EQ(link.documentID(), "LIB!1234.2");
    EXPECT_TRUE(DocumentIdCheck::isValid(link.documentID()));
    // The server's name has to fill the first line exactly, with no carriage return behind it.
    EXPECT_EQ(contents.split(u'\n').value(0), server.serverName());
}

}  // namespace
