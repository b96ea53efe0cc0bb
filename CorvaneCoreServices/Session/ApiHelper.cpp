/*
 * Turns ids, time stamps and server error replies into plain values, with an empty or absent value
 * for input that does not fit. getErrorInfo chooses the object to read and leaves the reading to
 * getErrorCode and getErrorMessage; getErrorDescription combines the pieces of a document id with
 * the same message lookup. convertDate matches the stamp itself and uses zoneOffset for its end.
 * The calls share no changing state, so their order does not matter.
 */
#include "Session/ApiHelper.h"

#include "Foundation/Enumerations.h"
#include "Foundation/ExtendDate.h"
#include "Session/Global.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimeZone>

namespace {

const QString Tag = QStringLiteral("HLP");

// A number, a null and a missing key all count as empty: {"code":404} gives no code,
// {"code":"404"} gives "404".
QString stringValue(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

QString printed(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Seconds east of UTC of "+hhmm", "-hh:mm" or "Z"; none for anything else.
std::optional<int> zoneOffset(const QString& text)
{
    if (text == QLatin1String("Z"))
        return 0;
    static const QRegularExpression offset(QStringLiteral("^([+-])(\\d{2}):?(\\d{2})$"));
    const QRegularExpressionMatch match = offset.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int hours = match.captured(2).toInt();
    const int minutes = match.captured(3).toInt();
    if (hours > 18 || minutes > 59)
        return std::nullopt;
    // The sign applies to hours and minutes together: "-05:30" is (5 * 60 + 30) * 60 = 19800,
    // returned as -19800.
    const int seconds = (hours * 60 + minutes) * 60;
    return match.captured(1) == QLatin1String("-") ? -seconds : seconds;
}

}  // namespace

ApiHelper::ApiHelper() : DOWNLOAD_PATH(Global::getDownloadDirectory()) {}

ApiHelper::~ApiHelper() = default;

std::uint32_t ApiHelper::notificationIdentifer() const
{
    return QRandomGenerator::global()->generate();
}

QString ApiHelper::getLibraryId(const QString& documentID) const
{
    QString library;
    QString number;
    QString version;
    // An unusable id leaves the three strings as they are, so they must start empty for the result
    // to signal failure.
    getDocumentInfo(documentID, library, number, version);
    return library;
}

QString ApiHelper::getLibId(const QString& folderId) const
{
    const QStringList pieces = folderId.split('!');
    return pieces.size() == 2 ? pieces.first() : QString();
}

void ApiHelper::getDocumentInfo(const QString& documentID, QString& database, QString& docID,
                                QString& version) const
{
    Global::getDocumentInfo(documentID, database, docID, version);
}

// The server writes its time stamps in one fixed form; reading them by hand
// keeps the user's locale (digits, calendar) out of it.
std::optional<QDateTime> ApiHelper::convertDate(const QString& strDate) const
{
    // The last group takes whatever follows the seconds, and zoneOffset then decides. A stamp with
    // fractions such as "12:00:00.123Z" hands over ".123Z" and is therefore rejected.
    static const QRegularExpression stamp(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(\\S+)$"));
    const QRegularExpressionMatch match = stamp.match(strDate);
    if (!match.hasMatch())
        return std::nullopt;
    const std::optional<int> offset = zoneOffset(match.captured(7));
    if (!offset)
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    // The pattern checks digits, not ranges, so month 13, 30 February or hour 24 get this far and
    // are stopped here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime atOffset(date, time, QTimeZone(*offset));
    // Changes the zone, not the moment: 12:00:00+02:00 is 10:00 UTC and comes back as the local
    // time of that instant.
    return atOffset.toLocalTime();
}

QString ApiHelper::getErrorCode(const QJsonObject& errorInfo) const
{
    const QString code = stringValue(errorInfo, QStringLiteral("code"));
    CORVANE_LOG("getErrorCode:code:" + code, LogLevel::Debug, Tag);
    return code;
}

QString ApiHelper::getErrorMessage(const QJsonObject& errorInfo) const
{
    const QString detailed = stringValue(errorInfo, QStringLiteral("detailed_error_message"));
    CORVANE_LOG("getErrorMessage:detailed_error_message:" + detailed, LogLevel::Debug, Tag);
    // An empty text counts as missing, so a reply with "detailed_error_message":"" still yields
    // its "message".
    if (!detailed.isEmpty())
        return detailed;
    const QString message = stringValue(errorInfo, QStringLiteral("message"));
    CORVANE_LOG("getErrorMessage:message:" + message, LogLevel::Debug, Tag);
    if (!message.isEmpty())
        return message;
    const QString codeMessage = stringValue(errorInfo, QStringLiteral("code_message"));
    CORVANE_LOG("getErrorMessage:code_message:" + codeMessage, LogLevel::Debug, Tag);
    return codeMessage;
}

ApiHelper::ErrorInfo ApiHelper::getErrorInfo(const QJsonValue& json) const
{
    CORVANE_LOG(QStringLiteral("Begin getErrorInfo "), LogLevel::Info, Tag);
    if (!json.isObject())
        return {};
    const QJsonObject reply = json.toObject();
    const QJsonValue error = reply.value(QStringLiteral("error"));
    // Also taken when "error" is present but is not an object: {"error":"denied","message":"No
    // access"} gives the description "No access".
    if (!error.isObject())
        return {getErrorCode(reply), getErrorMessage(reply)};
    CORVANE_LOG("JSON - " + printed(reply) + " ", LogLevel::Debug, Tag);
    const QJsonObject errorObject = error.toObject();
    ErrorInfo info{getErrorCode(errorObject), getErrorMessage(errorObject)};
    CORVANE_LOG("Error info - (\"" + info.errorCode + "\", \"" + info.errorDescription + "\") ", LogLevel::Error,
                Tag);
    CORVANE_LOG(QStringLiteral("End getErrorInfo "), LogLevel::Info, Tag);
    return info;
}

ApiHelper::ErrorDescription ApiHelper::getErrorDescription(const QString& documentID,
                                                           const QString& fileDescription,
                                                           const QJsonValue& json) const
{
    QString library;
    QString number;
    QString version;
    getDocumentInfo(documentID, library, number, version);
    ErrorDescription result;
    // For "LIB!42.3" and "Plan" this gives "#42.v3 | LIB | Plan". An unusable id leaves its parts
    // empty, and the text becomes "#.v |  | Plan".
    result.message = "#" + number + ".v" + version + " | " + library + " | " + fileDescription;
    if (json.isObject())
        result.errorDescription = getErrorMessage(json.toObject());
    return result;
}

QString ApiHelper::currentTime() const
{
    // Dots stand between hours, minutes and seconds because a colon is not allowed in file names
    // on some file systems.
    return ExtendDate::toLocalStringWithFormat(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd HH.mm.ss"));
}
