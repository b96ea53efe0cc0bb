#include "Engine/PersistentSchema.h"

#include <QDateTime>

#include <cmath>

namespace PersistentSchema {

namespace {

using enum PersistentAttribute;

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

QString createIndex(const QString& name, const QString& columns, bool unique)
{
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(unique ? QStringLiteral("UNIQUE ") : QString(), quoted(name), quoted(TableName), columns);
}

bool isNumber(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isFloatingPoint(const QVariant& value)
{
    const int id = value.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Float;
}

std::optional<QVariant> integerValue(const QVariant& value)
{
    if (!isNumber(value))
        return std::nullopt;
    if (!isFloatingPoint(value))
        return QVariant(value.toLongLong());
    const double number = value.toDouble();
    if (!std::isfinite(number))
        return std::nullopt;
    return QVariant(static_cast<qint64>(number));
}

}  // namespace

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
    QString escaped = identifier;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString column(PersistentAttribute attribute)
{
    return quoted(rawValue(attribute));
}

QString selectList()
{
    QStringList columns;
    for (const PersistentAttribute attribute : allCases<PersistentAttribute>())
        columns << column(attribute);
    return columns.join(QStringLiteral(", "));
}

QStringList migrationSteps(int fromVersion)
{
    QStringList steps;
    if (fromVersion < 1) {
        steps << createTable()
              << createIndex(QStringLiteral("CheckOutFilesDocumentID"), column(documentid), true)
              << createIndex(QStringLiteral("CheckOutFilesFullFilePath"), column(fullfilepath), false)
              << createIndex(QStringLiteral("CheckOutFilesOwnerStatus"),
                             QStringList{column(server), column(userid), column(currentstatus)}.join(", "), false);
    }
    return steps;
}

std::optional<QVariant> bindable(PersistentAttribute attribute, const QVariant& value)
{
    switch (kindOf(attribute)) {
    case AttributeKind::Text:
        if (value.metaType().id() == QMetaType::QString)
            return value;
        return std::nullopt;
    case AttributeKind::Date:
        if (value.metaType().id() == QMetaType::QDateTime && value.toDateTime().isValid())
            return QVariant(value.toDateTime().toMSecsSinceEpoch());
        return std::nullopt;
    case AttributeKind::Double:
        if (isNumber(value))
            return QVariant(value.toDouble());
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
