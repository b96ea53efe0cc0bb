/*
 * Checks how a local file name is put together from a base, a document id and an extension, and
 * how a base is cut back out of a file name. The functions are called directly, without a server
 * or shared state.
 */
#include "Rest/StoredDocumentName.h"

#include "Platform/SafeFileName.h"

#include <gtest/gtest.h>

namespace {

TEST(StoredDocumentName, CarriesNumberAndVersion)
{
    // LIB!1234.2 yields number 1234 and version 2. An id that cannot be split leaves both places
    // empty, hence "(.v)", and an empty extension still leaves the final dot.
    const struct {
        const char* base;
        const char* documentID;
        const char* extension;
        const char* name;
    } cases[] = {
        {"Report", "LIB!1234.2", "docx", "Report (1234.v2).docx"},
        {"O'Brien", "LIB!1234.2", "docx", "O'Brien (1234.v2).docx"},
        {"Report", "LIB!1234.2", "", "Report (1234.v2)."},
        {"Budget", "not-an-id", "xlsx", "Budget (.v).xlsx"},
        {"..", "LIB!1.1", "a/b", ".. (1.v1).a_b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoredDocumentName::localFileName(c.base, c.documentID, c.extension), QString::fromUtf8(c.name))
            << c.base;
}

TEST(StoredDocumentName, ALongBaseIsCutSoNameAndSideFileFit)
{
    for (const QString& extension : {QStringLiteral("docx"), QStringLiteral("md"), QString()}) {
        const QString name = StoredDocumentName::localFileName(QString(300, QChar(0x00FC)), "LIB!1234.2", extension);
        // The side file adds five bytes to the stem, a leading dot and ".prf". With "md" the name
        // adds three, so the side file sets the limit.
        const QString sideFile = '.' + name.left(name.lastIndexOf('.')) + ".prf";
        EXPECT_TRUE(name.endsWith(" (1234.v2)." + extension)) << name.toStdString();
        EXPECT_LE(name.toUtf8().size(), SafeFileName::kMaximumBytes);
        EXPECT_LE(sideFile.toUtf8().size(), SafeFileName::kMaximumBytes) << extension.toStdString();
    }
}

TEST(StoredDocumentName, BaseIsTheLastComponentWithoutItsExtension)
{
    EXPECT_EQ(StoredDocumentName::baseOf("Report.final.docx"), "Report.final");
    EXPECT_EQ(StoredDocumentName::baseOf("dir/Report.docx"), "Report");
    EXPECT_EQ(StoredDocumentName::baseOf(".profile"), ".profile");
    EXPECT_EQ(StoredDocumentName::baseOf("README"), "README");
}

}  // namespace
