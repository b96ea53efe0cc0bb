#include "FilingWindowFixture.h"

#include "../Commands/MailHandOver.h"

#include "Platform/Folders.h"

namespace {

using namespace FilingWindowFixture;
using namespace std::chrono_literals;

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

    const QList<QJsonObject> profiles = uploadedProfiles("/documents");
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

    const QList<QJsonObject> profiles = uploadedProfiles("/documents");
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

// The program shows its alert over the filing window's page, which stays
// wired to the program until the user took the alert.
TEST_F(FilingReplyProgram, AnEmailTheServerRefusedIsReportedAndTheOthersAreListed)
{
    const QString metadata = MailHandOver::threeMails();
    MailHandOver::refuseUploads(server, {1});
    reply({{"via", "navigate"}, {"query", "action=0&selected=LIB!77"}});
    auto process = program->start({"SaveOutlookMail", metadata});
    // The user takes the alert once it is up: Return on each window that carries
    // the executable's name, as the alert and the splash do.
    CorvaneTest::waitUntil(
        [&] {
            program->pressOn("^corvane-integration$", "Return", 0);
            return !process->running();
        },
        30s);

    EXPECT_EQ(program->finish(*process), 0) << log().toStdString();
    EXPECT_EQ(MailHandOver::uploadsIntoTheFolder(requests()).size(), 3);
    EXPECT_EQ(MailHandOver::listedAsFiled(),
              (QVariantMap{{"Budget", "budget@example.invalid"}, {"Agenda", "agenda@example.invalid"}}));
    EXPECT_TRUE(QFileInfo::exists(metadata));
    program->expectNothingLeft();
}

}  // namespace
