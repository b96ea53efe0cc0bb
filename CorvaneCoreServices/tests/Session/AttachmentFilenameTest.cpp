/*
 * Checks how Global builds an attachment's file name from a format and a document profile. Each
 * row writes its format to the user's configuration, has the configuration read again, and
 * compares the name made from a JSON profile. A row without a format exercises the default one.
 */
#include "ConfigurationFixtures.h"

#include "Session/CorvaneConfiguration.h"
#include "Session/Global.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace ConfigurationFixtures;

namespace {

// JSON numbers, nulls, lists and objects keep their kinds in the map, which is what the rows with
// odd values depend on.
QVariantMap profile(const char* json)
{
    return QJsonDocument::fromJson(json).object().toVariantMap();
}

void useFormat(const std::optional<QString>& format)
{
    writeUser(format ? QVariantMap{{"Attachment Filename Format", *format}} : QVariantMap{});
    // The settings are read again here; without this a row could be judged by the format of the
    // row before.
    Global::Config().reInitialize();
}

const char* const kBudget = R"({"name": "Budget", "document_number": 1234, "version": 2, "extension": "xlsx"})";

}  // namespace

TEST(AttachmentFilename, FillsTheFormatFromTheProfile)
{
    struct Case {
        std::optional<QString> format;
        const char* profile;
        bool dlk;
        const char* expected;
    };
    // A value that cannot be used leaves its place empty: version 2.5 gives "B(1234.).x", while
    // "2" and 2.0 both give 2. Formats "{}" and "()" come out empty. The link flag changes only
    // what {cvProfileExtension} yields, so "Doc-{cvProfileDocNum}" stays "Doc-1234" with it set. A
    // known placeholder without a value and an unknown one both vanish, as in "JDOE-.doc".
    const Case cases[] = {
        {std::nullopt, kBudget, false, "Budget(1234.2).xlsx"},
        {std::nullopt, kBudget, true, "Budget(1234.2).dlk"},
        {std::nullopt, R"({"document_number": 1234, "version": 2, "extension": "xlsx"})", false, "(1234.2).xlsx"},
        {std::nullopt, R"({"name": "B", "document_number": 1234, "version": "2", "extension": "x"})", false,
         "B(1234.2).x"},
        {std::nullopt, R"({"name": "B", "document_number": 1234, "version": 2.5, "extension": "x"})", false,
         "B(1234.).x"},
        {std::nullopt, R"({"name": "B", "document_number": -7, "version": 2.0, "extension": null})", false,
         "B(-7.2)."},
        {std::nullopt, R"({"name": true, "document_number": [1], "version": {}, "extension": "x"})", false, "(.).x"},
        {QString(""), kBudget, false, ""},
        {QString("{}"), kBudget, false, ""},
        {QString("()"), kBudget, false, ""},
        {QString("Report.pdf"), kBudget, false, "Report.pdf"},
        {QString("Doc-{cvProfileDocNum}"), kBudget, false, "Doc-1234"},
        {QString("{cvProfileDescription} {cvProfileDocNum}"), kBudget, false, "{cvProfileDescription} 1234"},
        {QString("{cvProfileDocNum}_{cvProfileDocNum}.{cvProfileExtension}"), kBudget, true, "1234_1234.dlk"},
        // A literal letter after a closing brace keeps that placeholder as it stands.
        {QString("{cvProfileDescription}.pdf"), kBudget, true, "{cvProfileDescription}.pdf"},
        {QString("Doc-{cvProfileDocNum}"), kBudget, true, "Doc-1234"},
        {QString("{cvProfileAuthor}-{cvProfileUnknown}.{cvProfileExtension}"),
         R"({"author": "JDOE", "extension": "doc"})", false, "JDOE-.doc"},
        {QString("Mail-{cvProfileEmailSendTime}"), R"({"sent_date": "2021-03-04"})", false, "Mail-2021-03-04"},
        // A name from the server never reaches a path with its slashes.
        {std::nullopt, R"({"name": "../../x", "document_number": 1, "version": 1, "extension": "d/e"})", false,
         ".._.._x(1.1).d_e"},
    };
    for (const Case& c : cases) {
        useFormat(c.format);
        // The format and profile are printed on failure, since all rows share this one check.
        EXPECT_EQ(Global::getAttachmentFilename(profile(c.profile), c.dlk), QString::fromUtf8(c.expected))
            << c.format.value_or("<default>").toStdString() << " " << c.profile;
    }
}
