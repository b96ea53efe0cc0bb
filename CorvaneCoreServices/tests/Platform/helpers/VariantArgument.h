#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QVariant>

// A value handed to or from the defaults probe on its command line or output:
// the QDataStream form in base64, so any text survives the trip.
namespace VariantArgument {

inline QByteArray encode(const QVariant& value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << value;
    return bytes.toBase64();
}

inline QVariant decode(const QByteArray& base64)
{
    QVariant value;
    QDataStream stream(QByteArray::fromBase64(base64));
    stream >> value;
    return value;
}

}  // namespace VariantArgument
