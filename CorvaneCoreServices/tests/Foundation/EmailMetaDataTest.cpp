/*
 * Checks how EmailMetaData is written as JSON and read back. Decoding gives either a record or an
 * error text, and it is strict: all ten members must be there, spelled exactly and of the right
 * type, while unknown members are passed over. The refusal tests start from a valid object and
 * spoil one or two members, so that a failure can be traced to them.
 */
#include "Foundation/EmailMetaData.h"

#include "Printers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

const QStringList keys{"Subject", "From", "To", "Cc", "Bcc", "MsgID", "HasAttachment", "ReceivedDate", "SentDate",
    "EmlFilePath"};

// Built by encoding a record, so it has every member the decoder asks for. HasAttachment is true
// so that a value really read can be told from the default false.
QJsonObject validObject()
{
    EmailMetaData record;
    record.HasAttachment = true;
    return QJsonDocument::fromJson(record.toJson()).object();
}

QByteArray toJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson();
}

} // namespace

// Empty fields are written out as empty strings and not left out, because the decoder refuses an
// object that lacks a member.
TEST(EmailMetaData, EmptyRecordEncodesAllTenMembers)
{
    const QJsonObject object = QJsonDocument::fromJson(EmailMetaData().toJson()).object();
    EXPECT_EQ(object.keys().size(), 10);
    for (const QString& key : keys) {
        ASSERT_TRUE(object.contains(key)) << key.toStdString();
        if (key == "HasAttachment")
            EXPECT_EQ(object.value(key), QJsonValue(false));
        else
            EXPECT_EQ(object.value(key), QJsonValue(QString())) << key.toStdString();
    }
}

TEST(EmailMetaData, RoundTripKeepsEveryField)
{
    EmailMetaData record;
    // The quotes, the line break and the characters beyond ASCII must survive JSON's escaping, as
    // must the backslash in the file path below.
    record.Subject = QString::fromUtf8("Ang\u00e9bot \"Q3\"\nzweite Zeile \u2014 \u00fc");
    record.From = "a@example.org";
    record.To = "b@example.org, c@example.org";
    record.Cc = "d@example.org";
    record.Bcc = "e@example.org";
    record.MsgID = "<1234@mail>";
    record.HasAttachment = true;
    record.ReceivedDate = "Mon, 4 Mar 2024 10:00:00 +0100";
    record.SentDate = "2024-03-04";
    record.EmlFilePath = "/home/u/Documents/Corvane/mail \\ 1.eml";

    const auto decoded = EmailMetaData::fromJson(record.toJson());
    ASSERT_TRUE(decoded.record) << decoded.error.toStdString();
    EXPECT_EQ(*decoded.record, record);
}

TEST(EmailMetaData, ExtraMembersAreIgnored)
{
    QJsonObject object = validObject();
    object.insert("Attachments", QJsonArray());
    // Names are compared with their case, so "subject" is an unknown member here and its number
    // does no harm beside the real "Subject".
    object.insert("subject", 3);
    const auto decoded = EmailMetaData::fromJson(toJson(object));
    ASSERT_TRUE(decoded.record);
    EXPECT_TRUE(decoded.record->HasAttachment);
}

// Each of the ten members is spoiled in five ways, which makes 50 refusals. There is no conversion
// between types: 1 is refused for HasAttachment as well as for the texts.
TEST(EmailMetaData, EachMissingNullOrMistypedMemberIsRefused)
{
    for (const QString& key : keys) {
        const bool isBoolean = key == "HasAttachment";
        QJsonObject lowerCase = validObject();
        // take() removes the member under its right name, so the object holds the value only under
        // the lower-case one.
        lowerCase.insert(key.toLower(), lowerCase.take(key));
        const std::vector<std::pair<const char*, QJsonObject>> cases{
            {"missing", [&] { QJsonObject o = validObject(); o.remove(key); return o; }()},
            {"lower-case key", lowerCase},
            {"null", [&] { QJsonObject o = validObject(); o.insert(key, QJsonValue::Null); return o; }()},
            {"number", [&] { QJsonObject o = validObject(); o.insert(key, 1); return o; }()},
            {"other type", [&] {
                 QJsonObject o = validObject();
                 // The wrong type depends on the member: the text "true" for the boolean, a real
                 // true for the strings.
                 o.insert(key, isBoolean ? QJsonValue("true") : QJsonValue(true));
                 return o;
             }()},
        };
        for (const auto& [what, object] : cases) {
            const auto decoded = EmailMetaData::fromJson(toJson(object));
            EXPECT_FALSE(decoded.record) << key.toStdString() << ": " << what;
            // The error has to name the member as the decoder expects it, also when the object
            // holds only the lower-case name.
            EXPECT_TRUE(decoded.error.contains(key)) << decoded.error.toStdString();
        }
    }
}

// Valid JSON of another kind is refused just like a text that breaks off or is empty.
TEST(EmailMetaData, OnlyAnObjectDecodes)
{
    for (const QByteArray& json : {QByteArray("[]"), QByteArray("\"Subject\""), QByteArray("{\"Subject\": "), QByteArray()})
        EXPECT_FALSE(EmailMetaData::fromJson(json).record) << json.constData();
}

// Two members are wrong, yet only "Cc" is reported: decoding stops at the first failure, and "Cc"
// comes before "EmlFilePath" in the record.
TEST(EmailMetaData, TheFirstFailingMemberInFieldOrderIsNamed)
{
    QJsonObject object = validObject();
    object.remove("EmlFilePath");
    object.insert("Cc", 5);
    EXPECT_EQ(EmailMetaData::fromJson(toJson(object)).error, "member \"Cc\" is not a string");
}
