#include "Engine/PersistentRecordReader.h"

#include "Engine/PersistentSchema.h"

#include <QAnyStringView>
#include <QDateTime>

#include <algorithm>
#include <cstring>
#include <map>

#include <sqlite3.h>

namespace PersistentQueries {

namespace {

QString listingKey(PersistentAttribute attribute)
{
    switch (attribute) {
    case PersistentAttribute::docid:
        return QStringLiteral("id");
    case PersistentAttribute::database:
        return QStringLiteral("db");
    case PersistentAttribute::documentname:
        return QStringLiteral("document");
    default:
        return rawValue(attribute);
    }
}


std::vector<KeyedColumn> keyedColumnsOf(Form form)
{
    std::vector<KeyedColumn> columns;
    const auto attributes = allCases<PersistentAttribute>();
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        if (form == Form::Listing && attributes[i] == PersistentAttribute::application)
            continue;
        columns.push_back({form == Form::Listing ? listingKey(attributes[i]) : rawValue(attributes[i]), attributes[i],
                           int(i) + 1});
    }
    std::sort(columns.begin(), columns.end(),
              [](const KeyedColumn& a, const KeyedColumn& b) { return a.key < b.key; });
    return columns;
}

// In the order of their keys, as the dictionary keeps them.
const std::vector<KeyedColumn>& keyedColumns(Form form)
{
    static const std::vector<KeyedColumn> record = keyedColumnsOf(Form::Record);
    static const std::vector<KeyedColumn> listing = keyedColumnsOf(Form::Listing);
    return form == Form::Listing ? listing : record;
}

using Entries = std::map<QString, std::optional<QVariant>>;

Entries emptyEntriesOf(Form form)
{
    Entries entries;
    for (const KeyedColumn& column : keyedColumns(form))
        entries.emplace_hint(entries.end(), column.key, std::nullopt);
    return entries;
}

// Every key of the form, in the order of keyedColumns(), without a value. A row's dictionary starts as a copy,
// which takes the tree as it stands, where inserting the keys one by one would compare each with the last.
const Entries& emptyEntries(Form form)
{
    static const Entries record = emptyEntriesOf(Form::Record);
    static const Entries listing = emptyEntriesOf(Form::Listing);
    return form == Form::Listing ? listing : record;
}

// A column's value as it is stored, in the kinds Qt's driver gives: a whole number, a real, a text, bytes or none.
QVariant storedValue(sqlite3_stmt* rows, int index)
{
    switch (sqlite3_column_type(rows, index)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(rows, index)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(rows, index));
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_BLOB: {
        const char* bytes = static_cast<const char*>(sqlite3_column_blob(rows, index));
        return QVariant(QByteArray(bytes, sqlite3_column_bytes(rows, index)));
    }
    default: {
        // The text first, then its length, so that the length is that of the text as given.
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(rows, index));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(rows, index)));
    }
    }
}


// The value as callers get it, as readable() gives it from storedValue(), without a value in between for the
// kinds that the columns hold.
std::optional<QVariant> readableValue(sqlite3_stmt* rows, const KeyedColumn& column, SharedTexts& texts)
{
    const int type = sqlite3_column_type(rows, column.index);
    switch (PersistentSchema::kindOf(column.attribute)) {
    case PersistentSchema::AttributeKind::Text:
        if (type == SQLITE_NULL)
            return std::nullopt;
        if (type == SQLITE_TEXT) {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(rows, column.index));
            return QVariant(texts.text(column.index, QUtf8StringView(text, sqlite3_column_bytes(rows, column.index))));
        }
        break;
    case PersistentSchema::AttributeKind::Date:
        if (type == SQLITE_NULL)
            return std::nullopt;
        if (type == SQLITE_INTEGER)
            return QVariant(QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(rows, column.index), Qt::UTC));
        break;
    case PersistentSchema::AttributeKind::Double:
        if (type == SQLITE_FLOAT)
            return QVariant(sqlite3_column_double(rows, column.index));
        break;
    case PersistentSchema::AttributeKind::Integer:
        if (type == SQLITE_INTEGER)
            return QVariant(qint64(sqlite3_column_int64(rows, column.index)));
        break;
    }
    return PersistentSchema::readable(column.attribute, storedValue(rows, column.index));
}

