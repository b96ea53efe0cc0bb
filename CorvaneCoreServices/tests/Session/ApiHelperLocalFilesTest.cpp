/*
 * Tests how local files are protected around a download: timed backups of a document and its side
 * file, and removal of the lock files that office programs leave behind. Backups run on a helper
 * with a stopped clock, so their names are known and collisions can be forced. The lock file tests
 * set modification times, because age against the document decides what is stale. The last test
 * covers how the shell helper trims output.
 */
#include "ConfigurationFixtures.h"

#include "Platform/Folders.h"
#include "Session/ApiHelper.h"
#include "Session/Global.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace ConfigurationFixtures;

namespace {

// A helper whose clock stands still, as two backups within one second see it.
class StoppedClockHelper : public ApiHelper {
protected:
    QString currentTime() const override { return QStringLiteral("2021-03-04 05.06.07"); }
};

// Masks out the file type and keeps the permission bits. A file that cannot be read gives 0, which
// matches none of the modes expected below.
mode_t modeOf(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Sets a file's modification time `secondsAgo` into the past.
void ageFile(const QString& path, int secondsAgo)
{
    const timespec now = {std::time(nullptr) - secondsAgo, 0};
    // utimensat takes the access time first and the modification time second; both get the same
    // value.
    const timespec times[2] = {now, now};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

class ApiHelperBackups : public testing::Test {
protected:
    void SetUp() override
    {
        document = helper.DOWNLOAD_PATH + "Report.docx";
        sideFile = helper.DOWNLOAD_PATH + ".Report.prf";
        writeBytes(document, "local edits");
        Global::WritePRF(sideFile, "profile");
    }

    // Reads DOWNLOAD_PATH at each call, so it follows a test that moves the folder.
    QString backup(const QString& name) const { return helper.DOWNLOAD_PATH + "backup/" + name; }

    StoppedClockHelper helper;
    QString document;
    QString sideFile;
};

}  // namespace

TEST_F(ApiHelperBackups, CopiesTheDocumentAndItsSideFileUnderTimedNames)
{
    EXPECT_EQ(helper.DOWNLOAD_PATH, Folders::documents() + "/Corvane/");
    ASSERT_TRUE(helper.takeBackupCopy(document));
    EXPECT_EQ(bytesOf(backup("Report_backup - 2021-03-04 05.06.07.docx")), "local edits");
    // Compared with the side file itself, so the test does not depend on how WritePRF stores the
    // text.
    EXPECT_EQ(bytesOf(backup(".Report_backup - 2021-03-04 05.06.07.prf")), bytesOf(sideFile));
    EXPECT_EQ(bytesOf(document), "local edits");
}

TEST_F(ApiHelperBackups, TwoBackupsInTheSameSecondGiveTwoFiles)
{
    ASSERT_TRUE(helper.takeBackupCopy(document));
    // The new content tells the two copies apart: the first backup must keep the old bytes, and
    // the second gets " (2)" in its name.
    writeBytes(document, "more edits");
    ASSERT_TRUE(helper.takeBackupCopy(document));
    EXPECT_EQ(bytesOf(backup("Report_backup - 2021-03-04 05.06.07.docx")), "local edits");
    EXPECT_EQ(bytesOf(backup("Report_backup - 2021-03-04 05.06.07 (2).docx")), "more edits");
    EXPECT_TRUE(QFileInfo::exists(backup(".Report_backup - 2021-03-04 05.06.07 (2).prf")));
}

TEST_F(ApiHelperBackups, AMissingBackupFolderIsCreated)
{
    helper.DOWNLOAD_PATH = CorvaneTest::currentHome().home() + "/Elsewhere/Checkout/";
    const QString elsewhere = helper.DOWNLOAD_PATH + "Plan";
    writeBytes(elsewhere, "plan");
    ASSERT_TRUE(helper.takeBackupCopy(elsewhere));
    // "Plan" has no extension, yet the dot before it is still written, so the backup's name ends
    // in a dot. The missing side file does not make the backup fail.
    EXPECT_EQ(bytesOf(backup("Plan_backup - 2021-03-04 05.06.07.")), "plan");
}

TEST_F(ApiHelperBackups, AFailedBackupStopsTheOverwrite)
{
    // A file where the backup folder belongs makes every copy fail, also for root.
    QDir(helper.DOWNLOAD_PATH + "backup").removeRecursively();
    writeBytes(helper.DOWNLOAD_PATH + "backup", "not a folder");

    EXPECT_FALSE(helper.takeBackupCopy(document));
    // This is how a caller uses it: the download is written only after a true. Here the backup
    // fails, so the local edits survive.
    if (helper.backupBeforeOverwrite(document))
        writeBytes(document, "fresh download");
    EXPECT_EQ(bytesOf(document), "local edits");

    // With no document there is nothing to copy, so the backup reports false. Nothing can be lost
    // either, so the overwrite may go ahead.
    EXPECT_FALSE(helper.takeBackupCopy(helper.DOWNLOAD_PATH + "missing.docx"));
    EXPECT_TRUE(helper.backupBeforeOverwrite(helper.DOWNLOAD_PATH + "missing.docx"));
}

TEST_F(ApiHelperBackups, AReadOnlyDocumentIsWritableAfterItsBackup)
{
    ASSERT_TRUE(Global::SetFileAsReadOnly(document));
    ASSERT_TRUE(helper.takeBackupCopy(document));
    // A read-only document ends up as 0600. One its owner can already write, such as 0640 below,
    // keeps its mode.
    EXPECT_EQ(modeOf(document), 0600u);

    ASSERT_EQ(::chmod(QFile::encodeName(document).constData(), 0640), 0);
    ASSERT_TRUE(helper.takeBackupCopy(document));
    EXPECT_EQ(modeOf(document), 0640u);
}

TEST_F(ApiHelperBackups, ABackupKeepsThePermissionBitsOfItsDocument)
{
    // The clock stands still, so from the second round on each backup gets a number: " (2)", "
    // (3)", " (4)".
    int attempt = 1;
    for (const mode_t mode : {0600, 0640, 0400, 0755}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(QFile::encodeName(document).constData(), mode), 0);
        ASSERT_TRUE(helper.takeBackupCopy(document));
        const QString suffix = attempt == 1 ? QString() : QStringLiteral(" (%1)").arg(attempt);
        // For 0400 the backup stays read-only, although the document itself is made writable by
        // the same call.
        EXPECT_EQ(modeOf(backup("Report_backup - 2021-03-04 05.06.07" + suffix + ".docx")), mode);
        ++attempt;
    }
}

TEST(ApiHelperOwnerFiles, OwnerFileNames)
{
    struct Case {
        const char* document;
        const char* owner;
    };
    // Word's files lose their first two characters to "~$", so "Report" becomes "~$port", and
    // names of one or two characters leave only "~$". An accented letter with its combining mark
    // counts as one character. Excel and PowerPoint names get "~$" in front, once only. Upper-case
    // "DOCX" and "XLSX" are left unchanged, but "PPTX" is not.
    const Case cases[] = {
        {"/x/Report.docx", "/x/~$port.docx"},   {"/x/Letter.doc", "/x/~$tter.doc"},
        {"/x/Macro.docm", "/x/~$cro.docm"},     {"/x/AB.docx", "/x/~$.docx"},
        {"/x/a.docx", "/x/~$.docx"},            {"/x/\u00C9\u0301tude.docx", "/x/~$ude.docx"},
        {"/x/Budget.xlsx", "/x/~$Budget.xlsx"}, {"/x/~$Budget.xlsx", "/x/~$Budget.xlsx"},
        {"/x/Macro.xlsm", "/x/~$Macro.xlsm"},   {"/x/Deck.PPTX", "/x/~$Deck.PPTX"},
        {"/x/Deck.pptm", "/x/~$Deck.pptm"},     {"/x/Notes.txt", "/x/Notes.txt"},
        {"/x/REPORT.DOCX", "/x/REPORT.DOCX"},   {"/x/BUDGET.XLSX", "/x/BUDGET.XLSX"},
    };
    ApiHelper helper;
    for (const Case& c : cases)
        EXPECT_EQ(helper.getTemporaryFile(QString::fromUtf8(c.document)), QString::fromUtf8(c.owner)) << c.document;
    EXPECT_EQ(helper.getLibreOfficeLockFile("/x/Budget 1.xlsx"), "/x/.~lock.Budget 1.xlsx#");
}

TEST(ApiHelperOwnerFiles, OnlyStaleOwnerFilesAreRemoved)
{
    ApiHelper helper;
    const QString folder = helper.DOWNLOAD_PATH;
    const QString document = folder + "Budget.xlsx";
    const QString owner = folder + "~$Budget.xlsx";
    writeBytes(document, "sheet");
    writeBytes(owner, "owner");

    // Stale means strictly older than the document: equal times do not count, and neither does an
    // owner file aged 5 seconds beside a document aged 20.
    ageFile(document, 10);
    ageFile(owner, 10);
    EXPECT_FALSE(helper.deleteOwnerFile(document)) << "same time: not stale";
    ageFile(owner, 5);
    ageFile(document, 20);
    EXPECT_FALSE(helper.deleteOwnerFile(document)) << "newer owner file: not stale";
    EXPECT_TRUE(QFileInfo::exists(owner));

    // Now the owner file is 55 seconds older than the document, so it goes to the Trash together
    // with its ".trashinfo" record. The document is not touched.
    ageFile(document, 5);
    ageFile(owner, 60);
    EXPECT_TRUE(helper.deleteOwnerFile(document));
    EXPECT_FALSE(QFileInfo::exists(owner));
    EXPECT_EQ(bytesOf(Folders::trashFiles() + "/~$Budget.xlsx"), "owner");
    EXPECT_TRUE(QFileInfo::exists(Folders::trashInfo() + "/~$Budget.xlsx.trashinfo"));
    EXPECT_EQ(bytesOf(document), "sheet");

    // A text file is its own "owner file": it is never removed.
    const QString notes = folder + "Notes.txt";
    writeBytes(notes, "notes");
    EXPECT_FALSE(helper.deleteOwnerFile(notes));
    EXPECT_TRUE(QFileInfo::exists(notes));
}

TEST(ApiHelperOwnerFiles, StaleLibreOfficeLockGoesForGoodWhenConfigured)
{
    // The setting is written before the helper is created, and the assertion below makes sure it
    // is in force.
    writeUser({{"Permanently Delete", true}});
    ApiHelper helper;
    ASSERT_TRUE(Global::PermanentlyDelete());
    const QString document = helper.DOWNLOAD_PATH + "Notes.odt";
    const QString lock = helper.DOWNLOAD_PATH + ".~lock.Notes.odt#";
    writeBytes(document, "text");
    writeBytes(lock, "user,host");
    // Only the lock is aged. The document was just written, which makes the lock the older of the
    // two.
    ageFile(lock, 60);

    EXPECT_TRUE(helper.deleteOwnerFile(document));
    EXPECT_FALSE(QFileInfo::exists(lock));
    EXPECT_FALSE(QFileInfo::exists(Folders::trashFiles() + "/.~lock.Notes.odt#"));
    // Puts the setting back, so that it does not carry over to later tests in this process.
    Global::setPermanentlyDelete(false);
}

TEST(ApiHelperShell, OutputWithoutItsLastCharacter)
{
    ApiHelper helper;
    EXPECT_EQ(helper.shell("/usr/bin/printf", {"abc\\n"}), "abc");
    EXPECT_EQ(helper.shell("/usr/bin/printf", {"abc"}), "ab");
    // A line end of two characters goes as one, and so does a character of two UTF-16 units.
    EXPECT_EQ(helper.shell("/usr/bin/printf", {"abc\\r\\n"}), "abc");
    EXPECT_EQ(helper.shell("/usr/bin/printf", {"abc\\r"}), "abc");
    // A line feed followed by a carriage return is not one line end, so only the last character
    // goes.
    EXPECT_EQ(helper.shell("/usr/bin/printf", {"%s", "ab\n\r"}), "ab\n");
    EXPECT_EQ(helper.shell("/usr/bin/printf", {"%s", "ab\U0001F600"}), "ab");
    EXPECT_EQ(helper.shell("/usr/bin/printf", {"%s", "\U0001F600\U0001F600"}), "\U0001F600");
    EXPECT_EQ(helper.shell("/usr/bin/printf", {"%s", "it's; $(x)\n"}), "it's; $(x)");
    // Empty output has no character to drop and stays empty.
    EXPECT_EQ(helper.shell("/usr/bin/true", {}), "");
    EXPECT_EQ(helper.shell(CorvaneTest::currentHome().home() + "/missing-program", {}), "");
}
