/*
 * Checks moving files to the trash and deleting them, turning arbitrary text into safe file names,
 * and telling file types by content. The tests work on real files below the test's home and read
 * the results back from disk. Trash operations report success as an empty string and a failure as
 * some other text, so comparisons with QString() decide between the two.
 */
#include "Platform/FileMagic.h"
#include "Platform/Folders.h"
#include "Platform/SafeFileName.h"
#include "Platform/Trash.h"
#include "Support/TestFiles.h"
#include "Support/TestHome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using CorvaneTest::homePath;
using CorvaneTest::readBytes;
using CorvaneTest::writeBytes;

namespace {

// The lines of an info file, which must be a "[Trash Info]" group of Path and DeletionDate.
QStringList infoLines(const QString& name)
{
    // A final line break yields one more, empty element, so a complete file of three lines gives
    // four.
    return QString::fromUtf8(readBytes(Folders::trashInfo() + '/' + name + ".trashinfo")).split('\n');
}

}  // namespace

TEST(Trash, MovesTheItemAndWritesItsInfo)
{
    // The space and the percent sign are there to test the encoding of the path: they must become
    // %20 and %25.
    const QString original = homePath("Work folder/Q3 Report%.docx");
    writeBytes(original, "report");
    // The info file stores whole seconds. A deletion at 12:00:05.7 reads back as 12:00:05, which
    // would lie before a start taken at 12:00:05.6; one second less avoids that.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);

    ASSERT_EQ(Trash::moveToTrash(original), QString());

    EXPECT_FALSE(QFileInfo::exists(original));
    EXPECT_EQ(readBytes(Folders::trashFiles() + "/Q3 Report%.docx"), "report");
    const QStringList lines = infoLines("Q3 Report%.docx");
    ASSERT_EQ(lines.size(), 4) << lines.join('|').toStdString();
    EXPECT_EQ(lines[0], "[Trash Info]");
    // The path is encoded byte by byte from its file system form, and slashes stay as they are.
    // The next check compares against a literal, independent of Qt's encoder.
    EXPECT_EQ(lines[1], "Path=" + QString::fromLatin1(QFile::encodeName(original).toPercentEncoding("/")));
    EXPECT_TRUE(lines[1].contains("Work%20folder/Q3%20Report%25.docx"));
    ASSERT_TRUE(lines[2].startsWith("DeletionDate="));
    // Skips the 13 characters of "DeletionDate=".
    const QDateTime deleted = QDateTime::fromString(lines[2].mid(13), "yyyy-MM-ddTHH:mm:ss");
    ASSERT_TRUE(deleted.isValid()) << lines[2].toStdString();
    EXPECT_GE(deleted, before);
    EXPECT_LE(deleted, QDateTime::currentDateTime());
    EXPECT_EQ(lines[3], "");
}

TEST(Trash, ATakenNameGetsANumberAndNothingIsReplaced)
{
    // The same path is created anew each round, so the second and third move meet a name already
    // taken in the trash.
    for (const QByteArray& contents : {QByteArray("first"), QByteArray("second"), QByteArray("third")}) {
        writeBytes(homePath("a/Budget.xlsx"), contents);
        ASSERT_EQ(Trash::moveToTrash(homePath("a/Budget.xlsx")), QString());
    }
    // The leading dot belongs to the name and starts no extension. This name is still free, so it
    // gets no number.
    writeBytes(homePath(".Budget"), "hidden");
    ASSERT_EQ(Trash::moveToTrash(homePath(".Budget")), QString());

    EXPECT_EQ(readBytes(Folders::trashFiles() + "/Budget.xlsx"), "first");
    EXPECT_EQ(readBytes(Folders::trashFiles() + "/Budget.2.xlsx"), "second");
    EXPECT_EQ(readBytes(Folders::trashFiles() + "/Budget.3.xlsx"), "third");
    EXPECT_EQ(readBytes(Folders::trashFiles() + "/.Budget"), "hidden");
    // Only the name in the trash is numbered; the recorded path stays the original one, so the
    // item can be put back there.
    for (const char* name : {"Budget.xlsx", "Budget.2.xlsx", "Budget.3.xlsx"})
        EXPECT_TRUE(infoLines(name).value(1).endsWith("/a/Budget.xlsx")) << name;
}

