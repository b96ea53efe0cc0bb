#pragma once

#include "Engine/EngineResults.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Steps that the e-mail and attachment filing drivers share.
namespace AutomationFilingSupport {

// The records of a metadata file that the mail side wrote: the UTF-16 text cut
// at every ";}", a trailing empty piece kept. The trimmed text goes to standard
// output for the harness. An unreadable file gives one empty piece.
QStringList readMetadataRecords(const QString& metadataPath);

// A notification of a filing run: "Successfully saved <count> <items>" or,
// when `count` is none, "Failed to save <items> ".
void notifyOutcome(std::optional<qsizetype> count, const QString& items);

// The engine's records in their printed form, for the log.
QString printed(const QList<FilingEntry>& records);

}  // namespace AutomationFilingSupport
