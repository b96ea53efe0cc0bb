/*
 * Checks the files and settings that Global keeps beside documents, namely metadata, the list of
 * open files and link files, along with the read-only question and simple file facts. The tests
 * write real files under the test home and compare what Global reads back, including for damaged
 * and missing ones. For the open-files data the test program starts itself again in a child mode
 * that prints what it finds, so the check covers what was really stored and not just what one
 * process remembers.
 */
#include "Session/Global.h"

#include "Platform/UserDefaults.h"
#include "Support/ChildMode.h"
#include "Support/RecordingAlertPresenter.h"
#include "Support/TestFiles.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"
#include "Support/Unprivileged.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

using CorvaneTest::homePath;
using CorvaneTest::readBytes;
using CorvaneTest::writeBytes;

using namespace std::chrono_literals;

// Prints what a second process sees of the open-files list and file.
CORVANE_TEST_CHILD_MODE(printOpenFiles)
{
    const std::optional<QVariantMap> entry = UserDefaults("com.corvane.checkoutfiles").dictionary("LIB!1234.2");
    const std::optional<QStringList> list = Global::retrieveOpenFilesListFromJsonFile();
    // A dash stands for an absent value and "|" separates path, size and list. The temporaries
    // behind qPrintable live until the end of the whole printf call, so their pointers stay valid.
    std::printf("%s|%s|%s\n", entry ? qPrintable(entry->value("filePath").toString()) : "-",
                entry ? qPrintable(QString::number(entry->value("filesize").toDouble())) : "-",
                list ? qPrintable(list->join(';')) : "-");
    return 0;
}

namespace {

QString secondProcessSees()
{
    // Runs this same executable; the environment selects the printing mode instead of the tests.
    CorvaneTest::TestProcess child(QCoreApplication::applicationFilePath(), {},
                                   CorvaneTest::childEnvironment("printOpenFiles"));
    EXPECT_TRUE(child.waitForExit(10s));
    return QString::fromUtf8(child.standardOutput()).trimmed();
}

}  // namespace

TEST(SideFiles, MetadataRoundTripsAsCompactJson)
{
    const QString path = homePath("meta.json");
    Global::writeMetaData(path, {{"a", 1}});
    EXPECT_EQ(readBytes(path), "{\"a\":1}");
    EXPECT_EQ(Global::readMetaData(path), (QVariantMap{{"a", 1}}));

    Global::writeMetaData(path, {{"when", QDateTime::currentDateTime()}});
    EXPECT_EQ(readBytes(path), "{\"a\":1}");  // a value without a JSON form writes nothing

    // Valid JSON that is not an object, text that is no JSON, and bytes that are not UTF-8 all
    // read as an empty map, just like a missing file.
    for (const QByteArray& content : {QByteArray("[1,2]"), QByteArray("no json"), QByteArray("\xff\xfe")}) {
        writeBytes(path, content);
        EXPECT_TRUE(Global::readMetaData(path).isEmpty()) << content.constData();
    }
    EXPECT_TRUE(Global::readMetaData(homePath("missing.json")).isEmpty());
}

TEST(SideFiles, TheOpenFilesListIsSeenFromASecondProcess)
{
    // The list file lies below the download directory, which must exist before the list is saved.
    ASSERT_TRUE(QDir().mkpath(Global::getDownloadDirectory()));
    Global::appendFileIntoList1("LIB!1234.2", "/x/first.docx", "LIB", "ann", 10);
    // The same key again replaces the first entry, so the child prints this path and the size
    // 2048.5 with its fraction.
    Global::appendFileIntoList1("LIB!1234.2", "/x/Rep'ort $x.docx", "LIB", "ann", 2048.5);
    Global::saveOpenFilesListToJsonFile({"/x/a.docx", "/x/b c.docx"});
    EXPECT_EQ(secondProcessSees(), "/x/Rep'ort $x.docx|2048.5|/x/a.docx;/x/b c.docx");
    EXPECT_TRUE(Global::openFilesListPath().startsWith(Global::getDownloadDirectory()));

    UserDefaults("com.corvane.checkoutfiles").setValue("plain", "not a dictionary");
    // Neither a value that is not a dictionary nor an absent key is an error, and the plain text
    // is left in place.
    Global::removeFileFromList1("plain");
    Global::removeFileFromList1("absent");
    EXPECT_TRUE(UserDefaults("com.corvane.checkoutfiles").string("plain"));
    // Removes the settings entry alone. The list in the JSON file is stored separately, so the
    // child still prints both of its paths.
    Global::removeFileFromList1("LIB!1234.2");
    EXPECT_EQ(secondProcessSees(), "-|-|/x/a.docx;/x/b c.docx");
}

