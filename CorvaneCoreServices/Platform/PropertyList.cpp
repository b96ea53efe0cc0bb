/*
 * Converts property lists between bytes and QVariant trees through libplist. Reading goes from
 * bytes to a libplist tree, checks its size and depth, and only then descends by recursion to
 * build Qt values. Writing goes the other way: NodeWriter builds a tree, an encoder turns it into
 * bytes, and AtomicFile puts them in the file. Failures travel as texts, with the first reason
 * found being the one reported. Trees are owned by PlistPtr except while their height is still
 * unknown.
 */
#include "Platform/PropertyList.h"

#include "Platform/AtomicFile.h"
#include "Platform/BinaryPropertyListShape.h"
#include "Platform/PlistValue.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Far deeper than any file the suite reads; shallow enough for the conversion,
// which descends by recursion.
constexpr int kMaximumDepth = 256;
// A binary file's references to shared objects unfold into copies: far more
// values than a configuration holds, far less than would exhaust memory.
constexpr std::uint64_t kMaximumValues = 1'000'000;
// libplist frees a tree by recursion too: a tree taller than this is cut into
// parts of at most this height before it is freed.
constexpr int kFreeableHeight = 1000;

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
    // Null and 0 stay in place if the encoder produces nothing; the result is then an empty array,
    // which writeFile reports as a failure. QByteArray copies the bytes, so the buffer can be
    // released before the return.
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
    // The copy is a tree of its own without a parent, so the encoder writes this single value and
    // no siblings whose minus signs could confuse the search.
    const PlistPtr copy(plist_copy(node));
    return !toXmlBytes(copy.get()).contains("<integer>-");
}

QVariant integerFrom(plist_t node)
{
    uint64_t raw = 0;
    plist_get_uint_val(node, &raw);
    // Up to 9223372036854775807 both readings agree and the costly XML check is skipped. Above it
    // the bits are ambiguous: all ones is either -1 or 18446744073709551615, and only
    // storedUnsigned can tell which.
    if (raw > uint64_t(std::numeric_limits<qint64>::max()) && storedUnsigned(node))
        return QVariant::fromValue(quint64(raw));
    return QVariant::fromValue(qint64(raw));
}

QVariant dateFrom(plist_t node)
{
    int32_t seconds = 0;
    int32_t microseconds = 0;
    plist_get_date_val(node, &seconds, &microseconds);
    // Widening to qint64 comes before the multiplication, as the milliseconds of a large 32-bit
    // count overflow 32 bits. The fraction always adds: -1 seconds with 500000 microseconds is
    // -500 ms, the form that NodeWriter::date produces.
    return referenceDate().addMSecs(qint64(seconds) * 1000 + microseconds / 1000);
}

// Declared early because arrays and dictionaries call it for their items, and it calls them back
// for nested containers. fromBytes bounds the depth of this recursion before starting it.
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
        // A null item marks the end of the dictionary. The key is a copy that belongs to the
        // caller, so it is freed on this path as well as after each insertion.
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
        // The length comes from libplist and not from a terminator, so data with zero bytes inside
        // is kept whole.
        const char* bytes = plist_get_data_ptr(node, &length);
        return QByteArray(bytes, qsizetype(length));
    }
    // The result is an invalid QVariant, which still takes its place in the surrounding list or
    // map, so the positions of later array items do not shift.
    default:
        // Keyed-archive identifiers and the like are no values of ours.
        return {};
    }
}

bool isContainer(plist_t node)
{
    const plist_type type = plist_get_node_type(node);
    return type == PLIST_ARRAY || type == PLIST_DICT;
}

