/*
 * Converts an e-mail record to compact JSON and back. Two tables pair the key of each text member
 * with a pointer to its field, and both directions walk the same tables, so a key cannot differ
 * between writing and reading. The one boolean sits between the tables and is handled by hand.
 * Decoding stops at the first problem and returns its description in place of a record.
 */
#include "Foundation/EmailMetaData.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <array>

namespace {

using TextField = QString EmailMetaData::*;

// A new text field needs a row in one of the tables below, and that table's size raised; without
// the row the field is neither written nor read.
struct TextMember {
    const char* key;
    TextField field;
};

// The text members before and after HasAttachment, in field order.
constexpr std::array<TextMember, 6> leadingTexts{{
    {"Subject", &EmailMetaData::Subject},
    {"From", &EmailMetaData::From},
    {"To", &EmailMetaData::To},
    {"Cc", &EmailMetaData::Cc},
    {"Bcc", &EmailMetaData::Bcc},
    {"MsgID", &EmailMetaData::MsgID},
}};
constexpr const char* hasAttachmentKey = "HasAttachment";
constexpr std::array<TextMember, 3> trailingTexts{{
    {"ReceivedDate", &EmailMetaData::ReceivedDate},
    {"SentDate", &EmailMetaData::SentDate},
    {"EmlFilePath", &EmailMetaData::EmlFilePath},
}};

// Called once a type check has failed, to tell the two causes apart: {} gives missing member
// "Subject", {"Subject": 1} gives member "Subject" is not a string.
QString memberError(const char* key, const QJsonObject& object, const char* expected)
{
    const QString name = QString::fromLatin1(key);
    if (!object.contains(name))
        return QStringLiteral("missing member \"%1\"").arg(name);
    return QStringLiteral("member \"%1\" is not a %2").arg(name, QString::fromLatin1(expected));
}

// On failure the record stays partly filled; fromJson() then drops it and returns only the error.
template <std::size_t N>
bool readTexts(const std::array<TextMember, N>& members, const QJsonObject& object, EmailMetaData& record,
    QString& error)
{
    for (const auto& member : members) {
        const QJsonValue value = object.value(QString::fromLatin1(member.key));
        // An absent key yields an undefined value, which is no string either, so one test catches
        // absent, null and wrongly typed members.
        if (!value.isString()) {
            error = memberError(member.key, object, "string");
            return false;
        }
        record.*member.field = value.toString();
    }
    return true;
}

} // namespace

QByteArray EmailMetaData::toJson() const
{
    // QJsonObject keeps its members sorted by key, so the order of insertion does not show in the
    // output.
    QJsonObject object;
    for (const auto& member : leadingTexts)
        object.insert(QString::fromLatin1(member.key), this->*member.field);
    object.insert(QString::fromLatin1(hasAttachmentKey), HasAttachment);
    for (const auto& member : trailingTexts)
        object.insert(QString::fromLatin1(member.key), this->*member.field);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

EmailMetaDataDecoding EmailMetaData::fromJson(const QByteArray& json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return {std::nullopt, parseError.errorString()};
    if (!document.isObject())
        return {std::nullopt, QStringLiteral("the top level is not an object")};

    const QJsonObject object = document.object();
    EmailMetaData record;
    QString error;
    if (!readTexts(leadingTexts, object, record, error))
        return {std::nullopt, error};
    // Read between the two text groups so that the reported error is the first one in field order.
    const QJsonValue hasAttachment = object.value(QString::fromLatin1(hasAttachmentKey));
    if (!hasAttachment.isBool())
        return {std::nullopt, memberError(hasAttachmentKey, object, "boolean")};
    record.HasAttachment = hasAttachment.toBool();
    if (!readTexts(trailingTexts, object, record, error))
        return {std::nullopt, error};
    return {record, QString()};
}
