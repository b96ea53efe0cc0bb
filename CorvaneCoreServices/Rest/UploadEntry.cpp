/*
 * Opens the file to upload and writes the log lines around that step for the run template, which
 * hands the shared open file to the client's request.
 */
#include "Rest/UploadEntry.h"

#include "Session/SourceLog.h"

void UploadEntry::write(const QString& line, LogLevel level, const Lines& lines, const std::source_location& where,
                        std::source_location statement)
{
    SourceLog::write(line, level, lines.tag, where, statement);
}

std::shared_ptr<const OpenedFile> UploadEntry::open(const QString& filePath, RestReply::StateView result,
                                                    const Lines& lines, const std::source_location& where)
{
    std::shared_ptr<const OpenedFile> file = OpenedFile::open(filePath);
    if (!file) {
        write(lines.unreadable + filePath, LogLevel::Debug, lines, where);
        // Without the flag the result keeps the values it was made with, and the null return alone
        // tells the caller that there is nothing to send.
        if (lines.unreadableIsError) {
            result.state = ApiReturnState::Error;
            result.errorDescription = QStringLiteral("The file \"%1\" could not be opened for reading.").arg(filePath);
        }
        return nullptr;
    }
    write(lines.size + QString::number(file->size()), LogLevel::Debug, lines, where);
    return file;
}
