#include "Session/ApiHelper.h"

#include "Doubles/MockURLSession.h"
#include "Support/TestFiles.h"
#include "Support/TestHome.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

using CorvaneTest::writeHomeFile;

namespace {

const QString Boundary = QStringLiteral("----------0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");

std::optional<QByteArray> readAll(const StreamedBody& body, qint64 blockSize)
{
    return MockURLSession::readStreamed(body, blockSize);
}

TEST(MultipartStreamedBody, GivesTheBytesOfTheWholeBodyInAnyBlockSize)
{
    ApiHelper helper;
    QByteArray content(300000, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 + i / 251);
    const QString path = writeHomeFile("Report.docx", content);
    const QByteArray profile = R"({"name":"Report"})";
    const QByteArray expected = helper.createBody({}, Boundary, profile, content, "Report.docx");

    const auto file = OpenedFile::open(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), content.size());
    const auto body = helper.createStreamedBody(Boundary, profile, file, "Report.docx");
    EXPECT_EQ(body->size(), expected.size());
    for (const qint64 capacity : {1, 7, 4096, 1 << 20}) {
        SCOPED_TRACE(capacity);
        EXPECT_EQ(readAll(*body, capacity), expected);
    }
}

TEST(MultipartStreamedBody, AnEmptyFileGivesTheFramingAlone)
{
    ApiHelper helper;
    const auto file = OpenedFile::open(writeHomeFile("empty.txt", {}));
    ASSERT_TRUE(file);
    const auto body = helper.createStreamedBody(Boundary, "{}", file, "empty.txt");
    EXPECT_EQ(readAll(*body, 64), helper.createBody({}, Boundary, QByteArray("{}"), QByteArray(), "empty.txt"));
}

// The size was announced when the file was opened: a file that changes
// afterwards can no longer give the body that was announced, and one written
// anew at the same size would arrive part old, part new.
TEST(MultipartStreamedBody, AFileThatChangesAfterOpeningFailsTheRead)
{
    ApiHelper helper;
    const struct {
        const char* name;
        QByteArray after;
    } cases[] = {{"shrunk", QByteArray(1000, 'a')},
                 {"grown", QByteArray(3000, 'a')},
                 {"emptied", {}},
                 {"rewritten at the same size", QByteArray(2000, 'b')}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const QString path = writeHomeFile(QString::fromLatin1(row.name), QByteArray(2000, 'a'));
        // An older date than any write can give, whatever the clock's tick.
        const timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        const auto file = OpenedFile::open(path);
        ASSERT_TRUE(file);
        writeHomeFile(QString::fromLatin1(row.name), row.after);
        const auto body = helper.createStreamedBody(Boundary, "{}", file, "x");
        EXPECT_EQ(readAll(*body, 512), std::nullopt);
    }
}

// An editor that saves by renaming a new file over the old one leaves the
// opened file as it was: the body still gives it whole.
TEST(MultipartStreamedBody, AFileReplacedByARenameIsSentWholeAsItWasOpened)
{
    ApiHelper helper;
    const QByteArray opened(2000, 'a');
    const QString path = writeHomeFile("Report.docx", opened);
    const auto file = OpenedFile::open(path);
    ASSERT_TRUE(file);
    const QString saved = writeHomeFile(".~Report.docx", QByteArray(3000, 'b'));
    ASSERT_EQ(std::rename(QFile::encodeName(saved).constData(), QFile::encodeName(path).constData()), 0);

    const auto body = helper.createStreamedBody(Boundary, "{}", file, "Report.docx");
    EXPECT_EQ(readAll(*body, 512), helper.createBody({}, Boundary, QByteArray("{}"), opened, "Report.docx"));
}

TEST(MultipartStreamedBody, AFolderOrAMissingFileCannotBeOpened)
{
    EXPECT_FALSE(OpenedFile::open(CorvaneTest::currentHome().home()));
    EXPECT_FALSE(OpenedFile::open(CorvaneTest::currentHome().home() + "/missing.docx"));
}

}  // namespace
