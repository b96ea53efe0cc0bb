/*
 * Checks reading and writing of property lists in XML and binary form, and the typed access to
 * their values. One nested document and its expected Qt values serve most cases: it is read as
 * XML, read again after conversion to binary, and written and read back in both forms. Writers
 * return an error text, empty on success, and a refused write must leave the old file as it was.
 * Hand-built binary lists then probe the limits on depth and sharing, and the last test checks
 * which type each PlistValue reader accepts.
 */
#include "Platform/PlistValue.h"
#include "Platform/PropertyList.h"

#include "Support/TestFiles.h"
#include "Support/TestHome.h"

#include <QDateTime>
#include <QDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using CorvaneTest::currentHome;
using CorvaneTest::modeOf;
using CorvaneTest::readBytes;
using CorvaneTest::writeHomeFile;

namespace {

// Must stay in step with nestedValues(), entry by entry. It holds the awkward cases: escaped and
// non-ASCII text, the largest unsigned 64-bit number, and a date before 2001, which the binary
// form stores as a negative number of seconds.
const QByteArray kNestedXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>ServerURL</key>
	<string>https://dms.example &amp; &lt;co&gt; — Grüße</string>
	<key>Login Timeout Interval</key>
	<integer>300</integer>
	<key>Negative</key>
	<integer>-1</integer>
	<key>Largest</key>
	<integer>18446744073709551615</integer>
	<key>System Profiler TimeOut</key>
	<real>1.5</real>
	<key>Sync Once</key>
	<true/>
	<key>Permanently Delete</key>
	<false/>
	<key>Installed</key>
	<date>2023-04-05T06:07:08Z</date>
	<key>Before 2001</key>
	<date>1999-12-31T23:59:59Z</date>
	<key>Blob</key>
	<data>AAECA/8=</data>
	<key>Allow Extensions</key>
	<array>
		<string>docx</string>
		<dict>
			<key>depth</key>
			<array><integer>2</integer></array>
		</dict>
	</array>
</dict>
</plist>
)";

// Whole numbers are expected as qint64, except "Largest": 18446744073709551615 does not fit there
// and comes as quint64.
QVariantMap nestedValues()
{
    return {
        {"ServerURL", QString::fromUtf8("https://dms.example & <co> — Grüße")},
        {"Login Timeout Interval", qint64(300)},
        {"Negative", qint64(-1)},
        {"Largest", QVariant::fromValue(std::numeric_limits<quint64>::max())},
        {"System Profiler TimeOut", 1.5},
        {"Sync Once", true},
        {"Permanently Delete", false},
        {"Installed", QDateTime(QDate(2023, 4, 5), QTime(6, 7, 8), Qt::UTC)},
        {"Before 2001", QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), Qt::UTC)},
        {"Blob", QByteArray::fromHex("00010203ff")},
        {"Allow Extensions",
         QVariantList{QString("docx"), QVariantMap{{"depth", QVariantList{qint64(2)}}}}},
    };
}

// A binary copy of an XML property list, made by libplist's own converter.
QString binaryCopy(const QString& xmlPath)
{
    // Written beside the original, which stays in place.
    const QString path = xmlPath + ".bin";
    CorvaneTest::convertPlistToBinary(xmlPath, path);
    return path;
}

}  // namespace

TEST(PropertyList, ReadsNestedXmlIntoQtValues)
{
    const auto result = PropertyList::readFile(writeHomeFile("nested.plist", kNestedXml));
    ASSERT_TRUE(result.value) << result.error.toStdString();
    EXPECT_EQ(result.value->toMap(), nestedValues());
    // QDateTime compares moments, so an equal local time would pass the check above; the UTC form
    // needs its own.
    EXPECT_EQ(result.value->toMap().value("Installed").toDateTime().timeSpec(), Qt::UTC);
}

TEST(PropertyList, ReadsBinaryLikeXml)
{
    const QString binary = binaryCopy(writeHomeFile("nested.plist", kNestedXml));
    // Makes sure the copy is binary; otherwise the test would only read XML a second time.
    ASSERT_TRUE(readBytes(binary).startsWith("bplist00"));
    const auto result = PropertyList::readFile(binary);
    ASSERT_TRUE(result.value) << result.error.toStdString();
    EXPECT_EQ(result.value->toMap(), nestedValues());
    EXPECT_EQ(PropertyList::fromBytes(readBytes(binary)).value, result.value);
}