TEST(SideFiles, LinkFilesAreReadWholeOrNotAtAll)
{
    const QString path = homePath("link.dlk");
    writeBytes(path, "[Link]\nURL=https://dms/x\n\u00e4\n");
    QString contents = "before";
    Global::ReadDLKFile(path, contents);
    EXPECT_EQ(contents, QString::fromUtf8("[Link]\nURL=https://dms/x\n\u00e4\n"));

    writeBytes(path, "bad \xff\xfe bytes");
    // The caller's text is replaced only after a complete read and decoding, so with invalid UTF-8
    // or a missing file it stays "before".
    contents = "before";
    Global::ReadDLKFile(path, contents);
    EXPECT_EQ(contents, "before");
    Global::ReadDLKFile(homePath("missing.dlk"), contents);
    EXPECT_EQ(contents, "before");
}

TEST(SideFiles, TheReadOnlyQuestionNamesTheDocumentAndTheHolder)
{
    // While this variable is set the question is not shown, so it has to go before the presenter
    // can record anything.
    qunsetenv("UnitTest");
    auto presenter = CorvaneTest::RecordingAlertPresenter::install();
    presenter->answerWith({AlertPresenter::FirstButtonResponse, std::nullopt});
    EXPECT_EQ(Global::isReadOnly("LIB!1234.2", "Report.docx", "ann", "her laptop"), (Global::ReadOnlyAnswer{true, true}));
    presenter->answerWith({AlertPresenter::SecondButtonResponse, std::nullopt});
    EXPECT_EQ(Global::isReadOnly("ABC", "Report.docx", "ann", "her laptop"), (Global::ReadOnlyAnswer{false, false}));
    // Restores the unit-test mode and removes the presenter for the last check of this test, which
    // expects an answer without any alert.
    qputenv("UnitTest", "1");
    AlertPresenter::install(nullptr);

    const QList<AlertDescription> shown = presenter->shown();
    ASSERT_EQ(shown.size(), 2);
    // The text after "!" is split into number and version: "LIB!1234.2" appears as "1234.v2". An
    // identifier without that form, such as "ABC", is shown unchanged.
    EXPECT_EQ(shown[0].informativeText,
              QString::fromUtf8("Document \u201CReport.docx (1234.v2)\u201D has been checked out by ann (her laptop). "
                                "Would you like to open it as read-only?"));
    EXPECT_EQ(shown[0].buttons, (QStringList{"Yes", "No"}));
    EXPECT_EQ(shown[0].style, AlertStyle::Informational);
    EXPECT_TRUE(shown[1].informativeText.contains(QString::fromUtf8("(ABC)\u201D")));
    // A unit-test run shows nothing and answers Yes.
    EXPECT_EQ(Global::isReadOnly("LIB!1.1", "a", "b", "c"), (Global::ReadOnlyAnswer{true, true}));
}

TEST(SideFiles, AFileWithoutWritePermissionIsReadOnlyForAnOrdinaryUser)
{
    const QString locked = homePath("locked.docx");
    const QString open = homePath("open.docx");
    writeBytes(locked, "x");
    writeBytes(open, "x");
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    // The superuser can write in spite of the permission bits, so the check runs as an ordinary
    // user. A missing file does not count as read-only.
    EXPECT_TRUE(CorvaneTest::runAsUnprivilegedUser([&] {
        return Global::isfileReadOnly(locked) && !Global::isfileReadOnly(open) &&
               !Global::isfileReadOnly(homePath("missing.docx"));
    }));
}

TEST(SideFiles, FileFactsAndDates)
{
    const QString path = homePath("b.tar.gz");
    writeBytes(path, "x");
    EXPECT_TRUE(Global::isFileExists(path));
    EXPECT_TRUE(Global::isFileExists(CorvaneTest::currentHome().home()));
    EXPECT_FALSE(Global::isFileExists(homePath("missing")));
    // The text after the last dot counts, so "b.tar.gz" gives "gz".
    EXPECT_EQ(Global::getExtension("/a/b.tar.gz"), "gz");
    EXPECT_EQ(Global::getExtension("/a/b"), "");
    EXPECT_EQ(Global::ignoreFiles(), ".pdf");

    const QDateTime stamp(QDate(2024, 3, 5), QTime(14, 7, 9));
    QFile file(path);
    // Setting a file time requires an open file.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(Global::getFileModifiedDate(path), stamp);
    EXPECT_EQ(Global::getFileModifiedDate(homePath("missing")), std::nullopt);
    EXPECT_EQ(Global::getCreationDate(homePath("missing")), std::nullopt);
    // Some file systems record no creation time, so the value is checked only if there is one,
    // with a tolerance of 60 seconds.
    if (const auto created = Global::getCreationDate(path)) {
        EXPECT_LE(qAbs(created->secsTo(QDateTime::currentDateTime())), 60);
    }
}
