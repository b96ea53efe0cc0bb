#include "Session/ApiHelper.h"

#include "Doubles/MockURLSession.h"
#include "Support/TestFiles.h"
#include "Support/TestHome.h"

#include <gtest/gtest.h>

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
// afterwards can no longer give the body that was announced.
TEST(MultipartStreamedBody, AFileThatShrinksOrGrowsAfterOpeningFailsTheRead)
{
    ApiHelper helper;
    const struct {
        const char* name;
        QByteArray after;
    } cases[] = {{"shrunk", QByteArray(1000, 'a')}, {"grown", QByteArray(3000, 'a')}, {"emptied", {}}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const QString path = writeHomeFile(QString::fromLatin1(row.name), QByteArray(2000, 'a'));
        const auto file = OpenedFile::open(path);
        ASSERT_TRUE(file);
        writeHomeFile(QString::fromLatin1(row.name), row.after);
        const auto body = helper.createStreamedBody(Boundary, "{}", file, "x");
        EXPECT_EQ(readAll(*body, 512), std::nullopt);
    }
}

TEST(MultipartStreamedBody, AFolderOrAMissingFileCannotBeOpened)
{
    EXPECT_FALSE(OpenedFile::open(CorvaneTest::currentHome().home()));
    EXPECT_FALSE(OpenedFile::open(CorvaneTest::currentHome().home() + "/missing.docx"));
}

}  // namespace
