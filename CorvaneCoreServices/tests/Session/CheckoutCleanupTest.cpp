/*
 * Checks the files kept beside a checked-out document and what cleanup does with them. The first
 * tests pin the exact bytes of link and profile files, file permissions and the folders used. The
 * CheckoutCleanup fixture then writes a document with its profile side file, sets "Permanently
 * Delete" in the user's configuration, calls Global::cleanup() and looks at the checkout and trash
 * folders. The side file's path is derived from the document's, so tests that rename one must keep
 * the fixture's fields in step.
 */
#include "ConfigurationFixtures.h"

#include "Foundation/Constants.h"
#include "Foundation/SessionStateSource.h"
#include "Platform/Folders.h"
#include "Session/Global.h"
#include "Support/TestHome.h"
#include "Support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ConfigurationFixtures;

namespace {

QString checkoutFolder()
{
    return Folders::documents() + "/Corvane/";
}

// A missing info file has no lines worth reading; callers use value(), which gives an empty string
// past the end.
QStringList trashInfoLines(const QString& name)
{
    return QString::fromUtf8(bytesOf(Folders::trashInfo() + '/' + name + ".trashinfo")).split('\n');
}

class CheckoutCleanup : public testing::Test {
protected:
    // The flag is held by Global beyond the fixture, so a test that deleted for good must not pass
    // that on.
    void TearDown() override { Global::setPermanentlyDelete(false); }

    // A checked-out document and its side file in the default checkout folder.
    void checkOut(const QString& name)
    {
        document = checkoutFolder() + name;
        writeBytes(document, "edited");
        // Goes through the same naming rule that cleanup uses, so a change of the rule moves both
        // together.
        sideFile = Global::profileSideFilePath(checkoutFolder(), document);
        Global::WritePRF(sideFile, "profile");
    }

    QString document;
    QString sideFile;
};

}  // namespace

TEST(CheckoutSideFiles, LinkFileHasTheExactBytesOfItsFormat)
{
    const QString path = CorvaneTest::currentHome().home() + "/a.dlk";
    ASSERT_TRUE(Global::CreateDLKFile(path, "server.example", "!kztdms:0:!session:server.example:!database:LIB:"
                                                              "!document:1234,2:", true));
    // Server, link text and version section are separated by single line feeds, with none after
    // the last line.
    EXPECT_EQ(bytesOf(path), "server.example\n!kztdms:0:!session:server.example:!database:LIB:!document:1234,2:\n"
                             "[Version]\nLatest=Y");
    // An empty server still takes up its line, and the non-ASCII letter is written as UTF-8.
    ASSERT_TRUE(Global::CreateDLKFile(path, "", "m\u00F6", false));
    EXPECT_EQ(bytesOf(path), "\nm\xC3\xB6\n[Version]\nLatest=N");
    // The folder does not exist, and the call reports this by its result instead of creating it.
    EXPECT_FALSE(Global::CreateDLKFile(CorvaneTest::currentHome().home() + "/missing/a.dlk", "s", "m", true));
}