TEST(PropertyList, WrittenXmlReadsBackAndReplacesTheFileWhole)
{
    const QString path = writeHomeFile("com.corvane.configuration.plist", "old content");
    QVariantMap values = nestedValues();
    // The bell character is not allowed in XML 1.0 even when escaped, so this entry shows that the
    // writer still brings such text back unchanged.
    values.insert("Control", QString::fromUtf8("tab\tline\nbell\x07 end"));

    // Compared as text rather than tested for emptiness, so a failure prints the writer's reason.
    ASSERT_EQ(PropertyList::writeXmlFile(path, values).toStdString(), "");
    EXPECT_TRUE(readBytes(path).startsWith("<?xml"));
    EXPECT_EQ(PropertyList::readFile(path).value->toMap(), values);
    EXPECT_EQ(modeOf(path), 0644u);
    // The folder lists just the target, so the write left no other visible file behind.
    EXPECT_EQ(QDir(currentHome().home()).entryList(QDir::Files),
              QStringList{"com.corvane.configuration.plist"});
}

TEST(PropertyList, WrittenBinaryReadsBackAsWrittenWithTheModeAsked)
{
    const QString path = writeHomeFile("binary.plist", "old content");
    QVariantMap values = nestedValues();
    // Text beyond ASCII is stored as UTF-16 in a binary list, a different path from the plain
    // strings.
    values.insert("Unicode", QString::fromUtf8("Grüße ✓"));

    ASSERT_EQ(PropertyList::writeBinaryFile(path, values, 0600).toStdString(), "");
    EXPECT_TRUE(readBytes(path).startsWith("bplist00"));
    EXPECT_EQ(PropertyList::readFile(path).value->toMap(), values);
    EXPECT_EQ(modeOf(path), 0600u);
    // Text with a NUL is refused in the binary form too, and the file written before must survive
    // it.
    EXPECT_FALSE(PropertyList::writeBinaryFile(path, QVariantMap{{"a", QString(QChar(0))}}).isEmpty());
    EXPECT_EQ(PropertyList::readFile(path).value->toMap(), values);
}

TEST(PropertyList, WriterKeepsTheModeTheCallerAsks)
{
    const QString path = currentHome().home() + "/private.plist";
    ASSERT_EQ(PropertyList::writeXmlFile(path, QVariantMap{{"a", true}}, 0600).toStdString(), "");
    EXPECT_EQ(modeOf(path), 0600u);
    // The file is 0600 at this point. Without a mode in the call it becomes 0644, so the mode
    // comes from the call and not from the file replaced.
    ASSERT_EQ(PropertyList::writeXmlFile(path, QVariantMap{{"a", false}}).toStdString(), "");
    EXPECT_EQ(modeOf(path), 0644u);
}

TEST(PropertyList, WriterRefusesWhatTheFormatWouldLoseAndKeepsTheOldFile)
{
    // Each value has no faithful form in the file, or none the writer supports. The explicit
    // lengths 3 and 2 keep the NUL inside the strings, which would otherwise end there.
    const struct {
        const char* what;
        QVariant value;
    } cases[] = {
        {"text with NUL", QString::fromUtf8("a\0b", 3)},
        {"key with NUL", QVariantMap{{QString::fromUtf8("k\0", 2), 1}}},
        {"unsupported type", QVariantMap{{"url", QUrl("https://x")}}},
        {"date beyond 2069", QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC)},
        {"invalid date", QDateTime()},
    };
    // The old content is not a property list, so finding it unchanged proves that nothing was
    // written over it.
    const QString path = writeHomeFile("keep.plist", "previous");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(PropertyList::writeXmlFile(path, c.value).isEmpty());
        EXPECT_EQ(readBytes(path), QByteArray("previous"));
    }
}

TEST(PropertyList, BrokenInputIsRefusedWithAReason)
{
    QByteArray truncatedBinary = readBytes(binaryCopy(writeHomeFile("whole.plist", kNestedXml)));
    // Drops the second half. The start still says "bplist00", but the trailer at the end, which a
    // reader needs to find the objects, is gone.
    truncatedBinary.chop(truncatedBinary.size() / 2);
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"not a property list", "just some words\n"},
        {"XML cut off", kNestedXml.left(kNestedXml.indexOf("<key>Blob"))},
        {"binary cut off", truncatedBinary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto fromBytes = PropertyList::fromBytes(c.bytes);
        EXPECT_FALSE(fromBytes.value);
        EXPECT_FALSE(fromBytes.error.isEmpty());
        const QString path = writeHomeFile("broken.plist", c.bytes);
        const auto fromFile = PropertyList::readFile(path);
        EXPECT_FALSE(fromFile.value);
        // Reading from a file must also name the file in its reason, which fromBytes() cannot do.
        EXPECT_TRUE(fromFile.error.contains(path));
    }
    EXPECT_FALSE(PropertyList::readFile(currentHome().home() + "/missing.plist").value);
}

