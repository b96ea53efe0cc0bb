/*
 * Exercises the routines that copy a user's file before it is handed on. The upload routine
 * replaces its path argument with the copy's path, the reader routine fills a separate output
 * path, and both answer with a status word. A shared fixture records alerts, so a test can compare
 * the word, the path, the bytes on disk and what the user was told. Parameter tables cover kinds
 * of sources, spoiled folders and the splitting of text into words, while the single tests cover
 * shared names, removal, unreadable files, automation runs and the copy placed beside its source.
 */
#include "AgentTestSupport.h"

#include "TemporaryCopy.h"

#include "AutomationSwitches/Automation.h"
#include "Foundation/Constants.h"
#include "Platform/PrivateFolder.h"
#include "Platform/PropertyList.h"
#include "Session/ConfigurationFixtures.h"
#include "Support/RecordingAlertPresenter.h"
#include "Support/Unprivileged.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using CorvaneTest::readBytes;
using CorvaneTest::writeBytes;

const QByteArray kContent = "%PDF-1.7 the user's own bytes\n";

// A file of the user's in the Documents folder.
QString userFile(const QString& name, const QByteArray& content = kContent)
{
    // The name may carry a subfolder, as in "A/Plan.pdf", which lets two sources share one file
    // name.
    const QString path = CorvaneTest::homePath("Documents/" + name);
    writeBytes(path, content);
    return path;
}

class TemporaryCopies : public testing::Test {
protected:
    // The alerts are what the tests look at.
    void SetUp() override { qunsetenv("UnitTest"); }
    // The environment belongs to the whole process, so the variable is set again for tests that
    // run after this one.
    void TearDown() override { qputenv("UnitTest", "1"); }

    // Whether `copy` is a copy of `source` in a folder of its own under the copies folder.
    static bool isPrivateCopyOf(const QString& copy, const QString& source)
    {
        // The path is taken apart from its end: for Plan.pdf the copy has to be copies folder,
        // then one folder of its own, then Plan.pdf. The first path() gives the copy's own folder,
        // the second gives that folder's parent.
        const QFileInfo info(copy);
        return info.fileName() == QFileInfo(source).fileName() &&
               QFileInfo(info.path()).path() == TemporaryCopy::copiesFolder() &&
               PrivateFolder::isTrusted(info.path()) && readBytes(copy) == readBytes(source);
    }

    // Installed while the fixture is constructed, so the recorder is in place before SetUp() and
    // the test body run.
    std::shared_ptr<CorvaneTest::RecordingAlertPresenter> alerts = CorvaneTest::RecordingAlertPresenter::install();
    Automation automation;
};

// What a source is, and what each routine answers for it.
struct SourceCase {
    const char* name;
    // A function and not a path, because the table is built when the tests are registered; the
    // file is made once the test calls it.
    std::function<QString()> make;
    // The word expected of createTemporaryCopy_macOS_1015(); the reader's word below can differ
    // for the same source.
    QString uploadAnswer;
    QString readerAnswer;
    // The reader routine tells the user the file is deleted.
    bool toldDeleted;
};

// GoogleTest calls this to describe a parameter in its messages; without it the struct would be
// printed as raw bytes.
void PrintTo(const SourceCase& row, std::ostream* out)
{
    *out << row.name;
}

// Takes WithParamInterface and not TestWithParam, since TemporaryCopies already derives from
// testing::Test and a second Test base would clash.
class TemporaryCopySources : public TemporaryCopies, public testing::WithParamInterface<SourceCase> {};

