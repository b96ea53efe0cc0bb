#pragma once

#include "AutomationSwitches/Automation.h"
#include "Foundation/Enumerations.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUtf8StringView>

#include <optional>
#include <vector>

struct sqlite3_stmt;

namespace PersistentQueries {

// The dictionary a row is read into: a record dictionary, or the form of one
// entry of retrieve(): 26 keys, three of them renamed.
enum class Form { Record, Listing };

// A column of the select list and the key it has in a dictionary of one form.
struct KeyedColumn {
    QString key;
    PersistentAttribute attribute;
    int index;  // in the select list, after the row id
};

// The texts of one read, by column: a value equal to the column's last one (the server, the user, a state) is
// given as that text again, shared, instead of a copy of its own for each of thousands of rows.
class SharedTexts {
public:
    QString text(int column, QUtf8StringView stored);

private:
    std::vector<QString> m_last;
};

// Records of a listing, each beside the image of the row it was read from: the row's stored values, byte for
// byte. Two rows of the same image give the same record.
struct ImagedRecords {
    QList<CacheRecord> records;
    QList<QByteArray> images;
};

// Builds the record of each row of a statement that selects recordColumns(), in one pass over its columns. Of a
// listing, a row of the image of a record of the earlier listing (in the same order of document ids) is given as
// that record again: a listing of thousands of records that mostly stay as they were makes and frees only the
// records that changed.
class RecordReader {
public:
    explicit RecordReader(Form form, ImagedRecords earlier = {});

    CacheRecord recordOf(sqlite3_stmt* rows);
    qsizetype earlierCount() const { return m_earlier.records.size(); }
    // Adds the row's record and its image to the listing.
    void addTo(ImagedRecords& listing, sqlite3_stmt* rows);
    // The text of the attribute's column as the record gives it; none when it holds no value.
    std::optional<QString> textOf(sqlite3_stmt* rows, PersistentAttribute attribute);

private:
    // The earlier record of the row whose image m_image holds; none when none is of that image.
    std::optional<qsizetype> earlierOf(sqlite3_stmt* rows);
    static QString idOf(const CacheRecord& record);

    Form m_form;
    const std::vector<KeyedColumn>& m_columns;
    const ImagedRecords m_earlier;
    // Where the document id stands in the select list.
    int m_documentID;
    // The earlier record that the next row is compared with first.
    qsizetype m_next = 0;
    QByteArray m_image;
    SharedTexts m_texts;
};

// Where the attribute's column stands in recordColumns()' select list.
int columnIndex(PersistentAttribute attribute);

}  // namespace PersistentQueries