namespace {

// Arrays nested `depth` deep around one integer.
QByteArray nestedXml(int depth)
{
    // The depth counts the arrays alone: 2 gives two arrays with the integer inside the inner one.
    return "<plist version=\"1.0\">" + QByteArray("<array>").repeated(depth) + "<integer>1</integer>"
        + QByteArray("</array>").repeated(depth) + "</plist>";
}

// A binary property list of four-byte references, built by hand: object i is
// an array of the objects `references(i)` names (a dictionary of them, keys
// then values, when `dictionaries`); the last object is the top.
QByteArray binaryPlist(int objects, const std::function<QList<int>(int)>& references, bool dictionaries = false)
{
    // The layout is the header, the objects, a table of their offsets, and a trailer of 32 bytes.
    QByteArray bytes = "bplist00";
    QList<quint32> offsets;
    for (int i = 0; i < objects; ++i) {
        offsets << quint32(bytes.size());
        const QList<int> refs = references(i);
        // A dictionary lists its keys and then its values, so two references make one entry. An
        // object without references is written as an array even when dictionaries are asked for,
        // which gives the bottom object something plain to be.
        const qsizetype count = dictionaries && !refs.isEmpty() ? refs.size() / 2 : refs.size();
        // The high half of the marker byte is the type, the low half the count. A low half of 15
        // says that the count follows as a number.
        bytes += char((dictionaries && !refs.isEmpty() ? 0xD0 : 0xA0) | qMin(count, 15));
        // 0x12 marks a four-byte integer: 20 references give the bytes AF 12 00 00 00 14.
        if (count >= 15)
            bytes += char(0x12) + QByteArray::fromHex(QByteArray::number(count, 16).rightJustified(8, '0'));
        // Eight hex digits make four big-endian bytes, so 7 becomes 00 00 00 07. The width must
        // match the reference size in the trailer.
        for (const int ref : refs)
            bytes += QByteArray::fromHex(QByteArray::number(ref, 16).rightJustified(8, '0'));
    }
    // Taken before the table is appended, as the trailer has to say where the table starts.
    const quint64 table = quint64(bytes.size());
    for (const quint32 offset : offsets)
        bytes += QByteArray::fromHex(QByteArray::number(offset, 16).rightJustified(8, '0'));
    const auto big = [](quint64 value) { return QByteArray::fromHex(QByteArray::number(value, 16).rightJustified(16, '0')); };
    // The two fours are the sizes of an offset and of a reference. After them come the number of
    // objects, the index of the top one, and the position of the table, each in eight bytes.
    return bytes + QByteArray(6, '\0') + char(4) + char(4) + big(quint64(objects)) + big(quint64(objects - 1)) + big(table);
}

// Each object holds the one before it: `depth` arrays nested.
QByteArray nestedBinary(int depth)
{
    // Object 0 is the empty innermost array and the last one the outermost, so 256 objects nest
    // exactly 256 deep.
    return binaryPlist(depth, [](int i) { return i == 0 ? QList<int>{} : QList<int>{i - 1}; });
}

}  // namespace

