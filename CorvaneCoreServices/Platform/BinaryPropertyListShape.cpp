#include "Platform/BinaryPropertyListShape.h"

#include <utility>
#include <vector>

namespace BinaryPropertyListShape {

namespace {

constexpr quint64 kHeaderSize = 8;
constexpr quint64 kTrailerSize = 32;

// The object kinds that hold references to other objects.
constexpr unsigned kArray = 0xA;
constexpr unsigned kSet = 0xC;
constexpr unsigned kDictionary = 0xD;
// The count nibble that says "the count follows as an integer object".
constexpr unsigned kCountFollows = 0xF;
constexpr unsigned kInteger = 0x1;
// The kinds a dictionary's key may be: an ASCII or a UTF-16 text, without a NUL.
// libplist takes a key of another kind, or one that holds a NUL, and then stops
// the program when the key is read.
constexpr unsigned kAsciiText = 0x5;
constexpr unsigned kUtf16Text = 0x6;

QString malformed()
{
    return QStringLiteral("the binary property list is malformed");
}

// What the last 32 bytes say about the object table.
struct Trailer {
    unsigned offsetSize = 0;
    unsigned referenceSize = 0;
    quint64 objects = 0;
    quint64 top = 0;
    quint64 table = 0;
};

// The references of one container still to follow; those before `keysEnd` name
// a dictionary's keys.
struct Frame {
    quint64 next = 0;
    quint64 end = 0;
    quint64 keysEnd = 0;
    int depth = 0;
};

class Walk {
public:
    Walk(const QByteArray& bytes, int maximumDepth, std::uint64_t maximumValues)
        : m_bytes(bytes)
        , m_size(quint64(bytes.size()))
        , m_maximumDepth(maximumDepth)
        , m_maximumValues(maximumValues)
    {
    }

    std::optional<QString> run()
    {
        if (!readTrailer())
            return malformed();
        if (std::optional<QString> problem = enter(m_trailer.top, 1, false))
            return problem;
        while (!m_frames.empty()) {
            Frame& frame = m_frames.back();
            if (frame.next == frame.end) {
                m_frames.pop_back();
                continue;
            }
            const std::optional<quint64> reference = unsignedAt(frame.next, m_trailer.referenceSize);
            const bool key = frame.next < frame.keysEnd;
            frame.next += m_trailer.referenceSize;
            const int depth = frame.depth + 1;
            if (!reference)
                return malformed();
            if (std::optional<QString> problem = enter(*reference, depth, key))
                return problem;
        }
        return std::nullopt;
    }

private:
    // A big-endian integer of `width` bytes; none where the data ends first.
    std::optional<quint64> unsignedAt(quint64 offset, unsigned width) const
    {
        if (width == 0 || width > 8 || offset > m_size || width > m_size - offset)
            return std::nullopt;
        quint64 value = 0;
        for (unsigned i = 0; i < width; ++i)
            value = (value << 8) | quint64(quint8(m_bytes[qsizetype(offset + i)]));
        return value;
    }

    bool readTrailer()
    {
        if (m_size < kHeaderSize + kTrailerSize)
            return false;
        const quint64 at = m_size - kTrailerSize;
        m_trailer.offsetSize = unsigned(*unsignedAt(at + 6, 1));
        m_trailer.referenceSize = unsigned(*unsignedAt(at + 7, 1));
        m_trailer.objects = *unsignedAt(at + 8, 8);
        m_trailer.top = *unsignedAt(at + 16, 8);
        m_trailer.table = *unsignedAt(at + 24, 8);
        const Trailer& t = m_trailer;
        return t.offsetSize >= 1 && t.offsetSize <= 8 && t.referenceSize >= 1 && t.referenceSize <= 8
            && t.objects >= 1 && t.top < t.objects && t.table >= kHeaderSize && t.table <= at
            && t.objects <= (at - t.table) / t.offsetSize;
    }

