#pragma once

#include "Engine/EngineResults.h"
#include "Foundation/Enumerations.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Steps that the e-mail and attachment filings share: the automation drivers'
// and the integration application's filing window.
namespace AutomationFilingSupport {

// The records of a metadata file that the mail side wrote: the UTF-16 text cut
// at every ";}", a trailing empty piece kept. An unreadable file gives one empty piece.
QStringList metadataRecords(const QString& metadataPath);
// The same, with the trimmed text on standard output for the harness.
QStringList readMetadataRecords(const QString& metadataPath);

// The exports of the e-mails a run filed.
QStringList filedExports(const QList<EmailMetaData>& filed);

// What is left to file of a metadata file's records once a run filed the
// exports in `filed`: each record that still names an export the server did not
// take and that is still there, without its pairs naming the others. A record
// that names no such export is left out.
QStringList recordsLeftToFile(const QStringList& records, const QStringList& filed);

// After a run that filed `filed`: true when something is left to file, and the
// metadata file then names only that, beside its exports and side file, for
// another run; false when nothing is left, so the metadata files may go.
bool keepWhatIsLeftToFile(const QString& metadataPath, const QStringList& filed);

// The list of filed e-mails that the mail side reads: subject to message id,
// of two equal subjects the later's; written whole, readable by the user alone.
// A failure is logged.
void writeEmailFilingSuccessList(const QList<EmailMetaData>& filed);

// The mail client of the mode (SaveOutlookMail or SaveAppleMail) marks the
// messages it handed over as filed into `folderID`; any other mode marks nothing.
void markEmailsAsFiled(Mode mode, const QString& folderID);

// A notification of a filing run: "Successfully saved <count> <items>" or,
// when `count` is none, "Failed to save <items> ".
void notifyOutcome(std::optional<qsizetype> count, const QString& items);

// The engine's records in their printed form, for the log.
QString printed(const QList<FilingEntry>& records);

}  // namespace AutomationFilingSupport