// The children of an array or a dictionary, one after the other.
class Children {
public:
    explicit Children(plist_t node)
        : m_node(node)
        , m_dictionary(plist_get_node_type(node) == PLIST_DICT)
    {
        if (m_dictionary)
            plist_dict_new_iter(node, &m_iterator);
        else
            plist_array_new_iter(node, &m_iterator);
    }
    ~Children() { std::free(m_iterator); }
    // Frames move whenever the vector in shapeOf grows. Emptying the source's iterator leaves
    // exactly one object to free it; copying is deleted for the same reason.
    Children(Children&& other) noexcept
        : m_node(other.m_node)
        , m_dictionary(other.m_dictionary)
        , m_iterator(std::exchange(other.m_iterator, nullptr))
    {
    }
    Children(const Children&) = delete;
    Children& operator=(const Children&) = delete;
    Children& operator=(Children&&) = delete;

    // Gives null after the last child, which shapeOf takes as the sign that the container is done.
    // Keys are dropped, since only the shape matters.
    plist_t next()
    {
        plist_t item = nullptr;
        if (m_dictionary) {
            char* key = nullptr;
            plist_dict_next_item(m_node, m_iterator, &key, &item);
            std::free(key);
        } else {
            plist_array_next_item(m_node, m_iterator, &item);
        }
        return item;
    }

private:
    plist_t m_node;
    bool m_dictionary;
    void* m_iterator = nullptr;
};

// How many levels of arrays and dictionaries a tree nests, and, for a tree
// too tall to free in one go, the parts to free first: each part reaches the
// height that plist_free can take once the parts below it are gone, and the
// parts come in the order they may be freed.
struct TreeShape {
    // Counts container levels only: a lone string has height 0, an array of strings 1, an array
    // inside an array 2.
    int height = 0;
    std::vector<plist_t> partsToFreeFirst;
};

// Walks the tree with a stack of its own, as it may be as deep as its text is long.
TreeShape shapeOf(plist_t root)
{
    // One container on the path from the root to the current position. The two heights differ once
    // a part has been cut below it: the first decides where to cut next, the second gives the true
    // height.
    struct Frame {
        plist_t node;
        Children children;
        int tallestChild = 0;   // of the children that stay in the tree
        int tallestOverall = 0; // of all children
    };
    TreeShape shape;
    if (!isContainer(root))
        return shape;
    std::vector<Frame> frames;
    frames.push_back({root, Children(root)});
    while (!frames.empty()) {
        // This reference is good for one pass only: push_back may move the frames and pop_back
        // destroys this one. That is why a push is followed at once by the next pass, and why the
        // values are copied out before the pop.
        Frame& frame = frames.back();
        if (plist_t child = frame.children.next()) {
            if (isContainer(child))
                frames.push_back({child, Children(child)});
            continue;
        }
        const plist_t node = frame.node;
        const int staying = frame.tallestChild + 1;
        const int overall = frame.tallestOverall + 1;
        frames.pop_back();
        // Equality is enough, because a cut part no longer counts towards its parent and so the
        // staying height grows by one at a time. In a chain of 2500 nested arrays, the 1000th and
        // the 2000th from the bottom are cut, leaving 500 at the top, while the overall height is
        // still 2500. The root is never cut, as plist_free takes it last.
        const bool cut = staying == kFreeableHeight && !frames.empty();
        if (cut)
            shape.partsToFreeFirst.push_back(node);
        if (frames.empty()) {
            shape.height = overall;
            break;
        }
        Frame& parent = frames.back();
        parent.tallestOverall = std::max(parent.tallestOverall, overall);
        if (!cut)
            parent.tallestChild = std::max(parent.tallestChild, staying);
    }
    return shape;
}

// Frees a tree of any height without running out of stack.
void freeTall(plist_t root, const TreeShape& shape)
{
    // Containers are finished from the inside out, so a deeper part comes before the one that
    // holds it. Freeing in another order would make libplist descend through both at once.
    for (const plist_t part : shape.partsToFreeFirst) {
        // The way to remove a part depends on its parent: an array item is removed by its node, a
        // dictionary item by its key. Either call also frees the part.
        const plist_t parent = plist_get_parent(part);
        if (plist_get_node_type(parent) == PLIST_ARRAY) {
            plist_array_item_remove(part);
            continue;
        }
        char* key = nullptr;
        plist_get_key_val(plist_dict_item_get_key(part), &key);
        plist_dict_remove_item(parent, key);
        std::free(key);
    }
    plist_free(root);
}