// The row's stored values, byte for byte, after its row id: each column's kind, and its number or the length
// and bytes of its text.
void imageOf(sqlite3_stmt* rows, QByteArray& image)
{
    image.resize(0);
    // Written in place: thousands of rows of some thirty pieces each.
    const auto addBytes = [&](const void* bytes, qsizetype length) {
        // SQLite gives no bytes at all for an empty blob.
        if (length == 0)
            return;
        const qsizetype at = image.size();
        image.resize(at + length);
        std::memcpy(image.data() + at, bytes, std::size_t(length));
    };
    const auto add = [&](const auto& value) { addBytes(&value, sizeof value); };
    const int columns = sqlite3_column_count(rows);
    for (int index = 1; index < columns; ++index) {
        const int type = sqlite3_column_type(rows, index);
        add(char(type));
        switch (type) {
        case SQLITE_INTEGER:
            add(sqlite3_column_int64(rows, index));
            break;
        case SQLITE_FLOAT:
            add(sqlite3_column_double(rows, index));
            break;
        case SQLITE_NULL:
            break;
        default: {
            // The bytes first, then their length, so that the length is that of the bytes as given.
            const void* bytes = type == SQLITE_BLOB ? sqlite3_column_blob(rows, index) : sqlite3_column_text(rows, index);
            const int length = sqlite3_column_bytes(rows, index);
            add(length);
            addBytes(bytes, length);
        }
        }
    }
}

}  // namespace

QString SharedTexts::text(int column, QUtf8StringView stored)
{
    if (std::size_t(column) >= m_last.size())
        m_last.resize(std::size_t(column) + 1);
    QString& last = m_last[std::size_t(column)];
    if (last.isNull() || !QAnyStringView::equal(last, stored))
        last = stored.toString();
    return last;
}

int columnIndex(PersistentAttribute attribute)
{
    const auto attributes = allCases<PersistentAttribute>();
    return int(std::find(attributes.begin(), attributes.end(), attribute) - attributes.begin()) + 1;
}

RecordReader::RecordReader(Form form, ImagedRecords earlier)
    : m_form(form)
    , m_columns(keyedColumns(form))
    , m_earlier(earlier.images.size() == earlier.records.size() ? std::move(earlier) : ImagedRecords())
    , m_documentID(columnIndex(PersistentAttribute::documentid))
{
}

CacheRecord RecordReader::recordOf(sqlite3_stmt* rows)
{
    Entries entries = emptyEntries(m_form);
    auto entry = entries.begin();
    for (const KeyedColumn& column : m_columns)
        (entry++)->second = readableValue(rows, column, m_texts);
    return CacheRecord(std::move(entries));
}

void RecordReader::addTo(ImagedRecords& listing, sqlite3_stmt* rows)
{
    imageOf(rows, m_image);
    if (const std::optional<qsizetype> earlier = earlierOf(rows)) {
        listing.records << m_earlier.records[*earlier];
        listing.images << m_earlier.images[*earlier];
        return;
    }
    listing.records << recordOf(rows);
    listing.images << m_image;
}

std::optional<QString> RecordReader::textOf(sqlite3_stmt* rows, PersistentAttribute attribute)
{
    const KeyedColumn column{{}, attribute, columnIndex(attribute)};
    const std::optional<QVariant> value = readableValue(rows, column, m_texts);
    return value ? std::optional<QString>(value->toString()) : std::nullopt;
}

std::optional<qsizetype> RecordReader::earlierOf(sqlite3_stmt* rows)
{
    const QList<QByteArray>& images = m_earlier.images;
    if (m_next >= images.size())
        return std::nullopt;
    // Mostly the row is of the image of the next earlier record, its id with the rest.
    if (images[m_next] == m_image)
        return m_next++;
    if (sqlite3_column_type(rows, m_documentID) != SQLITE_TEXT)
        return std::nullopt;
    // Out of step, or changed: the earlier records of ids before this one are gone since, or were not read again.
    const QUtf8StringView id(reinterpret_cast<const char*>(sqlite3_column_text(rows, m_documentID)),
                             sqlite3_column_bytes(rows, m_documentID));
    const qsizetype first = m_next;
    while (m_next < images.size() && QAnyStringView::compare(idOf(m_earlier.records[m_next]), id) < 0)
        ++m_next;
    if (m_next >= images.size() || !QAnyStringView::equal(idOf(m_earlier.records[m_next]), id))
        return std::nullopt;
    const qsizetype found = m_next++;
    return found != first && images[found] == m_image ? std::optional(found) : std::nullopt;
}

// Empty for a record without a text id, which sorts before every id.
QString RecordReader::idOf(const CacheRecord& record)
{
    const std::optional<QVariant> id = record.value(rawValue(PersistentAttribute::documentid));
    return id && id->metaType().id() == QMetaType::QString ? id->toString() : QString();
}

}  // namespace PersistentQueries
