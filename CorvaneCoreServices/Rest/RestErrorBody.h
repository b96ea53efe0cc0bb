#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <source_location>

// The reading of a refused request's error body that both clients share:
// `{"error": {"code", "message", ...}}`, or the same members at the top level.
// The clients differ only in how they take the message.
namespace RestErrorBody {

struct Info {
    QString errorCode;
    QString errorDescription;
    bool operator==(const Info&) const = default;
};

using Reader = std::function<QString(const QJsonObject& errorInfo)>;

// The member's text; empty when it is absent or no text.
QString textMember(const QJsonObject& object, const char* name);

// Code and message of the "error" object with its lines ("Begin getErrorInfo ",
// "JSON - <json> ", "Error info - <pair> ", "End getErrorInfo "), else of the
// top level after the first line alone; two empty texts for what is no object.
Info read(const QJsonValue& json, const char* tag, const Reader& code, const Reader& message,
          std::source_location where = std::source_location::current());

}  // namespace RestErrorBody
