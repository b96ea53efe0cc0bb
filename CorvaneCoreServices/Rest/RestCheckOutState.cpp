/*
 * Fills a check-out record from a document's profile in two stages. read first gathers the
 * required members as optionals and copies them only when all are present; for a document in use,
 * readInUse then adds the holder. Log lines carry the calling operation's location.
 */
#include "Rest/RestCheckOutState.h"

#include "Rest/RestReplyShape.h"
#include "Session/SourceLog.h"

namespace {

using RestReplyShape::boolean;
using RestReplyShape::text;

void readInUse(CheckedOutResult& result, const QJsonObject& data, const RestCheckOutState::Reading& reading,
               const std::source_location& where)
{
    // The default argument is evaluated at each call of the lambda, so every line records its own
    // statement while `where` stays the operation.
    const auto log = [&](const QString& line, std::source_location statement = std::source_location::current()) {
        SourceLog::write(line, LogLevel::Debug, reading.tag, where, statement);
    };
    log(reading.inUseBegins);
    const std::optional<QString> user = text(data, "in_use_by");
    // No holder is no failure: the record keeps its Success, and the closing log line is skipped.
    if (!user)
        return;
    log(QStringLiteral("in_use_by: ") + *user);
    // A missing description becomes empty text and does not discard the holder.
    const QString description = text(data, "in_use_by_description").value_or(QString());
    log(QStringLiteral("in_use_by_description: ") + description);
    result.InUseBy = *user;
    result.InUseByDescription = description;
    if (!reading.describedAs.isEmpty())
        log(reading.describedAs + description);
    log(reading.inUseEnds);
}

}  // namespace

void RestCheckOutState::read(CheckedOutResult& result, const QJsonValue& json, const Reading& reading,
                             std::source_location where)
{
    SourceLog::write(reading.assigningBegins, LogLevel::Debug, reading.tag, where);
    const std::optional<QJsonObject> data = RestReplyShape::dataObject(json);
    if (!data)
        return;
    const std::optional<bool> checkedOut = boolean(*data, "is_checked_out");
    const std::optional<QString> name = text(*data, "name");
    const std::optional<bool> inUse = boolean(*data, reading.inUseMember);
    const std::optional<QString> extension = text(*data, "extension");
    const std::optional<QString> access = text(*data, "access");
    const std::optional<QString> operatorName = text(*data, "operator");
    const std::optional<QString> author = text(*data, "author");
    // Nothing has been assigned up to here, so returning leaves the record, its state included, as
    // the caller passed it.
    if (!checkedOut || !name || !inUse || !extension || !access || !operatorName || !author)
        return;
    SourceLog::write(reading.assigningEnds, LogLevel::Debug, reading.tag, where);
    result.isCheckedOut = *checkedOut;
    result.fullFileName = *name;
    result.IsInUse = *inUse;
    result.fileExt = *extension;
    result.operatorName = *operatorName;
    result.author = *author;
    // An unfamiliar access text does not fail the reading; it becomes unknown.
    result.access = fromRawValue<Access_Level>(*access).value_or(Access_Level::unknown);
    result.docProfile = *data;
    result.state = ApiReturnState::Success;
    // Runs after Success is set, so missing holder details cannot undo the reading.
    if (*inUse)
        readInUse(result, *data, reading, where);
}