TEST(CheckoutSideFiles, ProfileSideFileIsUtf16WithAByteOrderMark)
{
    const QString path = CorvaneTest::currentHome().home() + "/.Budget.prf";
    // Covers a letter above ASCII, a dash, CJK characters and one character that needs a surrogate
    // pair in UTF-16.
    const QString text = QString::fromUtf8("\u00DCbersicht \u2013 \u65E5\u672C \U0001F4C4");
    ASSERT_TRUE(Global::WritePRF(path, text));
    const QByteArray bytes = bytesOf(path);
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    // The low byte comes first: U+00DC is DC 00 and "b" is 62 00. The literal is split so that "b"
    // is not read as a further hex digit, and the length is given because of the zero bytes.
    EXPECT_EQ(bytes.mid(2, 4), QByteArray("\xDC\x00" "b\x00", 4));
    QString read = "unchanged";
    Global::ReadPRF(path, read);
    EXPECT_EQ(read, text);

    // A big-endian file with its mark is read by its mark.
    writeBytes(path, QByteArray("\xFE\xFF\x00\xDC\x00" "b", 6));
    // A side file that cannot be written says so.
    EXPECT_FALSE(Global::WritePRF(CorvaneTest::currentHome().home() + "/missing/.Budget.prf", text));
    // The mark FE FF makes 00 DC and 00 62 read as "Üb". The refused write above went to another
    // path and left this file alone.
    Global::ReadPRF(path, read);
    EXPECT_EQ(read, QString::fromUtf8("\u00DCb"));

    QString untouched = "unchanged";
    Global::ReadPRF(path + ".missing", untouched);
    // After the mark comes D800, half of a surrogate pair. Neither this nor a missing file may
    // change the caller's string.
    writeBytes(path, QByteArray("\xFF\xFE\x00\xD8", 4));
    Global::ReadPRF(path, untouched);
    EXPECT_EQ(untouched, "unchanged");
}

