#pragma once

#include "AutomationSwitches/Automation.h"
#include "Foundation/Enumerations.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The table of checked-out documents as SQLite holds it: one column per
// attribute of the record, named by the attribute's raw value. Dates are kept
// as whole milliseconds since the epoch, so they read back exactly as written.
namespace PersistentSchema {

inline const QString TableName = QStringLiteral("CheckOutFiles");
// The newest layout this program knows; a file of a later one is never written.
constexpr int SchemaVersion = 4;

enum class AttributeKind { Text, Date, Double, Integer };

AttributeKind kindOf(PersistentAttribute attribute);
// The attribute an outside name stands for; none for any other text.
std::optional<PersistentAttribute> attributeNamed(const QString& name);
// A double-quoted SQL identifier: "database" and "type" are SQL words.
QString quoted(const QString& identifier);
QString column(PersistentAttribute attribute);
// Every column in the enumeration's order, for a SELECT of whole records; each of the table named `qualifier`
// where given.
QString selectList(const QString& qualifier = QString());

// The statements that bring a file of `fromVersion` up to SchemaVersion, in order.
QStringList migrationSteps(int fromVersion);
// Indexes that a file of the current layout gains where it lacks them, each made only if missing. They leave
// the layout's number as it is, so an earlier program still opens the file (and keeps them up to date).
QStringList addedIndexNames();
QStringList addedIndexSteps();

// The value as the column binds it, or none when its kind does not fit the attribute.
std::optional<QVariant> bindable(PersistentAttribute attribute, const QVariant& value);
// A stored column value as callers get it: QString, QDateTime (UTC), double or
// qint64; none for a text or date that holds no value.
std::optional<QVariant> readable(PersistentAttribute attribute, const QVariant& stored);
// A short description of the value's kind for log lines.
QString kindName(const QVariant& value);

}  // namespace PersistentSchema
