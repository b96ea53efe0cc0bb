/*
 * Builds the multipart form body that carries a JSON profile and one file. The head holds
 * everything up to the file's first byte and the tail everything after its last, so the same
 * framing serves a body held in memory and one that streams the file. Both must be built with the
 * same boundary, which generateBoundary makes afresh at each call.
 */
#include "Session/ApiHelper.h"

#include <QUuid>

namespace {

const QByteArray CRLF = QByteArrayLiteral("\r\n");

// A quote or line break in the announced name would end the header or the
// parameter early; they are written the way browsers write them in form data.
QByteArray announcedName(const QString& filename)
{
    // A name such as a"b.docx is announced as a%22b.docx; other characters go out as plain UTF-8.
    QByteArray name = filename.toUtf8();
    name.replace('"', "%22");
    name.replace('\r', "%0D");
    name.replace('\n', "%0A");
    return name;
}

QByteArray delimiter(const QByteArray& boundary)
{
    // The leading line break belongs to the delimiter and not to the content before it, so a
    // part's data needs no line end of its own.
    return CRLF + "--" + boundary + CRLF;
}

// Every header line of the body ends in one blank before its line end.
QByteArray headerLine(const QByteArray& text)
{
    return text + " " + CRLF;
}

}  // namespace

QString ApiHelper::generateBoundary() const
{
    // Ten hyphens and the 36 characters of the UUID make 46, within the 70 that multipart allows
    // for a boundary.
    return QStringLiteral("----------") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QByteArray ApiHelper::createBody(const QVariantMap& /*parameters*/, const QString& boundaryDelimiter,
                                 const std::optional<QByteArray>& profileData,
                                 const std::optional<QByteArray>& data, const QString& filename) const
{
    // Only an absent value gives the empty body; a present but empty file still yields a complete
    // one.
    if (!profileData || !data)
        return {};
    return createBodyHead(boundaryDelimiter, *profileData, filename) + *data + createBodyTail(boundaryDelimiter);
}

QByteArray ApiHelper::createBodyHead(const QString& boundaryDelimiter, const QByteArray& profileData,
                                     const QString& filename) const
{
    const QByteArray boundary = boundaryDelimiter.toUtf8();
    QByteArray head;
    head += delimiter(boundary);
    head += headerLine(R"(Content-Disposition: form-data;name="profile";Content-Type="application/json")");
    head += headerLine("charset=utf-8");
    head += headerLine("Content-Transfer-Encoding: 8bit");
    // The empty line ends the part's headers; without it the profile would be read as another
    // header.
    head += CRLF;
    head += profileData;
    head += delimiter(boundary);
    head += headerLine(R"(Content-Disposition: form-data;name ="myFile";filename=")" + announcedName(filename) + '"');
    head += headerLine("Content-Type: application/octet-stream;charset=ISO-8859-1");
    // The head stops right after this empty line, so the file's bytes must follow directly.
    head += CRLF;
    return head;
}

QByteArray ApiHelper::createBodyTail(const QString& boundaryDelimiter) const
{
    // The two hyphens after the boundary mark the end of the whole body, not the start of another
    // part.
    return CRLF + "--" + boundaryDelimiter.toUtf8() + "--" + CRLF;
}

std::shared_ptr<const StreamedBody> ApiHelper::createStreamedBody(const QString& boundaryDelimiter,
                                                                  const QByteArray& profileData,
                                                                  std::shared_ptr<const OpenedFile> file,
                                                                  const QString& filename) const
{
    return std::make_shared<const StreamedBody>(createBodyHead(boundaryDelimiter, profileData, filename),
                                                std::move(file), createBodyTail(boundaryDelimiter));
}
