/*
 * Turns the attributes of a record into the SQL that creates, indexes and selects their table, and
 * converts values on their way into and out of its columns. The kind of an attribute decides three
 * things together: the column's declared type, what may be bound to it and how a stored value is
 * read back. Identifiers taken from the enumeration are quoted before they enter a statement. The
 * functions only build text and values; the caller runs the statements, in the order given.
 */
#include "Engine/PersistentSchema.h"

#include "Engine/CheckInJournal.h"
#include "Platform/PlistValue.h"

#include <QDateTime>

#include <cmath>

namespace PersistentSchema {

namespace {

using enum PersistentAttribute;

// Numbers are NOT NULL with a default of 0, while texts and dates may be NULL, which is how a
// record without that value is stored and why readable() tests only those two kinds for null.
QString columnDefinition(PersistentAttribute attribute)
{
    switch (kindOf(attribute)) {
    case AttributeKind::Text:
        return column(attribute) + QStringLiteral(" TEXT");
    case AttributeKind::Date:
        return column(attribute) + QStringLiteral(" INTEGER");
    case AttributeKind::Double:
        return column(attribute) + QStringLiteral(" REAL NOT NULL DEFAULT 0");
    case AttributeKind::Integer:
        return column(attribute) + QStringLiteral(" INTEGER NOT NULL DEFAULT 0");
    }
    return {};
}

QString createTable()
{
    // AUTOINCREMENT: a row id is never handed out twice, so a row id read
    // earlier can only name the row it named then.
    QStringList columns{quoted(QStringLiteral("rowid")) + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT")};
    for (const PersistentAttribute attribute : allCases<PersistentAttribute>())
        columns << columnDefinition(attribute);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(TableName), columns.join(QStringLiteral(", ")));
}

// The columns must arrive quoted and joined, since they go into the statement as they are. Without
// ifMissing the statement fails on a file that already has the index.
QString createIndex(const QString& name, const QString& columns, bool unique, bool ifMissing = false)
{
    return QStringLiteral("CREATE %1INDEX %2%3 ON %4 (%5)")
        .arg(unique ? QStringLiteral("UNIQUE ") : QString(), ifMissing ? QStringLiteral("IF NOT EXISTS ") : QString(),
             quoted(name), quoted(TableName), columns);
}

// The listing of the signed-in user reads its records in the order of their document ids: this index gives
// them in that order, where the owner's other indexes leave SQLite to sort them first.
const QString kOwnerDocumentIndex = QStringLiteral("CheckOutFilesOwnerDocument");

// Integers of any width; a real counts by its whole part, as a number object's
// integer value would, and a real whose whole part lies beyond the 64-bit
// integers fits no column.
std::optional<QVariant> integerValue(const QVariant& value)
{
    // Integers are tried first because a double holds only 53 bits: 9007199254740993 would come
    // back as 9007199254740992.
    if (const std::optional<qint64> integer = PlistValue::asInteger(value))
        return QVariant(*integer);
    constexpr double kBound = 9223372036854775808.0;  // 2^63
    const std::optional<double> real = PlistValue::asReal(value);
    // The lower bound is allowed and the upper one is not, as the 64-bit range runs from -2^63 to
    // 2^63 - 1. The cast below is undefined outside it. 2.9 gives 2 and -2.9 gives -2.
    if (!real || !std::isfinite(*real) || std::trunc(*real) < -kBound || std::trunc(*real) >= kBound)
        return std::nullopt;
    return QVariant(static_cast<qint64>(*real));
}

}  // namespace

// An attribute not listed here becomes text. Changing the kind of an existing attribute does not
// alter the column type in files already created.
AttributeKind kindOf(PersistentAttribute attribute)
{
    switch (attribute) {
    case createDate:
    case lastModifiedDate:
        return AttributeKind::Date;
    case filesize:
        return AttributeKind::Double;
    case processid:
    case retrycount:
    case mappingcode:
        return AttributeKind::Integer;
    default:
        return AttributeKind::Text;
    }
}

std::optional<PersistentAttribute> attributeNamed(const QString& name)
{
    return fromRawValue<PersistentAttribute>(name);
}

QString quoted(const QString& identifier)
{
    // A quote inside the name is doubled so that it does not end the identifier: a"b becomes
    // "a""b".
    QString escaped = identifier;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString column(PersistentAttribute attribute)
{
    return quoted(rawValue(attribute));
}

QString selectList(const QString& qualifier)
{
    // The qualifier is not quoted here: f gives f."server".
    const QString prefix = qualifier.isEmpty() ? QString() : qualifier + QLatin1Char('.');
    QStringList columns;
    for (const PersistentAttribute attribute : allCases<PersistentAttribute>())
        columns << prefix + column(attribute);
    return columns.join(QStringLiteral(", "));
}

// A new file reports version 0 and gets the table first, then the indexes on it. An attribute
// added to the enumeration reaches only new files through createTable(); existing files need a
// step of their own.
QStringList migrationSteps(int fromVersion)
{
    QStringList steps;
    if (fromVersion < 1) {
        // SQLite counts NULLs as distinct in a unique index, so it refuses a repeated document id
        // but not several rows without one.
        steps << createTable()
              << createIndex(QStringLiteral("CheckOutFilesDocumentID"), column(documentid), true)
              << createIndex(QStringLiteral("CheckOutFilesFullFilePath"), column(fullfilepath), false)
              << createIndex(QStringLiteral("CheckOutFilesOwnerStatus"),
                             QStringList{column(server), column(userid), column(currentstatus)}.join(", "), false);
    }
    steps << CheckInJournal::migrationSteps(fromVersion);
    // The badge's count of failures is answered from this index alone, without reading a row.
    if (fromVersion < 4)
        steps << createIndex(QStringLiteral("CheckOutFilesOwnerStatusAccess"),
                             QStringList{column(server), column(userid), column(currentstatus), column(accesspermission)}
                                 .join(", "),
                             false);
    return steps;
}

// Each name here needs its statement in addedIndexSteps(): the store counts these names in the
// file, and one that is never created would send every set-up through the locked layout change.
QStringList addedIndexNames() { return {kOwnerDocumentIndex}; }

QStringList addedIndexSteps()
{
    return {createIndex(kOwnerDocumentIndex, QStringList{column(server), column(userid), column(documentid)}.join(", "),
                        false, true)};
}

std::optional<QVariant> bindable(PersistentAttribute attribute, const QVariant& value)
{
    switch (kindOf(attribute)) {
    case AttributeKind::Text:
        if (const std::optional<QString> text = PlistValue::asString(value))
            return QVariant(*text);
        return std::nullopt;
    case AttributeKind::Date:
        // The type must be QDateTime itself, so a text that could be converted to a date is
        // refused. 1.5 seconds after the epoch is bound as 1500.
        if (value.metaType().id() == QMetaType::QDateTime && value.toDateTime().isValid())
            return QVariant(value.toDateTime().toMSecsSinceEpoch());
        return std::nullopt;
    case AttributeKind::Double:
        if (const std::optional<double> real = PlistValue::asReal(value))
            return QVariant(*real);
        return std::nullopt;
    case AttributeKind::Integer:
        return integerValue(value);
    }
    return std::nullopt;
}

std::optional<QVariant> readable(PersistentAttribute attribute, const QVariant& stored)
{
    switch (kindOf(attribute)) {
    case AttributeKind::Text:
        if (stored.isNull())
            return std::nullopt;
        return QVariant(stored.toString());
    case AttributeKind::Date:
        if (stored.isNull())
            return std::nullopt;
        return QVariant(QDateTime::fromMSecsSinceEpoch(stored.toLongLong(), Qt::UTC));
    case AttributeKind::Double:
        return QVariant(stored.toDouble());
    case AttributeKind::Integer:
        return QVariant(stored.toLongLong());
    }
    return std::nullopt;
}

QString kindName(const QVariant& value)
{
    return value.isValid() ? QString::fromLatin1(value.metaType().name()) : QStringLiteral("no value");
}

}  // namespace PersistentSchema
