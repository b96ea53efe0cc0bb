#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// A file the web client hands over to be saved: its name, and its content as
// a data: address ("data:[<type>][;base64],<data>"). The content travels in the
// message itself; an address that would have the shell read something
// (a local file, another server) is refused.
struct PostedFile {
    QString fileName;
    QString path;

    // From the message body: a text holding the JSON object {"fileName", "path"},
    // both texts; none for any other body.
    static std::optional<PostedFile> decode(const QVariant& body);
    // The bytes a data: address holds; none for an address of any other kind
    // or one that does not decode.
    static std::optional<QByteArray> contents(const QString& address);
    // The name the file is saved under: the last part of the posted name, made
    // safe to be one entry of a folder.
    QString savedName() const;
};

// A file saved in the user's Downloads folder, never over one that is there:
// a name that is taken gets " (1)", " (2)" ... before its extension.
struct DownloadsSave {
    QString path;
    // Whether the posted name was taken, so the file has another.
    bool renamed = false;
    // Empty when the file was saved.
    QString error;

    static DownloadsSave save(const QString& name, const QByteArray& bytes);
};
