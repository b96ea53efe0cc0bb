/*
 * Exercises the parts of Global that classify local files, read and clean file names, turn sizes
 * into text and split document ids. Most tests hold a table of inputs with expected results and
 * walk it in one loop that adds the failing input to the message. Files that have to exist are
 * first written under the test home by fileWith, whose returned path goes into the call being
 * checked. Where printed text matters too, standardOutputOf wraps the call and redirects the
 * process's standard output while it runs.
 */
#include "ConfigurationFixtures.h"

#include "Session/Global.h"
#include "Support/TestFiles.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <unistd.h>

using CorvaneTest::homePath;

using namespace ConfigurationFixtures;

namespace {

QString fileWith(const QString& name, const QByteArray& bytes = "content")
{
    const QString path = homePath(name);
    writeBytes(path, bytes);
    return path;
}

// What the call wrote to standard output.
template <typename Call>
QString standardOutputOf(Call call)
{
    // Text buffered before the call has to leave through the real standard output; otherwise the
    // flush after the call would push it into the capture file.
    std::fflush(stdout);
    char name[] = "/tmp/corvane-stdout-XXXXXX";
    // mkstemp overwrites the six X with the name it picked, so the array must be writable; it is
    // used again below to read and unlink the file.
    const int capture = ::mkstemp(name);
    // This duplicate is the only way back to the original standard output once descriptor 1 points
    // at the capture file.
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(capture, STDOUT_FILENO);
    call();
    // What the call printed may still sit in the stdio buffer. Without this flush it would come
    // out after the switch back and be missing from the result.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(capture);
    // The file is read back by name, so it can be unlinked only after this.
    const QString text = QString::fromUtf8(bytesOf(QString::fromLocal8Bit(name)));
    ::unlink(name);
    return text;
}

}  // namespace

TEST(DocumentFileTypes, ClassAndTypeFollowTheExtensionTable)
{
    struct Case {
        const char* name;
        // A byte array with an explicit length lets the blob row carry a zero byte, at which a
        // plain C string would end.
        QByteArray bytes;
        const char* documentClass;
        const char* documentType;
    };
    // Letter case counts in some rows: mail.MSG is E-MAIL with MIME while mail.msg is DOC with the
    // bare extension, and notes.txt gives ANSI where NOTES.TXT gives TXT. The type can also be the
    // extension itself, as for zip. Neither readme nor blob has an extension, yet the plain text
    // gives an empty type and the five binary bytes give EML.
    const Case cases[] = {
        {"Report.docx", "x", "DOC", "WORDX"},
        {"Letter.doc", "x", "DOC", "WORD"},
        {"Deck.pptx", "x", "DOC", "PPTX"},
        {"Old.ppt", "x", "DOC", "PPT"},
        {"Sheet.xlsx", "x", "DOC", "EXCELX"},
        {"Sheet.XLS", "x", "DOC", "EXCEL"},
        {"Notes.rtf", "{\\rtf1}", "DOC", "RTF"},
        {"Talk.key", "x", "DOC", "KEY"},
        {"Plan.pages", "x", "DOC", "PAGES"},
        {"Sums.numbers", "x", "DOC", "NUMBERS"},
        {"Scan.pdf", "%PDF-1.4", "DOC", "ACROBAT"},
        {"Photo.JPG", "x", "DOC", "JPEG"},
        {"Photo.jpeg", "x", "DOC", "JPEG"},
        {"Icon.ico", "x", "DOC", "ICO"},
        {"Anim.gif", "x", "DOC", "GIF"},
        {"Old.bmp", "x", "DOC", "BMP"},
        {"Fax.tif", "x", "DOC", "TIFF"},
        {"Shot.png", "x", "DOC", "PNG"},
        {"Essay.odt", "x", "DOC", "ANSI"},
        {"mail.MSG", "x", "E-MAIL", "MIME"},
        {"mail.msg", "x", "DOC", "msg"},
        {"notes.txt", "words", "DOC", "ANSI"},
        {"NOTES.TXT", "words", "DOC", "TXT"},
        {"data.xml", "<a/>", "DOC", "XML"},
        {"page.htm", "<p>", "DOC", "HTML"},
        {"message.eml", "From: a", "E-MAIL", "EML"},
        {"archive.zip", "PK\x03\x04", "DOC", "zip"},
        {"readme", "plain words\n", "DOC", ""},
        {"blob", QByteArray("\x00\x01\x02\xff\xfe", 5), "DOC", "EML"},
    };
    for (const Case& c : cases) {
        const QString path = fileWith(c.name, c.bytes);
        EXPECT_EQ(Global::getDocumentClassType(path),
                  (Global::DocumentClassType{c.documentClass, c.documentType}))
            << c.name << " " << Global::mimeTypeForPath(path).toStdString();
    }
    // For a file that does not exist the type is the bare extension: docx here, where the existing
    // Report.docx gave WORDX.
    EXPECT_EQ(Global::getDocumentClassType(homePath("missing.docx")), (Global::DocumentClassType{"DOC", "docx"}));
}

