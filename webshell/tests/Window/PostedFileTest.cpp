/*
 * Follows a posted file from message to disk: the JSON text is decoded into a name and an address,
 * the address yields the bytes, the name is reduced to one that can be saved, and DownloadsSave
 * writes the bytes into the downloads folder. The steps are tested apart from each other. The last
 * two tests write real files and count on a downloads folder that does not hold these names yet.
 */
#include "PostedFile.h"

#include "Platform/Folders.h"
#include "Support/TestFiles.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

struct AddressCase {
    const char* name;
    QString address;
    std::optional<QByteArray> contents;
};

// GoogleTest finds this through the type's namespace and prints the row's name instead of its raw
// bytes.
void PrintTo(const AddressCase& row, std::ostream* out)
{
    *out << row.name;
}

class PostedFileContents : public testing::TestWithParam<AddressCase> {};

TEST_P(PostedFileContents, ComeOnlyFromADataAddressThatDecodes)
{
    EXPECT_EQ(PostedFile::contents(GetParam().address), GetParam().contents);
}

// Only the first comma ends the header: in the Text row "a%20b,c" gives "a b,c". The Empty row is
// a file of no bytes, which differs from the addresses that give no file at all.
INSTANTIATE_TEST_SUITE_P(
    Addresses, PostedFileContents,
    testing::Values(AddressCase{"Base64", "data:application/pdf;base64,JVBERi0xLjcK/w==", QByteArray("%PDF-1.7\n\xff")},
                    AddressCase{"Base64WithLineBreaksAndEscapes", "data:;BASE64,JVBE%0ARi0x\r\nLjcK%2Fw%3D%3D",
                                QByteArray("%PDF-1.7\n\xff")},
                    AddressCase{"Text", "DATA:text/plain;charset=utf-8,a%20b,c", QByteArray("a b,c")},
                    AddressCase{"Empty", "data:,", QByteArray()},
                    AddressCase{"BrokenBase64", "data:;base64,JVB*ERi", std::nullopt},
                    AddressCase{"NoComma", "data:text/plain", std::nullopt},
                    AddressCase{"LocalFile", "file:///etc/passwd", std::nullopt},
                    AddressCase{"Server", "https://127.0.0.1:4443/vell/web", std::nullopt},
                    AddressCase{"Blob", "blob:https://127.0.0.1:4443/9f1c", std::nullopt},
                    AddressCase{"RelativePath", "/etc/passwd", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PostedFile, IsAJsonTextWithBothNamesAsTexts)
{
    const auto file = PostedFile::decode(QString(R"({"fileName": "a.txt", "path": "data:,x", "other": 1})"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->fileName, "a.txt");
    EXPECT_EQ(file->path, "data:,x");
    // Refused in turn: no path, a path that is a number, text that is not JSON, a map already
    // decoded, and no value.
    for (const QVariant& body : {QVariant(QString(R"({"fileName": "a.txt"})")),
                                 QVariant(QString(R"({"fileName": "a.txt", "path": 7})")), QVariant(QString("not json")),
                                 QVariant(QVariantMap{{"fileName", "a.txt"}, {"path", "data:,x"}}), QVariant()}) {
        SCOPED_TRACE(body.toString().toStdString());
        EXPECT_FALSE(PostedFile::decode(body));
    }
}

TEST(PostedFile, IsSavedUnderTheLastPartOfItsNameMadeSafe)
{
    const struct {
        const char* posted;
        const char* saved;
    } names[] = {{"reports/2024/Q3.pdf", "Q3.pdf"}, {"folder/", "folder"}, {"..", "__"},
                 {"a\nb.txt", "a_b.txt"}, {"/", ""}, {"", ""}};
    for (const auto& name : names) {
        SCOPED_TRACE(name.posted);
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        EXPECT_EQ((PostedFile{name.posted, {}}.savedName()), name.saved);
    }
}

TEST(DownloadsSave, GivesEachFileAFreeNameBeforeItsExtension)
{
    const QString folder = Folders::downloads();
    // The long name has 254 bytes and fits, but with " (1)" it would have 258; three letters go,
    // and 247 + 4 + 4 makes 255. The dot that begins .profile starts no extension, so there the
    // number goes last.
    const struct {
        QString name;
        QString first;
        QString second;
    } files[] = {{"report.pdf", "report.pdf", "report (1).pdf"},
                 {"archive.tar.gz", "archive.tar.gz", "archive.tar (1).gz"},
                 {".profile", ".profile", ".profile (1)"},
                 {"", "_", "_ (1)"},
                 {QString(250, 'x') + ".txt", QString(250, 'x') + ".txt", QString(247, 'x') + " (1).txt"}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.name.toStdString());
        const DownloadsSave first = DownloadsSave::save(file.name, "one");
        const DownloadsSave second = DownloadsSave::save(file.name, "two");
        EXPECT_EQ(first.error, "");
        EXPECT_EQ(first.path, folder + "/" + file.first);
        EXPECT_FALSE(first.renamed);
        EXPECT_EQ(second.path, folder + "/" + file.second);
        EXPECT_TRUE(second.renamed);
        EXPECT_EQ(CorvaneTest::readBytes(first.path), "one");
        EXPECT_EQ(CorvaneTest::readBytes(second.path), "two");
    }
    // Nothing but the files: no temporary file is left beside them.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 10);
}

TEST(DownloadsSave, NeverWritesThroughALinkOfThatName)
{
    const QString target = CorvaneTest::currentHome().root() + "/elsewhere";
    CorvaneTest::writeBytes(target, "kept");
    QDir().mkpath(Folders::downloads());
    // The link takes the name, so the save must move on to the next free one instead of opening
    // what the link points to.
    ASSERT_TRUE(QFile::link(target, Folders::downloads() + "/report.pdf"));

    const DownloadsSave saved = DownloadsSave::save("report.pdf", "posted");

    EXPECT_EQ(saved.path, Folders::downloads() + "/report (1).pdf");
    EXPECT_EQ(CorvaneTest::readBytes(target), "kept");
}

}  // namespace
