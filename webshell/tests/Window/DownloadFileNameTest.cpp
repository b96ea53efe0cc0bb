/*
 * Runs tables of Content-Disposition headers through DownloadFileName, in two steps. The first
 * table checks what name is read out of a header, the second what name is finally offered once the
 * MIME type and the file system's limits have had their say. A failing row prints its header and
 * the loop goes on, so one run shows each row that fails.
 */
#include "DownloadFileName.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char* disposition;
    // No value means the header gives no usable name; an empty quoted name counts as none too.
    std::optional<QString> name;
};

TEST(DownloadFileName, ReadsTheExtendedNameBeforeThePlainOneQuotedOrNot)
{
    const NameCase cases[] = {
        {"attachment; filename*=utf-8''R%C3%A9sum%C3%A9.pdf", QString::fromUtf8("Résumé.pdf")},
        {"attachment; filename=\"plain.pdf\"; filename*=UTF-8''R%C3%A9sum%C3%A9.pdf",
         QString::fromUtf8("Résumé.pdf")},
        {"attachment; filename*=iso-8859-1'en'%E9t%E9.pdf", QString::fromUtf8("été.pdf")},
        {"attachment; size=10; filename=\"a \\\"b\\\"; c.pdf\"", QString::fromUtf8("a \"b\"; c.pdf")},
        {"attachment;filename=report.xls", QString("report.xls")},
        // A name that does not decode as its character set says falls back to the plain one.
        {"attachment; filename*=utf-8''%FF.pdf; filename=other.pdf", QString("other.pdf")},
        {"attachment; filename*=koi8-r''x.pdf", std::nullopt},
        {"inline", std::nullopt},
        {"attachment; filename=\"\"", std::nullopt},
        {"", std::nullopt},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(DownloadFileName::getFileNameFromResponse(c.disposition), c.name) << c.disposition;
}

struct OfferCase {
    const char* mimeType;
    QString disposition;
    QString offered;
};

TEST(DownloadFileName, OffersTheReplysOwnNameMadeSafeElseTheTypesDefault)
{
    // Longer than a folder entry may be: cut to 255 bytes, the extension kept, never inside a character.
    const QString longStem(300, 'r');
    // U+00E9 takes two bytes in UTF-8, so beside the 4 bytes of .pdf there is room for 251 bytes:
    // 251 letters r, but only 125 whole characters of this stem (250 bytes).
    const QString wideStem = QString(200, QChar(0xE9));
    // A name of dots alone has them replaced, ".." giving "__", while "%2E%2E%2Fup.pdf" is decoded
    // first and then loses just its slash.
    const OfferCase cases[] = {
        {"application/vnd.ms-excel", "", "default.xls"},
        {"application/pdf", "", "default.pdf"},
        {"application/octet-stream", "", "default.pdf"},
        {"application/pdf", "attachment; filename=\"  a:b/c.pdf \"", "a_b_c.pdf"},
        {"application/pdf", "attachment; filename=\"..\"", "__"},
        {"application/pdf", "attachment; filename=%2E%2E%2Fup.pdf", ".._up.pdf"},
        {"application/pdf", "attachment; filename=\"" + longStem + ".pdf\"", longStem.left(251) + ".pdf"},
        {"application/pdf", "attachment; filename*=utf-8''" + QString::fromLatin1(QUrl::toPercentEncoding(wideStem)) +
                                ".pdf", wideStem.left(125) + ".pdf"},
    };
    for (const OfferCase& c : cases)
        EXPECT_EQ(DownloadFileName::forReply(c.mimeType, c.disposition), c.offered) << c.disposition.toStdString();
    EXPECT_TRUE(DownloadFileName::isMimeTypeConfigured("application/vnd.ms-excel"));
    EXPECT_FALSE(DownloadFileName::isMimeTypeConfigured("text/html"));
    EXPECT_FALSE(DownloadFileName::isMimeTypeConfigured("APPLICATION/PDF"));
}

}  // namespace
