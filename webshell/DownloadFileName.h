#pragma once

#include <QList>
#include <QString>

#include <optional>

// Which replies of the web client are files to save, and the name each is
// offered under.
class DownloadFileName {
public:
    DownloadFileName() = delete;

    // A reply is a file when its MIME type contains `type`; without a name of
    // its own it is offered as "default.<fileExtension>".
    struct MimeType {
        QString type;
        QString fileExtension;
    };
    // Searched in order; a generic octet stream is offered as a PDF, which is what the web client sends so.
    static const QList<MimeType>& mimeTypes();

    static bool isMimeTypeConfigured(const QString& mimeType);
    // "default.<extension>" of the first row that matches, "default" when none does.
    static QString getDefaultFileName(const QString& mimeType);
    // The file name a reply's Content-Disposition value gives (RFC 6266): the
    // extended "filename*" (RFC 8187, UTF-8 or ISO-8859-1) before the plain
    // "filename", quoted or not; none when it gives none.
    static std::optional<QString> getFileNameFromResponse(const QString& contentDisposition);
    // The name a reply is offered under: its own name, made safe to be one
    // entry of a folder and cut to fit one with its extension kept, else the
    // type's default name.
    static QString forReply(const QString& mimeType, const QString& contentDisposition);
};