    // Counts the object and, for a container, starts on its references.
    std::optional<QString> enter(quint64 index, int depth, bool key)
    {
        if (index >= m_trailer.objects)
            return malformed();
        if (++m_values > m_maximumValues)
            return QStringLiteral("the property list holds more than %1 values").arg(m_maximumValues);
        const std::optional<quint64> offset =
            unsignedAt(m_trailer.table + index * m_trailer.offsetSize, m_trailer.offsetSize);
        if (!offset || *offset < kHeaderSize || *offset >= m_trailer.table)
            return malformed();
        const unsigned marker = unsigned(*unsignedAt(*offset, 1));
        const unsigned kind = marker >> 4;
        if (key)
            return isKey(*offset, marker) ? std::nullopt : std::optional(malformed());
        if (kind != kArray && kind != kSet && kind != kDictionary)
            return std::nullopt;
        if (depth > m_maximumDepth)
            return QStringLiteral("the property list nests deeper than %1 levels").arg(m_maximumDepth);
        std::optional<Frame> frame = referencesOf(*offset, marker, depth);
        if (!frame)
            return malformed();
        m_frames.push_back(*frame);
        return std::nullopt;
    }

    // The count of the object at `offset` (of characters, of references) and where
    // its content begins; none when the count runs past the data.
    std::optional<std::pair<quint64, quint64>> countOf(quint64 offset, unsigned marker) const
    {
        quint64 position = offset + 1;
        std::optional<quint64> count = marker & 0xF;
        if (*count == kCountFollows) {
            const std::optional<quint64> countMarker = unsignedAt(position, 1);
            if (!countMarker || (*countMarker >> 4) != kInteger || (*countMarker & 0xF) > 3)
                return std::nullopt;
            const unsigned width = 1u << (*countMarker & 0xF);
            count = unsignedAt(position + 1, width);
            position += 1 + width;
        }
        if (!count)
            return std::nullopt;
        return std::pair(*count, position);
    }

    bool isKey(quint64 offset, unsigned marker) const
    {
        const unsigned kind = marker >> 4;
        const std::optional<std::pair<quint64, quint64>> text = countOf(offset, marker);
        if ((kind != kAsciiText && kind != kUtf16Text) || !text)
            return false;
        const auto [characters, position] = *text;
        const quint64 width = kind == kUtf16Text ? 2 : 1;
        if (position > m_trailer.table || characters > (m_trailer.table - position) / width)
            return false;
        for (quint64 i = 0; i < characters; ++i) {
            if (*unsignedAt(position + i * width, unsigned(width)) == 0)
                return false;
        }
        return true;
    }

    // Where the references of the container at `offset` lie.
    std::optional<Frame> referencesOf(quint64 offset, unsigned marker, int depth) const
    {
        const std::optional<std::pair<quint64, quint64>> counted = countOf(offset, marker);
        if (!counted)
            return std::nullopt;
        const auto [count, position] = *counted;
        const bool dictionary = (marker >> 4) == kDictionary;
        const quint64 perEntry = (dictionary ? 2 : 1) * quint64(m_trailer.referenceSize);
        if (position > m_trailer.table || count > (m_trailer.table - position) / perEntry)
            return std::nullopt;
        const quint64 keysEnd = dictionary ? position + count * m_trailer.referenceSize : position;
        return Frame{position, position + count * perEntry, keysEnd, depth};
    }

    const QByteArray& m_bytes;
    const quint64 m_size;
    const int m_maximumDepth;
    const std::uint64_t m_maximumValues;
    Trailer m_trailer;
    std::uint64_t m_values = 0;
    std::vector<Frame> m_frames;
};

}  // namespace

bool isBinary(const QByteArray& bytes)
{
    return bytes.startsWith("bplist00");
}

std::optional<QString> problem(const QByteArray& bytes, int maximumDepth, std::uint64_t maximumValues)
{
    return Walk(bytes, maximumDepth, maximumValues).run();
}

}  // namespace BinaryPropertyListShape
