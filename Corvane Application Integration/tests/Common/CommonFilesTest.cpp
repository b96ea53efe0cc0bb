/*
 * Checks how Common copies, sizes and deletes local files and how it empties the export folder.
 * Each test builds its files below the home folder of the test, calls Common and then looks at the
 * disk. Failures come back as values: an empty path, the word "fileAccessError", false or a size
 * of zero.
 */
#include "Common/Common.h"

#include "Platform/PrivateFolder.h"
#include "Session/Global.h"
#include "Support/RecordingAlertPresenter.h"
#include "Support/TestHome.h"
#include "Support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Creates the parent folders first, and gives true only if the file took every byte.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// An unreadable file and an empty one both give an empty array, so callers compare with content
// that is not empty.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CommonFiles : public testing::Test {
protected:
    QString home() const { return CorvaneTest::currentHome().home(); }
    QString exportFolder() const { return QDir::cleanPath(Global::getDownloadDirectory() + "/export"); }

    Common common{1, QStringList{"corvane-integration"}};
};

}  // namespace

TEST_F(CommonFiles, ATemporaryCopyLiesInThePrivateFolderUnderACleanedName)
{
    const QString source = home() + "/Documents/Q1:Plan?.docx";
    ASSERT_TRUE(writeFile(source, "plan"));

    const QString first = common.createTemporaryCopy(source);
    const QString second = common.createTemporaryCopy(source);

    // The colon and the question mark of "Q1:Plan?.docx" become underscores, and a number goes in
    // front of the name. That number is what lets two copies of one source lie side by side.
    const QRegularExpression name(QStringLiteral("^\\.corvCopy__[0-9]+_Q1_Plan_\\.docx$"));
    for (const QString& copy : {first, second}) {
        SCOPED_TRACE(copy.toStdString());
        EXPECT_EQ(QFileInfo(copy).absolutePath(), PrivateFolder::path());
        EXPECT_TRUE(name.match(QFileInfo(copy).fileName()).hasMatch());
        EXPECT_EQ(contentOf(copy), "plan");
    }
    EXPECT_NE(first, second);
    EXPECT_TRUE(PrivateFolder::isTrusted(PrivateFolder::path()));
}

TEST_F(CommonFiles, ACopyOfALongNameGivesWayInItsNameAndKeepsItsExtension)
{
    const QRegularExpression name(QStringLiteral("^\\.corvCopy__[0-9]+_(x+|\u6587+)\\.docx$"));
    // With ".docx" these names take 240, 255 and 254 bytes, the last because U+6587 needs three
    // bytes in UTF-8. Each is a valid name by itself, but the prefix of at least 13 bytes takes
    // the longer two past 255, so the stem has to be cut.
    for (const QString& stem : {QString(235, u'x'), QString(250, u'x'), QString(83, QChar(0x6587))}) {
        const QString source = home() + "/Documents/" + stem + ".docx";
        SCOPED_TRACE(source.toUtf8().size());
        ASSERT_TRUE(writeFile(source, "long"));

        const QString copy = common.createTemporaryCopy(source);

        ASSERT_FALSE(copy.isEmpty());
        const QString copyName = QFileInfo(copy).fileName();
        // The limit counts bytes, not characters. The pattern below also demands whole characters,
        // so a cut in the middle of a three-byte one would fail.
        EXPECT_LE(copyName.toUtf8().size(), 255);
        EXPECT_TRUE(name.match(copyName).hasMatch()) << copyName.toStdString();
        EXPECT_EQ(contentOf(copy), "long");
    }
}

TEST_F(CommonFiles, APathWithoutAFolderCopiesNothing)
{
    // A bare file name is refused before printing too, although printing otherwise hands back the
    // path it was given.
    EXPECT_EQ(common.createTemporaryCopy("Report.docx"), "");
    EXPECT_EQ(common.createTemporaryCopyforprinting("Report.docx", "Word"), "");
    EXPECT_EQ(common.createTemporaryCopy(home() + "/missing.docx"), "");
}

TEST_F(CommonFiles, PrintingUsesTheDocumentWhereItIs)
{
    // No file exists at this path: the answer is the same string, whatever the case of the
    // application name.
    for (const char* application : {"Word", "Excel", "Pages", "word"})
        EXPECT_EQ(common.createTemporaryCopyforprinting("/u/Report.docx", application), "/u/Report.docx") << application;
}

TEST_F(CommonFiles, AnUnreadableSourceGivesThePromptForItsFolder)
{
    const QString folder = home() + "/Locked";
    const QString source = folder + "/Secret.docx";
    ASSERT_TRUE(writeFile(source, "secret"));
    // Without the read bit the owner cannot open the file, but root could, hence the run as an
    // unprivileged user below.
    QFile::setPermissions(source, QFileDevice::WriteOwner);

    const bool refused = CorvaneTest::runAsUnprivilegedUser([&] {
        const auto alerts = CorvaneTest::RecordingAlertPresenter::install();
        const QString answer = common.createTemporaryCopy(source);
        const QList<AlertDescription> shown = alerts->shown();
        // The answer is a fixed word and not a path, so a caller has to check for it before using
        // the result as a file name.
        return answer == "fileAccessError" && !shown.isEmpty() &&
               shown.first().informativeText.contains("access the " + folder + " folder");
    });

    EXPECT_TRUE(refused);
}

TEST_F(CommonFiles, ClearingTheExportFolderRemovesLinksAsLinks)
{
    const QString outside = home() + "/outside.txt";
    ASSERT_TRUE(writeFile(outside, "keep me"));
    // Read-only on purpose: if clearing went through the link, the content or the permissions of
    // this file would change, and the checks at the end compare both.
    QFile::setPermissions(outside, QFileDevice::ReadOwner);
    ASSERT_TRUE(writeFile(exportFolder() + "/scratch.pdf", "scratch"));
    // A read-only file inside the folder has to go all the same.
    QFile::setPermissions(exportFolder() + "/scratch.pdf", QFileDevice::ReadOwner);
    ASSERT_TRUE(QFile::link(outside, exportFolder() + "/link.txt"));
    ASSERT_TRUE(writeFile(exportFolder() + "/nested/inner.txt", "inner"));

    EXPECT_TRUE(common.clearExportDir());

    EXPECT_TRUE(QDir(exportFolder()).exists());
    // Hidden and System entries are listed too, as a plain listing would miss dot files and broken
    // links.
    EXPECT_TRUE(QDir(exportFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                    .isEmpty());
    EXPECT_EQ(contentOf(outside), "keep me");
    EXPECT_EQ(QFileInfo(outside).permissions() & (QFileDevice::WriteOwner | QFileDevice::ReadOwner),
              QFileDevice::ReadOwner);
}

TEST_F(CommonFiles, WithoutAnExportFolderClearingFails)
{
    EXPECT_FALSE(common.clearExportDir());
}

TEST_F(CommonFiles, DeletingAndSizingFiles)
{
    const QString path = home() + "/size.bin";
    ASSERT_TRUE(writeFile(path, QByteArray(1234, 'x')));

    EXPECT_EQ(common.getFileSize(path), 1234u);
    EXPECT_TRUE(common.deleteFile(path));
    EXPECT_FALSE(QFileInfo::exists(path));
    // Deleting a file that is already gone counts as success, and its size is then 0, just as for
    // an empty file.
    EXPECT_TRUE(common.deleteFile(path));
    EXPECT_EQ(common.getFileSize(path), 0u);
}