TEST(Trash, AMissingItemFailsAndPermanentDeletionRemovesFoldersToo)
{
    EXPECT_NE(Trash::moveToTrash(homePath("missing.docx")), QString());
    // A failed move must not leave an info file behind that describes no item.
    EXPECT_FALSE(QFileInfo::exists(Folders::trashInfo() + "/missing.docx.trashinfo"));

    // The folder is not empty, so deleting it has to include its contents.
    writeBytes(homePath("tree/inner/a.txt"), "a");
    EXPECT_EQ(Trash::remove(homePath("tree"), true), QString());
    EXPECT_FALSE(QFileInfo::exists(homePath("tree")));
    EXPECT_NE(Trash::deletePermanently(homePath("tree")), QString());
}

TEST(SafeFileName, NamesNeverLeaveTheirFolder)
{
    struct Case {
        QString name;
        QString safe;
    };
    // Each refused character becomes one underscore: "\r\n" gives two, and "../../x" loses just
    // its slashes, since dots without them cannot climb. Control characters and those that change
    // text direction are refused as well. The names "." and ".." are replaced entirely because
    // they mean folders, while "..." is an ordinary name.
    const Case cases[] = {
        {"Report.docx", "Report.docx"},
        {"../../x", ".._.._x"},
        {"a/b.doc", "a_b.doc"},
        {"/etc/passwd", "_etc_passwd"},
        {QString("a") + QChar(0) + "b", "a_b"},
        {"line\r\nbreak\t\x7f", "line__break__"},
        {QString::fromUtf8("report\u202Eexe.docx"), "report_exe.docx"},
        {QString::fromUtf8("\u200E\u200Fa\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069b"), "__a________b"},
        {".", "_"},
        {"..", "__"},
        {"...", "..."},
        {"", ""},
    };
    const QString folder = homePath("export");
    for (const Case& c : cases) {
        EXPECT_EQ(SafeFileName::of(c.name), c.safe) << c.name.toStdString();
        const QString path = SafeFileName::pathIn(folder, c.name);
        EXPECT_EQ(QFileInfo(path).absolutePath(), folder) << c.name.toStdString();
        // cleanPath resolves any "..", so a name that climbed out would show a different parent
        // here. It also drops a trailing slash, so pathIn has to produce a real entry even for the
        // empty name.
        EXPECT_EQ(QDir::cleanPath(path).section('/', 0, -2), folder) << c.name.toStdString();
    }
    EXPECT_EQ(SafeFileName::pathIn(folder + '/', ".."), folder + "/__");
}

TEST(SafeFileName, LongNamesAreCutToAFolderEntryKeepingTheirTail)
{
    const QString accented = QString(200, QChar(0x00E9));  // two bytes each in UTF-8
    // The tail takes 16 bytes. 119 accented characters add 238, which makes 254; a 120th would
    // make 256. The cut falls between characters, never inside one.
    const QString fitted = SafeFileName::fitted(accented, " (1234.v22).docx");
    EXPECT_LE(fitted.toUtf8().size(), SafeFileName::kMaximumBytes);
    EXPECT_TRUE(fitted.endsWith(" (1234.v22).docx"));
    EXPECT_EQ(fitted.toUtf8().size(), 254);  // the next character would need two more bytes
    EXPECT_EQ(SafeFileName::fitted("Report", ".docx"), "Report.docx");
    // Both parts are made safe, not just the name.
    EXPECT_EQ(SafeFileName::fitted("a/b", "/c"), "a_b_c");
    // A tail that is too long by itself is cut as well, so the limit holds for any input. For
    // plain ASCII, size() equals the number of bytes.
    EXPECT_EQ(SafeFileName::fitted("x", QString(300, 'e')).size(), SafeFileName::kMaximumBytes);

    const QString path = SafeFileName::pathIn(homePath("export"), QString(300, 'n') + ".pdf");
    EXPECT_EQ(QFileInfo(path).fileName().size(), SafeFileName::kMaximumBytes);
    EXPECT_TRUE(path.endsWith("n.pdf"));
}

TEST(FileMagic, TellsTypesByContent)
{
    // The files have no extension, so only their content can give the type.
    writeBytes(homePath("readme"), "plain words\n");
    writeBytes(homePath("picture"), QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"));
    EXPECT_EQ(FileMagic::mimeType(homePath("readme")), "text/plain");
    EXPECT_EQ(FileMagic::mimeType(homePath("picture")), "image/png");
    EXPECT_EQ(FileMagic::mimeType(homePath("missing")), std::nullopt);
}
