#pragma once

#include "Foundation/Enumerations.h"
#include "Platform/StreamedBody.h"
#include "Rest/RestReply.h"
#include "Session/Global.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <source_location>

// The frame of the four upload entry points (a replace, a new version, a new
// document and a filed e-mail), alike in every client version: an empty path
// asks for nothing, a refused permission stops the upload, the file is typed
// and opened once, and the client's own request sends it. The clients word
// the lines differently; each is written under the entry point's position.
namespace UploadEntry {

// An entry point's lines under `tag`; an empty line is not written.
struct Lines {
    const char* tag;
    QString begin;  // Info
    QString end;    // Info, once a file was opened or could not be
    // Info, right after `begin`, before anything is checked.
    QString afterBegin;
    // Debug, once the file is typed and before it is opened.
    QStringList beforeOpen;
    // Debug, followed by the path, when the file cannot be opened for reading.
    QString unreadable;
    // Debug, followed by the size, once the file is open.
    QString size;
    // The client's answer to a file that cannot be opened: an Error that names
    // it, or the result as it was made.
    bool unreadableIsError = false;
};

template <typename Result>
struct Steps {
    // The permission query that may stop the upload; none: it always may go on.
    std::function<std::optional<Result>()> refused;
    // The client's request with the open file and the file's document class and type.
    std::function<Result(const std::shared_ptr<const OpenedFile>& file, const Global::DocumentClassType& classType)>
        send;
};

// The file opened for `result`, or none with the result saying so as `lines` ask.
std::shared_ptr<const OpenedFile> open(const QString& filePath, RestReply::StateView result, const Lines& lines,
                                       const std::source_location& where);
void write(const QString& line, LogLevel level, const Lines& lines, const std::source_location& where,
           std::source_location statement = std::source_location::current());

template <typename Result>
Result run(const QString& filePath, const Lines& lines, const Steps<Result>& steps,
           std::source_location where = std::source_location::current())
{
    write(lines.begin, LogLevel::Info, lines, where);
    write(lines.afterBegin, LogLevel::Info, lines, where);
    if (filePath.isEmpty())
        return {};
    if (steps.refused) {
        if (std::optional<Result> refused = steps.refused())
            return *refused;
    }
    const Global::DocumentClassType classType = Global::getDocumentClassType(filePath);
    for (const QString& line : lines.beforeOpen)
        write(line, LogLevel::Debug, lines, where);
    Result result;
    if (const std::shared_ptr<const OpenedFile> file = open(filePath, RestReply::stateOf(result), lines, where))
        result = steps.send(file, classType);
    write(lines.end, LogLevel::Info, lines, where);
    return result;
}

}  // namespace UploadEntry
