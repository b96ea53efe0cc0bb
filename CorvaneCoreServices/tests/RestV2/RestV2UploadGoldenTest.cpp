// The bytes of a new-version and an e-mail upload as the server received them, against golden files.
#include "RestV2UploadSupport.h"

#include <QRegularExpression>

#include <ctime>

using namespace RestV2UploadSupport;

namespace {

// Files in the golden folder write the boundary as this placeholder.
const QByteArray kBoundaryPlaceholder = "{boundary}";

// Compares whole request bodies byte for byte, so whatever varies between runs has to be pinned or
// masked: the time zone and the file's time are fixed, and the boundary is replaced.
class RestV2UploadGolden : public RestV2UploadServerTest {
protected:
    void SetUp() override
    {
        // A file time written in the local zone would differ between machines. With this zone,
        // 13:07:09 UTC in January reads 14:07:09+01:00.
        qputenv("TZ", "Europe/Berlin");
        tzset();
        RestV2UploadServerTest::SetUp();
    }

    // A file with fixed bytes, last modified on 15 January 2026 at 13:07:09 UTC.
    static QString fixedFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = writeFile(homePath(name), bytes);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        // The time is set after the bytes are written, since a later write would move it again.
        EXPECT_TRUE(file.setFileTime(QDateTime(QDate(2026, 1, 15), QTime(13, 7, 9), Qt::UTC),
                                     QFileDevice::FileModificationTime));
        return path;
    }

    // The one upload's body with its boundary replaced by the placeholder.
    QByteArray receivedBody(const QByteArray& method, const QString& suffix) const
    {
        const QList<QJsonObject> uploads = requestsTo(method, suffix);
        EXPECT_EQ(uploads.size(), 1);
        // EXPECT_EQ does not leave the function, so an empty list is caught here before first() is
        // called on it.
        if (uploads.isEmpty())
            return {};
        const QString contentType = header(uploads.first(), "Content-Type").value_or(QString());
        // Takes the rest of the header after "boundary=", so quotes or a further parameter would
        // fail the pattern below.
        const QByteArray boundary = contentType.section("boundary=", 1).toUtf8();
        // Ten hyphens, then an upper-case UUID in groups of 8, 4, 4, 4 and 12 digits.
        EXPECT_TRUE(QRegularExpression("^-{10}[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")
                        .match(QString::fromLatin1(boundary))
                        .hasMatch())
            << boundary.constData();
        // Replaces each occurrence, the closing delimiter's included.
        return bodyOf(uploads.first()).replace(boundary, kBoundaryPlaceholder);
    }

    static QByteArray golden(const char* name)
    {
        // Opened without the Text flag, so the CRLF line ends of the body are compared as they
        // are.
        QFile file(QStringLiteral(CORVANE_RESTV2_GOLDEN_DIR "/") + QLatin1String(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return file.readAll();
    }
};

TEST_F(RestV2UploadGolden, ANewVersionSendsTheGoldenBody)
{
    // The explicit length keeps the NUL inside from ending the content early. The line break and
    // two hyphens resemble the start of a delimiter, so the file part must be ended by the full
    // boundary.
    const QByteArray content("PK\x03\x04 binary \x00\xff\r\n--end", 22);
    const QString path = fixedFile("Report (1234.v2).docx", content);
    const auto client = this->client();

    const NewVersionResult result =
        call([&] { return client->uploadDocumentAsNewVersion("LIB!1234.2", path, {}, false, {}, {}, true); });

    ASSERT_EQ(result.state, ApiReturnState::Success);
    EXPECT_EQ(receivedBody("POST", "/versions"), golden("NewVersionUpload.txt"));
    // Uploading onto version 2 makes version 3; reading it back shows that the server stored the
    // same bytes.
    EXPECT_EQ(contentOf(version("LIB!1234", 3)), content);
}

TEST_F(RestV2UploadGolden, AnEmailSendsTheGoldenBody)
{
    const QByteArray content = "From: Richard Roe <rroe@example.invalid>\r\nSubject: Budget\r\n\r\nSee the plan.\r\n";
    const QString path = fixedFile("Budget.eml", content);
    const EmailMetaData mail{"Budget", "Richard Roe", "Jane Doe", "", "", "<budget-2@example.invalid>", false,
                             "2026-01-15T13:00:00Z", "2026-01-15T12:59:00Z", {}};
    const auto client = this->client();

    const CheckInResult result = call([&] { return client->uploadEML("LIB!78", path, {}, {}, mail); });

    ASSERT_EQ(result.state, ApiReturnState::Success);
    EXPECT_EQ(receivedBody("POST", "/folders/LIB!78/documents"), golden("EmailUpload.txt"));
    // Cuts the number out of the returned id: "LIB!90.1" gives "90.1" after the "!", then "90"
    // before the dot.
    const QString number = result.checkInDocID.section('!', 1).section('.', 0, 0);
    EXPECT_EQ(contentOf(version("LIB!" + number, 1)), content);
}

}  // namespace