// Builds a libplist tree from a Qt value by recursion. A null result means failure, with the
// reason in `error`; containers pass the null upwards, and their PlistPtr frees what was built so
// far.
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
    // The first reason is kept, so a later failure cannot hide the one that started the trouble.
    if (error.isEmpty())
        error = reason;
    return nullptr;
}

PlistPtr NodeWriter::node(const QVariant& value)
{
    // Integers come first because they span several Qt types. Of these, only quint64 can exceed
    // the signed range and needs its own path; a negative number travels as its 64-bit two's
    // complement pattern, which integerFrom turns back.
    if (PlistValue::isInteger(value)) {
        if (value.typeId() == QMetaType::ULongLong)
            return unsignedInteger(value.toULongLong());
        return PlistPtr(plist_new_uint(uint64_t(value.toLongLong())));
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        return PlistPtr(plist_new_bool(value.toBool()));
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
    // 9223372036854775807 still fits a signed value and goes in directly. One more would have the
    // same bits as the lowest qint64, so from there on the node must carry the unsigned mark.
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
    // plist_new_string reads up to the first NUL, so without this check "a", NUL, "b" would be
    // stored as "a" with no error.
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
    // Division rounds towards zero, but the microseconds must not be negative. So -1500 ms, first
    // split into -1 s and -500 ms, becomes -2 s and 500 ms, stored as 500000 microseconds.
    if (remainder < 0) {
        --seconds;
        remainder += 1000;
    }
    // Checked after the rounding step, which can lower the seconds by one; outside this range the
    // cast below would store a different date.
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
        // The array takes the item over, hence release(): keeping it in the PlistPtr as well would
        // free it twice.
        plist_array_append_item(result.get(), item.release());
    }
    return result;
}

PlistPtr NodeWriter::dictionary(const QVariantMap& values)
{
    PlistPtr result(plist_new_dict());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Keys pass as C strings too, so two keys that differ only after a NUL would end up as one
        // entry.
        if (it.key().contains(QChar(0)))
            return fail(QStringLiteral("a key with a NUL character cannot be stored in a property list"));
        PlistPtr item = node(it.value());
        if (!item)
            return nullptr;
        plist_dict_set_item(result.get(), it.key().toUtf8().constData(), item.release());
    }
    return result;
}

// Builds and encodes the whole value before the file is touched, so a value that cannot be stored
// never reaches AtomicFile. Gives the empty text on success.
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
    // libplist takes a 32-bit length; a larger size would be cut by the cast below and only part
    // of the data parsed.
    if (quint64(bytes.size()) > std::numeric_limits<uint32_t>::max())
        return {std::nullopt, QStringLiteral("the data is too large for a property list")};
    // A binary file must be checked before parsing, since its shared references are unfolded while
    // the tree is built. XML has no such references, so its depth can wait for the check after
    // parsing.
    if (BinaryPropertyListShape::isBinary(bytes)) {
        if (const auto problem = BinaryPropertyListShape::problem(bytes, kMaximumDepth, kMaximumValues))
            return {std::nullopt, *problem};
    }
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    if (!root)
        return {std::nullopt, QStringLiteral("the data is not a property list")};
    // Measured without recursion, before anything that recurses touches the tree. Height 256
    // passes and 257 is refused.
    const TreeShape shape = shapeOf(root);
    if (shape.height > kMaximumDepth) {
        freeTall(root, shape);
        return {std::nullopt, QStringLiteral("the property list nests deeper than %1 levels").arg(kMaximumDepth)};
    }
    // Ownership starts only here, because PlistDeleter calls plist_free, which recurses and must
    // not meet a tree that has not passed the height check.
    const PlistPtr owner(root);
    return {variantFrom(root), {}};
}

PropertyList::ReadResult PropertyList::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("cannot read %1: %2").arg(path, file.errorString())};
    ReadResult result = fromBytes(file.readAll());
    // Only the errors of fromBytes need the path added; the failure to open already names it.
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
