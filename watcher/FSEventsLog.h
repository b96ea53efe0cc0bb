#pragma once

#include <QString>

#include <optional>

// The FS-events log: one plain UTF-8 file in the folder of the suite's own log
// files that only ever grows. Entries are written as given; the file is opened
// and closed for each one, and its folder is never made here.
namespace FSEventsLog {

QString getLogsFilePath();

// The local time of now as the log writes it, "HH.mm.ss.SSSS".
QString timeText();

struct Failure {
    // True when the file exists but could not be opened to append to it;
    // false when it could not be created.
    bool appending = false;
    QString error;
};
// Appends `entry` to the file, creating it when there is none.
std::optional<Failure> write(const QString& entry);

}  // namespace FSEventsLog