// Outside files nest as deep as they like: the reader refuses, with a reason,
// what would run it out of stack or memory, and reads what a real file holds.
TEST(PropertyList, NestingAndSharingAreBoundedAsMalformed)
{
    // 256 levels are read and 257 refused, in both forms. Depth alone is not enough: 40 objects
    // that each name the one below twice stay shallow, but unfolded they hold the bottom one 2^39
    // times. Sharing as such is allowed, as the array that names one object 20 times shows.
    const struct {
        const char* what;
        QByteArray bytes;
        bool read;
    } cases[] = {
        {"XML at the deepest level read", nestedXml(256), true},
        {"XML a level deeper", nestedXml(257), false},
        {"XML nested 40,000 deep", nestedXml(40'000), false},
        {"XML nested deeper than its tree could be freed in one go", nestedXml(500'000), false},
        {"binary at the deepest level read", nestedBinary(256), true},
        {"binary a level deeper", nestedBinary(257), false},
        {"binary nested 200,000 deep", nestedBinary(200'000), false},
        {"binary objects that each name the one below twice",
         binaryPlist(40, [](int i) { return i == 0 ? QList<int>{} : QList<int>{i - 1, i - 1}; }), false},
        {"binary object that holds itself", binaryPlist(1, [](int) { return QList<int>{0}; }), false},
        {"binary reference past the last object", binaryPlist(2, [](int i) { return QList<int>{i == 1 ? 7 : 0}; }),
         false},
        {"binary dictionary whose key is an array",
         binaryPlist(2, [](int i) { return i == 0 ? QList<int>{} : QList<int>{0, 0}; }, true), false},
        {"binary dictionary whose UTF-16 key holds a NUL",
         "bplist00" + QByteArray::fromHex("63004100000042" "09" "D10001" "080F10" "000000000000" "0101"
                                          "0000000000000003" "0000000000000002" "0000000000000013"),
         false},
        {"binary array with a long count",
         binaryPlist(2, [](int i) { return i == 0 ? QList<int>{} : QList<int>(20, 0); }), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PropertyList::ReadResult result = PropertyList::fromBytes(c.bytes);
        // Value and reason exclude each other: a list that is read leaves no error, and a refused
        // one must explain itself.
        EXPECT_EQ(result.value.has_value(), c.read) << result.error.toStdString();
        EXPECT_EQ(result.error.isEmpty(), c.read);
    }
}

TEST(PlistValue, EachKindAcceptsOnlyItsTypeAndARealAlsoAnInteger)
{
    const auto parsed = PropertyList::fromBytes(R"(<plist version="1.0"><dict>
        <key>integer</key><integer>7</integer>
        <key>huge</key><integer>18446744073709551615</integer>
        <key>real</key><real>2.5</real>
        <key>true</key><true/>
        <key>text</key><string>7</string>
        <key>data</key><data>Nw==</data>
        <key>date</key><date>2020-01-01T00:00:00Z</date>
        <key>array</key><array><integer>1</integer></array>
        <key>dict</key><dict/>
        </dict></plist>)");
    ASSERT_TRUE(parsed.value) << parsed.error.toStdString();
    // The text and the data entry both hold a 7, so a reader that converted between types would be
    // caught below.
    const QVariantMap map = parsed.value->toMap();

    // Which keys each reader gives a value for; every other key, and "missing", gives none.
    const struct {
        const char* reader;
        std::function<bool(const QString&)> hasValue;
        // "huge" is accepted as a real but not as an integer, since it is beyond the signed 64-bit
        // range. "date" is in no row, so every reader here must refuse it.
        QStringList accepted;
    } table[] = {
        {"real", [&](const QString& k) { return PlistValue::realValue(map, k).has_value(); },
         {"integer", "huge", "real"}},
        {"integer", [&](const QString& k) { return PlistValue::integerValue(map, k).has_value(); }, {"integer"}},
        {"boolean", [&](const QString& k) { return PlistValue::booleanValue(map, k).has_value(); }, {"true"}},
        {"string", [&](const QString& k) { return PlistValue::stringValue(map, k).has_value(); }, {"text"}},
        {"data", [&](const QString& k) { return PlistValue::dataValue(map, k).has_value(); }, {"data"}},
        {"array", [&](const QString& k) { return PlistValue::arrayValue(map, k).has_value(); }, {"array"}},
        {"dictionary", [&](const QString& k) { return PlistValue::dictionaryValue(map, k).has_value(); },
         {"dict"}},
    };
    for (const auto& row : table) {
        // Tries every reader with every key, so a wrongly accepted type fails as surely as a
        // wrongly refused one.
        for (const QString& key : map.keys() + QStringList{"missing"}) {
            SCOPED_TRACE(std::string(row.reader) + " of " + key.toStdString());
            EXPECT_EQ(row.hasValue(key), row.accepted.contains(key));
        }
    }

    EXPECT_EQ(PlistValue::realValue(map, "integer"), 7.0);
    // A double cannot hold this number exactly; the expected literal is rounded to 2^64 in the
    // same way, so the two compare equal.
    EXPECT_EQ(PlistValue::realValue(map, "huge"), 18446744073709551615.0);
    EXPECT_EQ(PlistValue::integerValue(map, "integer"), 7);
    EXPECT_EQ(PlistValue::booleanValue(map, "true"), true);
    EXPECT_EQ(PlistValue::stringValue(map, "text"), QString("7"));
    EXPECT_EQ(PlistValue::dataValue(map, "data"), QByteArray("7"));
}
