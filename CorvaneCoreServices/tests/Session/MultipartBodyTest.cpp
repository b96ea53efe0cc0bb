/*
 * Compares the body that ApiHelper builds with a second layout written out by hand, as whole byte
 * strings. expectedBody and createBody get the same fixed Boundary, so a mismatch can only come
 * from the layout or the escaping. generateBoundary is tested apart, for its shape and for giving
 * a new value on a second call.
 */
#include "Session/ApiHelper.h"

#include <gtest/gtest.h>

namespace {

const QString Boundary = QStringLiteral("----------0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");

QByteArray expectedBody(const QByteArray& profile, const QByteArray& name, const QByteArray& file)
{
    // The odd spacing, as in "name =" and before the line ends, is part of the comparison; tidying
    // it here makes the tests fail.
    return "\r\n--" + Boundary.toUtf8() + "\r\n"
           "Content-Disposition: form-data;name=\"profile\";Content-Type=\"application/json\" \r\n"
           "charset=utf-8 \r\n"
           "Content-Transfer-Encoding: 8bit \r\n"
           "\r\n" +
           profile + "\r\n--" + Boundary.toUtf8() + "\r\n" +
           "Content-Disposition: form-data;name =\"myFile\";filename=\"" + name + "\" \r\n"
           "Content-Type: application/octet-stream;charset=ISO-8859-1 \r\n"
           "\r\n" +
           file + "\r\n--" + Boundary.toUtf8() + "--\r\n";
}

TEST(MultipartBody, LaysOutProfileAndFileByteForByte)
{
    ApiHelper helper;
    const QByteArray profile = R"({"name":"Bericht"})";
    // The length is passed because the content starts with a zero byte, where a C string would
    // end.
    const QByteArray file("\x00\xff\r\n--x\x01", 8);
    const QByteArray body = helper.createBody({{"ignored", "value"}}, Boundary, profile, file,
                                              QString::fromUtf8("Bericht März.docx"));
    EXPECT_EQ(body, expectedBody(profile, "Bericht M\xc3\xa4rz.docx", file));
    // 412 is the framing: boundary lines of 52, 52 and 54 bytes and headers of 132 and 122. The
    // name counts in UTF-8 bytes, 18 for its 17 characters.
    EXPECT_EQ(body.size(), profile.size() + QByteArray("Bericht M\xc3\xa4rz.docx").size() + file.size() + 412);
    EXPECT_EQ(body, helper.createBody({}, Boundary, profile, file, QString::fromUtf8("Bericht März.docx")));
}

TEST(MultipartBody, EmptyFileGivesACompleteBodyAndAMissingPartNone)
{
    ApiHelper helper;
    EXPECT_EQ(helper.createBody({}, Boundary, QByteArray("{}"), QByteArray(), "a.txt"),
              expectedBody("{}", "a.txt", ""));
    EXPECT_TRUE(helper.createBody({}, Boundary, QByteArray("{}"), std::nullopt, "a.txt").isEmpty());
    EXPECT_TRUE(helper.createBody({}, Boundary, std::nullopt, QByteArray("x"), "a.txt").isEmpty());
}

// A quote or line break would end the announced name or the header early and
// let the name add headers of its own.
TEST(MultipartBody, QuotesAndLineBreaksInTheNameCannotLeaveTheParameter)
{
    ApiHelper helper;
    const QByteArray body = helper.createBody({}, Boundary, QByteArray("{}"), QByteArray("x"),
                                              "a\"b\r\nX-Evil: 1\n.txt");
    // Only the quote, CR and LF are escaped, each by itself; the colon and the spaces stay.
    EXPECT_EQ(body, expectedBody("{}", "a%22b%0D%0AX-Evil: 1%0A.txt", "x"));
}

TEST(MultipartBody, BoundariesAreFreshAndShaped)
{
    ApiHelper helper;
    const QString first = helper.generateBoundary();
    EXPECT_NE(first, helper.generateBoundary());
    // Ten dashes and 36 more characters, as in Boundary.
    EXPECT_EQ(first.size(), 46);
    EXPECT_TRUE(first.startsWith("----------"));
    EXPECT_NE(first.at(10), '-');
    EXPECT_EQ(first, first.toUpper());
}

}  // namespace