TEST(DocumentFileTypes, ClassesComeFromTheConfiguration)
{
    // The two keys replace DOC and E-MAIL for a.docx and a.eml. The uppercase MSG file still
    // answers E-MAIL, so its class does not follow the configured email class.
    writeUser({{"Default Document Class", "CONTRACT"}, {"Default Email Class", "MAIL"}});
    EXPECT_EQ(Global::getDocumentClassType(fileWith("a.eml")), (Global::DocumentClassType{"MAIL", "EML"}));
    EXPECT_EQ(Global::getDocumentClassType(fileWith("a.docx")), (Global::DocumentClassType{"CONTRACT", "WORDX"}));
    EXPECT_EQ(Global::getDocumentClassType(fileWith("a.MSG")), (Global::DocumentClassType{"E-MAIL", "MIME"}));
}

TEST(DocumentFileTypes, MimeTypes)
{
    // The extension alone is not enough: a missing file has an empty type, even with a well-known
    // ending.
    EXPECT_EQ(Global::mimeTypeForPath(homePath("missing.txt")), "");
    EXPECT_EQ(Global::mimeTypeForPath(fileWith("a.RTF")), "text/rtf");
    EXPECT_EQ(Global::mimeTypeForPath(fileWith("a.csv", "a,b\n")), "text/csv");
    EXPECT_EQ(Global::mimeTypeForPath(fileWith("semi;colon", "plain words\n")), "text/plain");
    // A name the database does not know is read by its content.
    EXPECT_EQ(Global::mimeTypeForPath(fileWith("shot.qqqz", QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"))),
              "image/png");
}

TEST(DocumentFileTypes, ContentDispositionNames)
{
    struct Case {
        QStringList items;
        const char* fileName;
        const char* fileExtension;
        bool printsExtendedLine;
    };
    // The items are the parts of a header already split at its semicolons. A lowercase utf-8
    // extended name wins over the plain one and gives b.doc; with uppercase UTF-8 the plain a.doc
    // stays and the line is printed. Escapes are decoded before the name is cleaned: ..%2F..%2Fx
    // becomes ../../x, then .._.._x, and what follows its last dot is the extension _x.
    const Case cases[] = {
        {{"attachment", "filename*=utf-8''Q3%20Report.docx"}, "Q3 Report.docx", "docx", false},
        {{"attachment", " filename=\"Q3 Report.docx\" "}, "Q3 Report.docx", "docx", false},
        {{"attachment", "filename=\"a.doc\"", "filename*=utf-8''b.doc"}, "b.doc", "doc", false},
        {{"attachment", "filename=\"a.doc\"", "filename*=UTF-8''b.doc"}, "a.doc", "doc", true},
        {{"attachment", "filename*=utf-8'en'%C3%9Cbersicht.pdf"}, "\u00DCbersicht.pdf", "pdf", false},
        {{"attachment", "filename*=utf-8''Q3%20utf-8%20notes.docx"}, "Q3 utf-8 notes.docx", "docx", false},
        {{"attachment", "filename*=utf-8''Q3 utf-8 notes.docx"}, "Q3 utf-8 notes.docx", "docx", false},
        {{"attachment", "filename=\"100%.txt\""}, "100%.txt", "txt", false},
        {{"attachment", "filename*=utf-8''..%2F..%2Fx"}, ".._.._x", "_x", false},
        {{"attachment", "filename=\"..\""}, "__", "", false},
        {{"attachment", "filename=\"'report'\""}, "report", "", false},
        {{"inline"}, "", "", false},
        {{}, "", "", false},
    };
    for (const Case& c : cases) {
        Global::FileNameAndExtension result;
        // The result leaves through the captured reference, since standardOutputOf returns the
        // printed text and drops what the call returns.
        const QString printed = standardOutputOf([&] { result = Global::getFileNameAndFileExtension(c.items); });
        EXPECT_EQ(result, (Global::FileNameAndExtension{QString::fromUtf8(c.fileName), c.fileExtension}))
            << c.items.join(';').toStdString() << " -> " << result.fileName.toStdString();
        EXPECT_EQ(printed, c.printsExtendedLine ? "filename* exists\n" : "") << c.items.join(';').toStdString();
    }
}

TEST(DocumentFileTypes, SpecialCharactersInNames)
{
    EXPECT_FALSE(Global::hasSpecialCharacters("abc123"));
    EXPECT_FALSE(Global::hasSpecialCharacters(""));
    // A dot counts as special in this check, although stripSpecialCharacters keeps the dots of
    // ordinary names.
    EXPECT_TRUE(Global::hasSpecialCharacters("abc.docx"));
    // The accent is a separate combining character after the e, and that alone makes the name
    // special.
    EXPECT_TRUE(Global::hasSpecialCharacters("cafe\u0301"));

    struct Case {
        // QString, because a zero character and a lone surrogate cannot be passed on in an
        // ordinary C string.
        QString original;
        QString stripped;
    };
    // Each replaced character leaves one underscore, so x<>y becomes x__y. Counting goes by code
    // point: the unassigned one takes two UTF-16 units but leaves a single underscore, and the
    // emoji stays whole. The name that is just two dots loses both.
    const Case cases[] = {
        {"a:b/c?.docx", "a_b_c_.docx"},
        {"x<>y", "x__y"},
        {"q\"'|*\\.txt", "q_____.txt"},
        {"line\nbreak\r\u2028", "line_break__"},
        {QString("nul") + QChar(0) + "\x01", "nul__"},
        {"soft\u00ADhyphen", "soft_hyphen"},
        {"Caf\u00E9 Report 1.2.docx", "Caf\u00E9 Report 1.2.docx"},
        {"\U0001F600.png", "\U0001F600.png"},
        {"unassigned\U000E0080", "unassigned_"},
        {QString("lone") + QChar(0xD800), "lone_"},
        {"..", "__"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Global::stripSpecialCharacters(c.original), c.stripped) << c.original.toStdString();
}

TEST(DocumentFileTypes, SizesAndSizeTexts)
{
    const QString path = fileWith("sized.bin", QByteArray(1536, 'x'));
    EXPECT_EQ(Global::getFileSize(path), 1536u);
    EXPECT_EQ(Global::sizeForLocalFilePath(path), 1536.0);
    EXPECT_EQ(Global::getFileSize(homePath("missing")), 0u);
    // The inner expectation runs while output is captured. Only the start of the message is
    // compared, as the error text behind it is left open.
    EXPECT_EQ(standardOutputOf([] { EXPECT_EQ(Global::sizeForLocalFilePath(homePath("missing")), 0.0); })
                  .startsWith("Failed to get file attributes for local path: " + homePath("missing") + " with error: "),
              true);

    struct Case {
        double size;
        const char* text;
    };
    // A value moves to the next unit only when it is above 1024, so 1024 stays in bytes and 1025
    // becomes 1.0 KB. The number is padded to four characters, hence the space before 1.5 and none
    // before 500.0. The long value is 2 to the power 91, or 2048 YB; with no larger unit to go to,
    // it is written in bytes, as are infinity and NaN.
    const Case cases[] = {
        {0, " 0.0 bytes"},
        {500, "500.0 bytes"},
        {1024, "1024.0 bytes"},
        {1025, " 1.0 KB"},
        {1536, " 1.5 KB"},
        {1073741824, "1024.0 MB"},
        {1073741825, " 1.0 GB"},
        {1.5 * 1099511627776.0, " 1.5 TB"},
        {2.0 * 1208925819614629174706176.0, " 2.0 YB"},
        {2475880078570760549798248448.0, "2475880078570760549798248448.0 bytes"},
        {std::numeric_limits<double>::infinity(), " inf bytes"},
        {-std::numeric_limits<double>::infinity(), "-inf bytes"},
        {std::numeric_limits<double>::quiet_NaN(), " nan bytes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Global::covertToFileString(c.size), c.text) << c.size;
}

TEST(DocumentFileTypes, DocumentIdSplits)
{
    struct Case {
        const char* id;
        const char* database;
        const char* number;
        const char* version;
    };
    const Case cases[] = {
        {"LIB!1234.2", "LIB", "1234", "2"},
        {"!1234.2", "", "1234", "2"},
        {"A.B!1234.2", "old", "old", "old"},
        {"LIB!1234", "old", "old", "old"},
    };
    for (const Case& c : cases) {
        // The marker text shows whether the call wrote anything. An extra dot in the database part
        // or a missing version leaves all three values untouched, whereas an empty database before
        // the exclamation mark is accepted.
        QString database = "old", number = "old", version = "old";
        Global::getDocumentInfo(c.id, database, number, version);
        EXPECT_EQ(QStringList({database, number, version}), QStringList({c.database, c.number, c.version})) << c.id;
    }
}
