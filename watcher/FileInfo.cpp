/*
 * Converts the record of a tracked document to JSON and back, with each field optional in memory.
 * Writing turns an unset field into null; reading checks every value's type and range through the
 * small helpers, and a value that fails reads as unset, just like a missing key. fromJson() then
 * accepts the record only if all fields but signalLearnt are set, so callers get either a whole
 * record or one equal to FileInfo().
 */
#include "FileInfo.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

const QString kPid = QStringLiteral("pid_t");
const QString kOpen = QStringLiteral("open");
const QString kDocumentID = QStringLiteral("documentID");
const QString kDocumentPath = QStringLiteral("documentPath");
// The stored files have always used this spelling.
const QString kReadyForPolling = QStringLiteral("readForPolling");
const QString kHolding = QStringLiteral("holding");
const QString kRetryCount = QStringLiteral("retryCount");
const QString kPersistData = QStringLiteral("persistData");
const QString kServer = QStringLiteral("server");
const QString kSignalLearnt = QStringLiteral("signalLearnt");

template <typename Value>
QJsonValue jsonOf(const std::optional<Value>& value)
{
    if (!value)
        return QJsonValue(QJsonValue::Null);
    // Integers are cast because std::int64_t and qint64 can be different types of the same width,
    // which would leave the choice of QJsonValue constructor ambiguous. bool counts as integral
    // too and is kept out, so it is stored as true or false; a 1 would be refused by booleanOf().
    if constexpr (std::is_integral_v<Value> && !std::is_same_v<Value, bool>)
        return QJsonValue(qint64(*value));
    else
        return QJsonValue(*value);
}

std::optional<bool> booleanOf(const QJsonValue& value)
{
    return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

std::optional<QString> textOf(const QJsonValue& value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// A JSON number without a fraction that lies in [minimum, maximum].
std::optional<std::int64_t> integerOf(const QJsonValue& value, std::int64_t minimum, std::int64_t maximum)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // A whole number written as 3.0 passes, 3.5 does not.
    if (!std::isfinite(number) || std::trunc(number) != number)
        return std::nullopt;
    // Beyond 2^63 the conversion below is undefined.
    if (number < -9.2e18 || number > 9.2e18)
        return std::nullopt;
    // toInteger() keeps whole numbers beyond 2^53 exact where the double has already rounded:
    // 9007199254740993 would come out as 9007199254740992. The cast double is only the fallback
    // value.
    const qint64 integer = value.toInteger(std::int64_t(number));
    // This keeps the narrowing of the pid in fromJson() from wrapping: 3000000000 exceeds the
    // 32-bit maximum of 2147483647 and is refused.
    if (integer < minimum || integer > maximum)
        return std::nullopt;
    return integer;
}

}  // namespace

// The retry count starts at 0 and signalLearnt stays unset. The path comes after the two adjacent
// flags here, not in field order, so a caller has to keep polling and holding apart by position.
FileInfo::FileInfo(std::int32_t id, bool isOpen, const QString& docID, bool polling, bool isHolding,
                   const QString& path, const QString& serverURL, bool persist)
    : pid(id), open(isOpen), documentID(docID), documentPath(path), readyForPolling(polling), holding(isHolding),
      retryCount(0), persistData(persist), server(serverURL)
{
}

QByteArray FileInfo::toJson() const
{
    const QJsonObject object{{kPid, jsonOf(pid)},
                             {kOpen, jsonOf(open)},
                             {kDocumentID, jsonOf(documentID)},
                             {kDocumentPath, jsonOf(documentPath)},
                             {kReadyForPolling, jsonOf(readyForPolling)},
                             {kHolding, jsonOf(holding)},
                             {kRetryCount, jsonOf(retryCount)},
                             {kPersistData, jsonOf(persistData)},
                             {kServer, jsonOf(server)},
                             {kSignalLearnt, jsonOf(signalLearnt)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

FileInfo FileInfo::fromJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Valid JSON that is not an object, such as an array, is refused as well.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonObject object = document.object();
    FileInfo record;
    const std::optional<std::int64_t> pid = integerOf(object.value(kPid), std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max());
    if (pid)
        record.pid = std::int32_t(*pid);
    record.open = booleanOf(object.value(kOpen));
    record.documentID = textOf(object.value(kDocumentID));
    record.documentPath = textOf(object.value(kDocumentPath));
    record.readyForPolling = booleanOf(object.value(kReadyForPolling));
    record.holding = booleanOf(object.value(kHolding));
    record.retryCount = integerOf(object.value(kRetryCount), std::numeric_limits<std::int64_t>::min(),
                                  std::numeric_limits<std::int64_t>::max());
    record.persistData = booleanOf(object.value(kPersistData));
    record.server = textOf(object.value(kServer));
    record.signalLearnt = booleanOf(object.value(kSignalLearnt));
    // The test is whether each field is set, not what it holds, so open = false or an empty
    // documentID still counts as present.
    const bool whole = record.pid && record.open && record.documentID && record.documentPath &&
                       record.readyForPolling && record.holding && record.retryCount && record.persistData &&
                       record.server;
    return whole ? record : FileInfo();
}
