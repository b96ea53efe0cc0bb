#include "FilingWindowFixture.h"

#include "Multipart.h"
#include "Platform/Folders.h"

#include <QJsonDocument>

namespace {

using namespace FilingWindowFixture;

// The built program, signed in as JDOE, answering the dialog as a user would:
// the test page replies with a selection or navigates to a result address.
class FilingReplyProgram : public FilingProgram {
protected:
    // The user's settings, with every log line kept.
    static void useOriginalFilename(bool on)
    {
        ConfigurationFixtures::writeUser({{"Enable Logging", true}, {"Log Level", "3"}, {"Use Original Filename", on}});
    }

    void select(const QJsonObject& data) const
    {
        reply({{"via", "message"}, {"body", QJsonObject{{"type", "select"}, {"data", data}}}});
    }

    // The profile part of each new document the server received, oldest first.
    QList<QJsonObject> newDocumentProfiles() const
    {
        QList<QJsonObject> profiles;
        for (const QJsonObject& entry : requests()) {
            if (entry.value("method").toString() != "POST" || !entry.value("target").toString().endsWith("/documents"))
                continue;
            const QList<TestServer::MultipartPart> parts = TestServer::parseMultipart(
                header(entry, "Content-Type").toUtf8(),
                QByteArray::fromBase64(entry.value("body_base64").toString().toLatin1()));
            if (!parts.isEmpty())
                profiles << QJsonDocument::fromJson(parts.first().content).object();
        }
        return profiles;
    }
};

TEST_F(FilingReplyProgram, ASaveFilesTheCopyUnderTheNameAndTrusteesTheUserGaveAndKeepsTheOriginal)
{
    useOriginalFilename(false);
    const QString document = userDocument("Report.docx");
    const QJsonArray users{QJsonObject{{"id", "U1"}, {"rights", "read"}}};
    const QJsonArray groups{QJsonObject{{"id", "G1"}, {"rights", "all"}}};
    select({{"selected", "LIB!77"},
            {"filename", "Plan: Q1.docx"},
            {"output_data", QJsonObject{{"doc_profile", QJsonObject{{"name", "typed"}, {"comment", "from the dialog"}}},
                                        {"user_trustees", users},
                                        {"group_trustees", groups}}}});

    EXPECT_EQ(program->run({"Save", document, "Word", document}), 0) << log().toStdString();

    const QList<QJsonObject> profiles = newDocumentProfiles();
    ASSERT_EQ(profiles.size(), 1) << log().toStdString();
    const QJsonObject profile = profiles[0].value("doc_profile").toObject();
    EXPECT_EQ(profile.value("name").toString(), "Plan_ Q1");
    EXPECT_EQ(profile.value("comment").toString(), "from the dialog");
    EXPECT_EQ(profiles[0].value("user_trustees"), users);
    EXPECT_EQ(profiles[0].value("group_trustees"), groups);
    EXPECT_EQ(copiesBeside(document), QStringList());
    EXPECT_EQ(CorvaneTest::readBytes(document), "the user's edit");
    program->expectNothingLeft();
}

TEST_F(FilingReplyProgram, AnUploadNamesItsDocumentWithoutSpecialCharactersWhateverTheSetting)
{
    useOriginalFilename(true);
    const QString document = userDocument("Report.docx");
    select({{"selected", "LIB!77"},
            {"filename", "Plan: Q1/Q2.docx"},
            {"output_data", QJsonObject{{"doc_profile", QJsonObject{{"name", "typed"}}}}}});

    EXPECT_EQ(program->run({"UploadDocument", document}), 0) << log().toStdString();

    const QList<QJsonObject> profiles = newDocumentProfiles();
    ASSERT_EQ(profiles.size(), 1) << log().toStdString();
    EXPECT_EQ(profiles[0].value("doc_profile").toObject().value("name").toString(), "Plan_ Q1_Q2");
    EXPECT_EQ(copiesBeside(document), QStringList());
    EXPECT_EQ(CorvaneTest::readBytes(document), "the user's edit");
}

struct NavigationCase {
    const char* name;
    QString query;
    // The versions of LIB!4711 afterwards; it has one.
    int versions;
};

void PrintTo(const NavigationCase& row, std::ostream* out)
{
    *out << row.name;
}

class FilingReplyNavigation : public FilingReplyProgram, public testing::WithParamInterface<NavigationCase> {};

TEST_P(FilingReplyNavigation, EndsTheProgramHavingFiledOnlyWhatTheAddressAsksLeavingNoCopy)
{
    const QString document = userDocument("Report.docx");
    reply({{"via", "navigate"}, {"query", GetParam().query}});

    EXPECT_EQ(program->run({"Save", document, "Word", document}), 0) << log().toStdString();

    EXPECT_EQ(serverState("LIB!4711").value("versions").toArray().size(), GetParam().versions) << log().toStdString();
    if (GetParam().versions == 2) {
        EXPECT_EQ(serverContent("LIB!4711", 2), "the user's edit");
    }
    EXPECT_EQ(copiesBeside(document), QStringList());
    EXPECT_EQ(CorvaneTest::readBytes(document), "the user's edit");
    program->expectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, FilingReplyNavigation,
    testing::Values(NavigationCase{"NewVersionOfTheChosenDocument",
                                   "action=1&selected=LIB!77&loc=LIB!77&selectedItem=LIB!4711.1", 2},
                    NavigationCase{"Cancel", "action=cancel", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilingReplyProgram, AMailFilingNeverTakesAnotherFileThatThePageNames)
{
    const QString metadata = userDocument("Mail/.outlookMessages.txt");
    const QString thesis = userDocument("Thesis.docx");
    select({{"selected", "LIB!77"},
            {"filename", thesis},
            {"output_data", QJsonObject{{"doc_profile", QJsonObject{}}}}});

    EXPECT_EQ(program->run({"SaveOutlookMail", metadata}), 0) << log().toStdString();

    EXPECT_EQ(CorvaneTest::readBytes(thesis), "the user's edit");
    EXPECT_TRUE(log().contains("the filing was not started with, so it files its own: " + thesis)) << log().toStdString();
    EXPECT_EQ(copiesBeside(metadata), QStringList());
}

}  // namespace
