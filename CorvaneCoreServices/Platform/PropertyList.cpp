#include "Platform/PropertyList.h"

#include "Platform/AtomicFile.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace {

struct PlistDeleter {
    void operator()(void* node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Property-list dates count seconds from this moment.
QDateTime referenceDate()
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
}

// The bytes of one of libplist's encoders, whose buffer its own function frees.
template <auto encode, auto release>
QByteArray encoded(plist_t node)
{
    char* buffer = nullptr;
    uint32_t length = 0;
    encode(node, &buffer, &length);
    QByteArray bytes(buffer, qsizetype(length));
    release(buffer);
    return bytes;
}

QByteArray toXmlBytes(plist_t node) { return encoded<plist_to_xml, plist_to_xml_free>(node); }
QByteArray toBinaryBytes(plist_t node) { return encoded<plist_to_bin, plist_to_bin_free>(node); }


// libplist keeps integers as 64 bits without a sign and gives no accessor for
// whether a value was stored unsigned; its own writer knows, so ask it.
bool storedUnsigned(plist_t node)
{
    const PlistPtr copy(plist_copy(node));
    return !toXmlBytes(copy.get()).contains("<integer>-");
}

QVariant integerFrom(plist_t node)
{
    uint64_t raw = 0;
    plist_get_uint_val(node, &raw);
    if (raw > uint64_t(std::numeric_limits<qint64>::max()) && storedUnsigned(node))
        return QVariant::fromValue(quint64(raw));
    return QVariant::fromValue(qint64(raw));
}

QVariant dateFrom(plist_t node)
{
    int32_t seconds = 0;
    int32_t microseconds = 0;
    plist_get_date_val(node, &seconds, &microseconds);
    return referenceDate().addMSecs(qint64(seconds) * 1000 + microseconds / 1000);
}

QVariant variantFrom(plist_t node);

QVariant arrayFrom(plist_t node)
{
    QVariantList list;
    const uint32_t size = plist_array_get_size(node);
    list.reserve(qsizetype(size));
    for (uint32_t i = 0; i < size; ++i)
        list.append(variantFrom(plist_array_get_item(node, i)));
    return list;
}

QVariant dictionaryFrom(plist_t node)
{
    QVariantMap map;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node, &it);
    while (it) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, it, &key, &item);
        if (!item) {
            std::free(key);
            break;
        }
        map.insert(QString::fromUtf8(key), variantFrom(item));
        std::free(key);
    }
    std::free(it);
    return map;
}

QVariant variantFrom(plist_t node)
{
    uint64_t length = 0;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return bool(value);
    }
    case PLIST_UINT:
        return integerFrom(node);
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_STRING: {
        const char* text = plist_get_string_ptr(node, &length);
        return QString::fromUtf8(text, qsizetype(length));
    }
    case PLIST_ARRAY:
        return arrayFrom(node);
    case PLIST_DICT:
        return dictionaryFrom(node);
    case PLIST_DATE:
        return dateFrom(node);
    case PLIST_DATA: {
        const char* bytes = plist_get_data_ptr(node, &length);
        return QByteArray(bytes, qsizetype(length));
    }
    default:
        // Keyed-archive identifiers and the like are no values of ours.
        return {};
    }
}

class NodeWriter {
public:
    PlistPtr node(const QVariant& value);
    QString error;

private:
    PlistPtr fail(const QString& reason);
    PlistPtr unsignedInteger(quint64 value);
    PlistPtr text(const QString& value);
    PlistPtr date(const QDateTime& value);
    PlistPtr array(const QVariantList& values);
    PlistPtr dictionary(const QVariantMap& values);
};

PlistPtr NodeWriter::fail(const QString& reason)
{
    if (error.isEmpty())
        error = reason;
    return nullptr;
}

PlistPtr NodeWriter::node(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return PlistPtr(plist_new_bool(value.toBool()));
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
        return PlistPtr(plist_new_uint(uint64_t(value.toLongLong())));
    case QMetaType::ULongLong:
        return unsignedInteger(value.toULongLong());
    case QMetaType::Float:
    case QMetaType::Double:
        return PlistPtr(plist_new_real(value.toDouble()));
    case QMetaType::QString:
        return text(value.toString());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return PlistPtr(plist_new_data(bytes.constData(), uint64_t(bytes.size())));
    }
    case QMetaType::QDateTime:
        return date(value.toDateTime());
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return array(value.toList());
    case QMetaType::QVariantMap:
        return dictionary(value.toMap());
    default:
        return fail(QStringLiteral("a value of type %1 cannot be stored in a property list")
                        .arg(QString::fromLatin1(value.typeName() ? value.typeName() : "none")));
    }
}