TEST(CheckoutSideFiles, ReadOnlyFileCannotBeOpenedForWritingUntilNormal)
{
    const QString path = CorvaneTest::currentHome().home() + "/locked.docx";
    writeBytes(path, "x");
    ASSERT_TRUE(Global::SetFileAsReadOnly(path));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // Read permission for the owner and nothing for anybody else.
    EXPECT_EQ(status.st_mode & 07777, 0400u);
    const QByteArray encoded = QFile::encodeName(path);

    // Root may open a file whatever its mode, so the refusal can only be observed as an ordinary
    // user.
    EXPECT_TRUE(CorvaneTest::runAsUnprivilegedUser([&] {
        // errno is compared too, so that a missing file would not pass for a refused one.
        const bool refused = ::open(encoded.constData(), O_WRONLY) < 0 && errno == EACCES;
        // The owner makes it normal again, and can write after that.
        const bool normal = Global::SetFileAsReadOnly(path) && Global::SetFileAsNormal(path);
        const int fd = ::open(encoded.constData(), O_WRONLY);
        const bool writable = fd >= 0;
        if (fd >= 0)
            ::close(fd);
        // The three outcomes are gathered into one result, which the outer EXPECT_TRUE checks.
        return refused && normal && writable;
    }));
    ASSERT_EQ(::stat(encoded.constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_FALSE(Global::SetFileAsNormal(path + ".missing"));
}

TEST(CheckoutSideFiles, SubFolderAndCacheFolder)
{
    // The path is returned even though the folder could not be made; the parent has to exist
    // first, as the second call shows.
    const QString exportFolder = Global::createsubDirectory("export");
    EXPECT_EQ(exportFolder, Folders::documents() + "/Corvane/export/");
    EXPECT_FALSE(QFileInfo::exists(exportFolder)) << "the checkout folder is not made here";
    QDir().mkpath(Folders::documents() + "/Corvane");
    EXPECT_TRUE(QFileInfo(Global::createsubDirectory("export")).isDir());

    const QString cache = Folders::userApplicationSupport() + "/Corvane/cache/";
    EXPECT_EQ(Global::getCacheDirectory(), cache);
    EXPECT_TRUE(QFileInfo(cache).isDir());
    // A second call with the folder already there must give the same path.
    EXPECT_EQ(Global::getCacheDirectory(), cache);

    // Once the ports are installed, Constants and the session source answer with what Global
    // holds.
    Global::installPorts();
    EXPECT_EQ(Constants::cacheFilePath(), cache);
    Global::setServerURL("server.example");
    EXPECT_EQ(SessionStateSource::installed()->serverURL(), "server.example");
}

TEST_F(CheckoutCleanup, MovesTheDocumentAndItsSideFileToTheTrash)
{
    checkOut("Budget 2024.xlsx");
    writeUser({{"Permanently Delete", false}});

    Global::cleanup(document, true);

    EXPECT_FALSE(QFileInfo::exists(document));
    EXPECT_FALSE(QFileInfo::exists(sideFile));
    EXPECT_EQ(bytesOf(Folders::trashFiles() + "/Budget 2024.xlsx"), "edited");
    // The side file goes to the trash unchanged, still starting with its byte order mark.
    EXPECT_TRUE(bytesOf(Folders::trashFiles() + "/.Budget 2024.prf").startsWith("\xFF\xFE"));
    const QStringList documentInfo = trashInfoLines("Budget 2024.xlsx");
    EXPECT_EQ(documentInfo.value(0), "[Trash Info]");
    // The original path is percent-encoded with its slashes kept, so "Budget 2024.xlsx" ends the
    // line as "Budget%202024.xlsx".
    EXPECT_EQ(documentInfo.value(1), "Path=" + QUrl::toPercentEncoding(document, "/"));
    EXPECT_TRUE(documentInfo.value(2).startsWith("DeletionDate="));
    EXPECT_EQ(trashInfoLines(".Budget 2024.prf").value(1), "Path=" + QUrl::toPercentEncoding(sideFile, "/"));
}

TEST_F(CheckoutCleanup, DeletesForGoodWhenConfigured)
{
    checkOut("Report.docx");
    writeUser({{"Permanently Delete", true}});

    Global::cleanup(document, true);

    EXPECT_FALSE(QFileInfo::exists(document));
    EXPECT_FALSE(QFileInfo::exists(sideFile));
    // Gone from the checkout folder is not enough: nothing may have been put in the trash either.
    EXPECT_FALSE(QFileInfo::exists(Folders::trashFiles() + "/Report.docx"));
}

TEST_F(CheckoutCleanup, SideFileStaysUnlessAskedForAndItsDocumentWent)
{
    checkOut("Report.docx");
    writeUser({{"Permanently Delete", true}});
    Global::cleanup(document, false);
    EXPECT_FALSE(QFileInfo::exists(document));
    EXPECT_TRUE(QFileInfo::exists(sideFile));

    // The document is gone already: its side file stays.
    Global::cleanup(document, true);
    // The second call does ask for the side file, but removing it depends on the document having
    // been removed in the same call.
    EXPECT_TRUE(QFileInfo::exists(sideFile));
}

// Only the part after the last dot is dropped: "archive (7.v1).tar.gz" keeps ".tar", and a name
// ending in a dot loses just that dot. A name without any dot is used whole.
TEST(CheckoutSideFiles, ASideFileIsNamedAfterItsDocumentWithoutTheExtension)
{
    const struct {
        const char* document;
        const char* sideFile;
    } rows[] = {
        {"Report (1234.v2).docx", ".Report (1234.v2).prf"},
        {"noext (1234.v2).", ".noext (1234.v2).prf"},
        {"archive (7.v1).tar.gz", ".archive (7.v1).tar.prf"},
        {"plain", ".plain.prf"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Global::profileSideFilePath(checkoutFolder(), checkoutFolder() + row.document),
                  checkoutFolder() + row.sideFile)
            << row.document;
}

// Documents checked out by an earlier version keep the side file it named.
TEST_F(CheckoutCleanup, ASideFileOfTheEarlierNameIsReadAndRemovedWithItsDocument)
{
    checkOut("noext (1234.v2).");
    // The older name kept the document's final dot, hence the two dots before "prf". The lookup
    // must find it although the current rule yields one dot.
    ASSERT_TRUE(QFile::rename(sideFile, checkoutFolder() + ".noext (1234.v2)..prf"));
    sideFile = checkoutFolder() + ".noext (1234.v2)..prf";
    EXPECT_EQ(Global::existingProfileSideFilePath(checkoutFolder(), document), sideFile);
    writeUser({{"Permanently Delete", true}});

    Global::cleanup(document, true);

    EXPECT_FALSE(QFileInfo::exists(document));
    EXPECT_FALSE(QFileInfo::exists(sideFile));
}
