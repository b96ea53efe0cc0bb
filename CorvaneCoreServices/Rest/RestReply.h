#pragma once

#include "Foundation/Enumerations.h"
#include "Platform/HTTPURLResponse.h"
#include "Platform/URLError.h"
#include "Session/Global.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <source_location>
#include <utility>

// The first steps of every REST completion handler, one routine each for
// both clients: the response dumped with its session fields masked, the
// transport error, the body read as JSON. Their lines carry the caller's
// file and function and the line of the routine's own statement, and are
// built only when the level lets them through.
namespace RestReply {

// A line that a shared routine writes for its caller: under the file and
// function of `where`, at the line of `statement`, the routine's own.
template <typename Message>
void logAt(const std::source_location& where, LogLevel level, const char* tag, Message&& message,
           std::source_location statement = std::source_location::current())
{
    Global::loggingPrint(std::forward<Message>(message), level, tag, where.file_name(), where.function_name(),
                         statement.line());
}

// Where a handler writes the members that every result record has.
struct StateView {
    ApiReturnState& state;
    QString& errorCode;
    QString& errorDescription;
};
template <typename Result>
StateView stateOf(Result& result)
{
    return StateView{result.state, result.errorCode, result.errorDescription};
}

void dumpResponse(const HTTPURLResponse& response, LogLevel level, const char* tag,
                  std::source_location where = std::source_location::current(),
                  std::source_location statement = std::source_location::current());
// The response dumped at `responseLevel`; a transport error logged at
// `errorLevel` and taken: Error with its description.
void takeDelivery(StateView result, const std::optional<HTTPURLResponse>& response, const std::optional<URLError>& error,
                  LogLevel responseLevel, LogLevel errorLevel, const char* tag,
                  std::source_location where = std::source_location::current());
// The body as JSON (only an object or an array is; an empty body is not).
// Else none, "Error - <description>" logged at Error and the result Error
// with the parse error's code (Qt's number), described by the reply's HTTP
// status: a 503 with an empty body is "HTTP 503 Service Unavailable", not
// the JSON reader's complaint.
std::optional<QJsonValue> parseInto(StateView result, const QByteArray& body,
                                    const std::optional<HTTPURLResponse>& response, const char* tag,
                                    std::source_location where = std::source_location::current());

}  // namespace RestReply
