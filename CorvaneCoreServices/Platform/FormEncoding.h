#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

// Bodies of the application/x-www-form-urlencoded type: letters, digits and
// "*-._" stay, a blank becomes "+", every other byte of the UTF-8 text is
// written as %XX. Unlike URL percent-encoding, "+" itself is therefore always
// escaped, so a value holding "+" or a blank reads back as it was sent.
namespace FormEncoding {

using Fields = QList<QPair<QString, QString>>;

QByteArray encodeValue(const QString& value);
// name=value pairs in the given order, joined by "&".
QByteArray encode(const Fields& fields);
// The same body with the values of the named fields replaced by a mask: for logs.
QString masked(const Fields& fields, const QSet<QString>& secretNames);

}  // namespace FormEncoding