PlistPtr NodeWriter::unsignedInteger(quint64 value)
{
    if (value <= quint64(std::numeric_limits<qint64>::max()))
        return PlistPtr(plist_new_uint(value));
    // libplist's only way to a node that it writes back unsigned is its own parser.
    const QByteArray xml = "<plist version=\"1.0\"><integer>" + QByteArray::number(value) + "</integer></plist>";
    plist_t node = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &node);
    if (!node)
        return fail(QStringLiteral("the integer %1 cannot be stored in a property list").arg(value));
    return PlistPtr(node);
}

PlistPtr NodeWriter::text(const QString& value)
{
    if (value.contains(QChar(0)))
        return fail(QStringLiteral("a text with a NUL character cannot be stored in a property list"));
    return PlistPtr(plist_new_string(value.toUtf8().constData()));
}

PlistPtr NodeWriter::date(const QDateTime& value)
{
    if (!value.isValid())
        return fail(QStringLiteral("an invalid date cannot be stored in a property list"));
    const qint64 milliseconds = referenceDate().msecsTo(value);
    qint64 seconds = milliseconds / 1000;
    qint64 remainder = milliseconds % 1000;
    if (remainder < 0) {
        --seconds;
        remainder += 1000;
    }
    if (seconds < std::numeric_limits<int32_t>::min() || seconds > std::numeric_limits<int32_t>::max())
        return fail(QStringLiteral("the date %1 is out of the range of a property list").arg(value.toString(Qt::ISODate)));
    return PlistPtr(plist_new_date(int32_t(seconds), int32_t(remainder * 1000)));
}

PlistPtr NodeWriter::array(const QVariantList& values)
{
    PlistPtr result(plist_new_array());
    for (const QVariant& value : values) {
        PlistPtr item = node(value);
        if (!item)
            return nullptr;
        plist_array_append_item(result.get(), item.release());
    }
    return result;
}

PlistPtr NodeWriter::dictionary(const QVariantMap& values)
{
    PlistPtr result(plist_new_dict());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key().contains(QChar(0)))
            return fail(QStringLiteral("a key with a NUL character cannot be stored in a property list"));
        PlistPtr item = node(it.value());
        if (!item)
            return nullptr;
        plist_dict_set_item(result.get(), it.key().toUtf8().constData(), item.release());
    }
    return result;
}

QString writeFile(const QString& path, const QVariant& value, mode_t mode, QByteArray (*encode)(plist_t))
{
    NodeWriter writer;
    const PlistPtr root = writer.node(value);
    if (!root)
        return QStringLiteral("cannot write %1: %2").arg(path, writer.error);
    const QByteArray bytes = encode(root.get());
    if (bytes.isEmpty())
        return QStringLiteral("cannot write %1: the value could not be encoded").arg(path);
    return AtomicFile::write(path, bytes, mode);
}

}  // namespace

PropertyList::ReadResult PropertyList::fromBytes(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {std::nullopt, QStringLiteral("the data is empty, not a property list")};
    if (quint64(bytes.size()) > std::numeric_limits<uint32_t>::max())
        return {std::nullopt, QStringLiteral("the data is too large for a property list")};
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    const PlistPtr owner(root);
    if (!root)
        return {std::nullopt, QStringLiteral("the data is not a property list")};
    return {variantFrom(root), {}};
}

PropertyList::ReadResult PropertyList::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("cannot read %1: %2").arg(path, file.errorString())};
    ReadResult result = fromBytes(file.readAll());
    if (!result.value)
        result.error = path + QStringLiteral(": ") + result.error;
    return result;
}

QString PropertyList::writeXmlFile(const QString& path, const QVariant& value, mode_t mode)
{
    return writeFile(path, value, mode, toXmlBytes);
}

QString PropertyList::writeBinaryFile(const QString& path, const QVariant& value, mode_t mode)
{
    return writeFile(path, value, mode, toBinaryBytes);
}