TEST_P(TemporaryCopySources, AnswerWithTheirWordAndCopyOnlyAFileThatIsThere)
{
    const SourceCase& c = GetParam();
    const QString source = c.make();

    // Goes in as the source and comes out as the copy, so the test works on a second variable and
    // keeps the original path for comparison.
    QString uploadfilePath = source;
    EXPECT_EQ(TemporaryCopy::createTemporaryCopy_macOS_1015(uploadfilePath), c.uploadAnswer);
    QString tempfilePath;
    EXPECT_EQ(TemporaryCopy::forReaderAction(source, source, automation, tempfilePath), c.readerAnswer);

    // The empty path is answered with success although there is nothing to copy, so it belongs
    // with the cases that leave both paths as they were.
    if (c.uploadAnswer == TemporaryCopy::kSuccess && !source.isEmpty()) {
        EXPECT_TRUE(isPrivateCopyOf(uploadfilePath, source)) << uploadfilePath.toStdString();
        EXPECT_TRUE(isPrivateCopyOf(tempfilePath, source)) << tempfilePath.toStdString();
        // Both routines copied the same source, so equal paths would mean that one copy had
        // overwritten the other.
        EXPECT_NE(uploadfilePath, tempfilePath);
    } else {
        EXPECT_EQ(uploadfilePath, source);
        EXPECT_EQ(tempfilePath, "");
    }
    const QList<AlertDescription> shown = alerts->shown();
    if (c.toldDeleted) {
        // Both routines have run by now, so a count of one also proves that the upload routine
        // stayed silent about the missing file. The assertion has to stop the test here, as
        // first() needs a list that isn't empty.
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown.first().informativeText, Constants::fileDeleted());
        EXPECT_EQ(shown.first().style, AlertStyle::Critical);
    } else {
        EXPECT_TRUE(shown.isEmpty());
    }
    // A failed copy leaves no folder behind.
    if (c.readerAnswer != TemporaryCopy::kSuccess) {
        EXPECT_TRUE(QDir(TemporaryCopy::copiesFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
    }
}

// The upload routine answers "noCopy" for a missing file and for a folder, where the reader
// answers "fileAccessError"; the missing file alone brings an alert. The names with dots,
// brackets, quotes and $HOME have to come back unchanged, which a copy made through a shell
// command without quoting would not manage.
INSTANTIATE_TEST_SUITE_P(
    Cases, TemporaryCopySources,
    testing::Values(
        SourceCase{"readable", [] { return userFile("Plan (12.v1).pdf"); }, "success", "success",
                   false},
        SourceCase{"odd characters in the name",
                   [] { return userFile("it's \"the\" $HOME plan.pdf"); }, "success", "success",
                   false},
        SourceCase{"empty path", [] { return QString(); }, "success", "fileAccessError", false},
        SourceCase{"missing", [] { return CorvaneTest::homePath("Documents/Gone.pdf"); }, "noCopy",
                   "fileAccessError", true},
        SourceCase{"a folder",
                   [] {
                       // Exists on disk under a document's name but is no file, so the user must
                       // not be told that it was deleted.
                       const QString folder = CorvaneTest::homePath("Documents/Folder.pdf");
                       QDir().mkpath(folder);
                       return folder;
                   },
                   "noCopy", "fileAccessError", false}),
    [](const testing::TestParamInfo<SourceCase>& info) {
        std::string name = info.param.name;
        // GoogleTest accepts letters, digits and underscores in test names, so "empty path"
        // becomes "empty_path".
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// Two documents of one name in different folders: the second copy must not
// replace the first before its receiver has read it.
TEST_F(TemporaryCopies, TwoCopiesOfFilesThatShareANameNeverReplaceEachOther)
{
    // Different bytes under one name show which source a copy was made from.
    const QString first = userFile("A/Plan.pdf", "first");
    const QString second = userFile("B/Plan.pdf", "second");
    QString firstCopy = first;
    QString secondCopy;

    ASSERT_EQ(TemporaryCopy::createTemporaryCopy_macOS_1015(firstCopy), "success");
    ASSERT_EQ(TemporaryCopy::forReaderAction(second, second, automation, secondCopy), "success");
    // A second copy of the very same source needs a path of its own too, as the first may still be
    // waiting for its reader.
    QString thirdCopy;
    ASSERT_EQ(TemporaryCopy::forReaderAction(second, second, automation, thirdCopy), "success");

    EXPECT_EQ(readBytes(firstCopy), "first");
    EXPECT_EQ(readBytes(secondCopy), "second");
    EXPECT_EQ(readBytes(thirdCopy), "second");
    // A set drops duplicates, so a size of 3 means that the three paths all differ.
    EXPECT_EQ(QSet<QString>({firstCopy, secondCopy, thirdCopy}).size(), 3);
    EXPECT_EQ(readBytes(first), "first");
    EXPECT_EQ(readBytes(second), "second");
}

// The upload window removes its copy when the user cancels: only a copy of
// the private folder goes, with its folder, never the file the user chose.
TEST_F(TemporaryCopies, OnlyAPrivateCopyIsRemoved)
{
    const QString source = userFile("Plan.pdf");
    QString copy = source;
    ASSERT_EQ(TemporaryCopy::createTemporaryCopy_macOS_1015(copy), "success");
    QString besideSource = source;
    // This routine puts its copy in the source's own folder, outside the copies folder, so
    // removeCopy() has to leave it alone.
    ASSERT_EQ(TemporaryCopy::createTemporaryCopy(besideSource), "success");

    EXPECT_FALSE(TemporaryCopy::removeCopy(source));
    EXPECT_FALSE(TemporaryCopy::removeCopy(besideSource));
    // Lies directly in the copies folder with no folder of its own between. Removal takes the
    // copy's parent along, which here would be the copies folder itself.
    EXPECT_FALSE(TemporaryCopy::removeCopy(TemporaryCopy::copiesFolder() + "/Plan.pdf"));
    EXPECT_TRUE(TemporaryCopy::removeCopy(copy));

    EXPECT_EQ(readBytes(source), kContent);
    EXPECT_EQ(readBytes(besideSource), kContent);
    EXPECT_FALSE(QFileInfo::exists(copy));
    // Proves that the copy's own folder went as well, not just the file in it.
    EXPECT_TRUE(QDir(TemporaryCopy::copiesFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
}

// Tests run as root, whom permission bits do not stop: the unreadable file is
// tried by an ordinary user.
TEST_F(TemporaryCopies, AnUnreadableFileBringsTheFolderPromptAndNoCopy)
{
    const QString source = userFile("Locked.pdf");
    // Leaves the owner the right to write but not to read, so the file is there and yet cannot be
    // copied.
    ASSERT_TRUE(QFile::setPermissions(source, QFile::WriteOwner));

    EXPECT_TRUE(CorvaneTest::runAsUnprivilegedUser([&] {
        QString uploadfilePath = source;
        QString tempfilePath;
        // A failed upload copy has to leave the path on the source, so the word and the path are
        // judged together.
        const bool upload = TemporaryCopy::createTemporaryCopy_macOS_1015(uploadfilePath) == "fileAccessError" &&
                            uploadfilePath == source;
        const bool reader = TemporaryCopy::forReaderAction(source, source, automation, tempfilePath) ==
                                "fileAccessError" &&
                            tempfilePath.isEmpty();
        const QList<AlertDescription> shown = alerts->shown();
        // Each routine prompts once or twice (the prompt and its follow-up); every prompt names the folder.
        const bool prompted = shown.size() >= 2 && std::all_of(shown.begin(), shown.end(), [](const auto& alert) {
                                  return alert.informativeText.contains("Documents");
                              });
        return upload && reader && prompted &&
               QDir(TemporaryCopy::copiesFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot);
    }));
    // Read outside the unprivileged step, where root can open the file in spite of its
    // permissions.
    EXPECT_EQ(readBytes(source), kContent);
}

// The copies folder itself, or the private folder above it, stands in
// someone else's hands: nothing may be written through it.
struct UnsafeFolderCase {
    const char* name;
    // Spoils the place and gives the folder where anything written through it would land.
    std::function<QString()> spoil;
};

void PrintTo(const UnsafeFolderCase& row, std::ostream* out)
{
    *out << row.name;
}

class TemporaryCopyUnsafeFolders : public TemporaryCopies, public testing::WithParamInterface<UnsafeFolderCase> {};

// Spoils the folder before the first copy is asked for, then checks both routines' words, their
// paths and the place where a misdirected write would end up.
TEST_P(TemporaryCopyUnsafeFolders, AreRefusedAndNothingIsWrittenThroughThem)
{
    const QString source = userFile("Plan.pdf");
    const QString landing = GetParam().spoil();

    QString uploadfilePath = source;
    EXPECT_EQ(TemporaryCopy::createTemporaryCopy_macOS_1015(uploadfilePath), "noCopy");
    EXPECT_EQ(uploadfilePath, source);
    QString tempfilePath;
    EXPECT_EQ(TemporaryCopy::forReaderAction(source, source, automation, tempfilePath), "fileAccessError");
    EXPECT_EQ(tempfilePath, "");
    EXPECT_EQ(TemporaryCopy::copiesFolder(), "");

    // The failure words alone would not show whether bytes went through the link before the
    // routine gave up.
    EXPECT_TRUE(QDir(landing).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot)) << landing.toStdString();
    EXPECT_EQ(readBytes(source), kContent);
    EXPECT_TRUE(alerts->shown().isEmpty());
}

QString plantedFolder()
{
    // Lies under the test's own home, outside the private folder, and serves as the target of the
    // planted links.
    const QString planted = CorvaneTest::currentHome().root() + "/planted";
    QDir().mkpath(planted);
    return planted;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TemporaryCopyUnsafeFolders,
    testing::Values(
        UnsafeFolderCase{"copies_folder_a_link",
                         [] {
                             const QString planted = plantedFolder();
                             // The real private folder has to exist first, since the link is made
                             // inside it; only the entry below it is spoiled.
                             EXPECT_FALSE(PrivateFolder::ensure().isEmpty());
                             EXPECT_TRUE(QFile::link(planted, PrivateFolder::path() + "/Corvane"));
                             return planted;
                         }},
        UnsafeFolderCase{"private_folder_a_link",
                         [] {
                             const QString planted = plantedFolder();
                             // Makes the parent alone. The private folder's own path has to stay
                             // free, because QFile::link() does not replace an existing entry.
                             QDir().mkpath(QFileInfo(PrivateFolder::path()).path());
                             EXPECT_TRUE(QFile::link(planted, PrivateFolder::path()));
                             return planted;
                         }},
        UnsafeFolderCase{"copies_folder_another_users",
                         [] {
                             const QString folder = PrivateFolder::ensure() + "/Corvane";
                             // mkdir() cuts the mode by the process's umask, for example 0777 to
                             // 0755 under 022, so the chmod() after it sets the full mode. The
                             // result 0 also shows that the folder was not there before.
                             EXPECT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0777), 0);
                             ::chmod(QFile::encodeName(folder).constData(), 0777);
                             // Giving a folder to another user takes root's rights; the call fails
                             // for an ordinary user.
                             EXPECT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
                             // No link here: a write would land in the folder itself, so it is its
                             // own landing place.
                             return folder;
                         }}),
    [](const testing::TestParamInfo<UnsafeFolderCase>& info) { return std::string(info.param.name); });

// During an automation run the harness reads the failure from the result file,
// and no alert waits for a user who is not there.
TEST_F(TemporaryCopies, AMissingFileDuringAnAutomationRunIsAFailedResult)
{
    // Written before the call, as this entry is what turns the missing file from an alert into a
    // result.
    ConfigurationFixtures::writePlist(Automation::automationDataFolder() + Automation::InputPlistName,
                                      QVariantMap{{"isAutomation", "YES"}});
    const QString missing = CorvaneTest::homePath("Documents/Gone.pdf");
    QString tempfilePath;

    EXPECT_EQ(TemporaryCopy::forReaderAction(missing, missing, automation, tempfilePath), "fileAccessError");

    const PropertyList::ReadResult read =
        PropertyList::readFile(Automation::automationDataFolder() + Automation::ResultPlistName);
    // Stops the test when the result file could not be read, since the value is dereferenced next.
    ASSERT_TRUE(read.value);
    const QVariantMap results = read.value->toMap();
    EXPECT_EQ(results.value("Status"), "NO");
    // The same text that the alert carries outside an automation run.
    EXPECT_EQ(results.value("Message"), Constants::fileDeleted());
    EXPECT_EQ(results.value("FilePath"), missing);
    EXPECT_TRUE(alerts->shown().isEmpty());
}

// The copy beside the source: hidden, with the characters a file name may
// not hold replaced, and an older copy replaced.
TEST_F(TemporaryCopies, TheCopyBesideTheSourceReplacesAnOlderOne)
{
    const QString source = userFile("Q3: plan?.pdf");
    // The colon and the question mark each become an underscore, so "Q3: plan?.pdf" turns into
    // "Q3_ plan_.pdf" behind the prefix, whose leading dot hides the file.
    const QString expected = CorvaneTest::homePath("Documents/.corvCopy_Q3_ plan_.pdf");
    // Placed at the exact target path: a routine that refused to overwrite would leave these bytes
    // and fail the content check.
    writeBytes(expected, "an older copy");

    QString uploadfilePath = source;
    EXPECT_EQ(TemporaryCopy::createTemporaryCopy(uploadfilePath), "success");
    EXPECT_EQ(uploadfilePath, expected);
    EXPECT_EQ(readBytes(expected), kContent);

    // A name without a folder is answered with success and left unchanged, so success alone
    // doesn't prove that the path now names a copy.
    QString noFolder = "Plan.pdf";
    EXPECT_EQ(TemporaryCopy::createTemporaryCopy(noFolder), "success");
    EXPECT_EQ(noFolder, "Plan.pdf");

    QString missing = CorvaneTest::homePath("Documents/Gone.pdf");
    EXPECT_EQ(TemporaryCopy::createTemporaryCopy(missing), "noCopy");
    EXPECT_EQ(missing, CorvaneTest::homePath("Documents/Gone.pdf"));
}

struct WordsCase {
    QString text;
    QStringList words;
};

void PrintTo(const WordsCase& row, std::ostream* out)
{
    *out << '"' << row.text.toStdString() << '"';
}

class TemporaryCopyWords : public testing::TestWithParam<WordsCase> {};

TEST_P(TemporaryCopyWords, AreTheTextsWordsInOrder)
{
    EXPECT_EQ(TemporaryCopy::byWords(GetParam().text), GetParam().words);
}

// Text made of separators alone gives no words. The curly apostrophe stays inside its word, while
// the curly quotes and the full stop around Documents fall away, and a slash separates words just
// as a space does.
INSTANTIATE_TEST_SUITE_P(
    Cases, TemporaryCopyWords,
    testing::Values(
        WordsCase{"", {}}, WordsCase{" .,; ", {}},
        WordsCase{"You don\u2019t have permission to access \u201cDocuments\u201d.",
                  {"You", "don\u2019t", "have", "permission", "to", "access", "Documents"}},
        WordsCase{"Desktop/My Files", {"Desktop", "My", "Files"}}));

}  // namespace
