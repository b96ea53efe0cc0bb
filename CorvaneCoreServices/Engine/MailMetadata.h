#pragma once

#include <QList>
#include <QString>

#include <optional>

// What a mail client writes about the e-mails and attachments it hands over:
// records of "key=value" pairs, and attachment files named for the filing.
namespace MailMetadata {

// One "key=value" of a record; a pair without "=" has no value.
struct Pair {
    QString key;
    std::optional<QString> value;
};

// A record is an optional "{" and then pairs separated by ";". A value is
// everything after the first "=", so subjects and paths holding "=" stay whole.
QList<Pair> pairsOf(const QString& record);

// The attachment's own name: the text after the last "_corv_" of its file name, else empty.
QString attachmentOwnName(const QString& fileName);

// The name that shows an attachment: its own name, or the whole file name when it has none.
QString shownName(const QString& fileName);

}  // namespace MailMetadata
