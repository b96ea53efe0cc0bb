#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

struct EmailMetaDataDecoding;

// One e-mail filed to the server. Its JSON form has one member per field, keyed
// by the field's name; decoding is strict: all ten members must be there, with
// exactly their JSON type, and members with other names are ignored.
struct EmailMetaData {
    QString Subject;
    QString From;
    QString To;
    QString Cc;
    QString Bcc;
    QString MsgID;
    bool HasAttachment = false;
    QString ReceivedDate;
    QString SentDate;
    QString EmlFilePath;

    bool operator==(const EmailMetaData&) const = default;

    QByteArray toJson() const;

    static EmailMetaDataDecoding fromJson(const QByteArray& json);
};

struct EmailMetaDataDecoding {
    std::optional<EmailMetaData> record;
    // Names the first member, in field order, that could not be read.
    QString error;
};
