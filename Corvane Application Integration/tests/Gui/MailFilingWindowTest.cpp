/*
 * Runs the filing window in this process on three handed-over e-mails and checks what a finished
 * run leaves behind. Each row sets which uploads the server refuses, and the test queues the
 * dialog's answer and the launch arguments before it opens the window. Once the run asks to
 * terminate, the requests, the filed list, the alerts and the files on disk are compared with the
 * row.
 */
#include "FilingWindowFixture.h"

#include "../Commands/MailHandOver.h"

#include "Launch/LaunchContext.h"
#include "Support/Wait.h"

namespace {

using namespace FilingWindowFixture;
using namespace MailHandOver;
using namespace std::chrono_literals;

// Three e-mails a mail client handed over, filed into LIB!77 through the browse
// dialog's answer, in this process; the server may refuse some of the uploads.
struct MailRunCase {
    const char* name;
    // Zero-based positions in upload order: {1} refuses "Minutes", the second e-mail.
    QList<int> refused;
    QStringList listed;
    QStringList warnings;
    bool metadataRemoved;
    // The e-mails whose exports stay for another run.
    QStringList kept;
};

void PrintTo(const MailRunCase& row, std::ostream* out)
{
    *out << row.name;
}

class MailFilingWindow : public OpenedFilingWindowTest, public testing::WithParamInterface<MailRunCase> {};

TEST_P(MailFilingWindow, FilesTheEmailsAndListsWhatReachedTheServer)
{
    const QString metadata = threeMails();
    refuseUploads(server, GetParam().refused);
    reply({{"via", "navigate"}, {"query", "action=0&selected=LIB!77"}});
    LaunchContext::setLaunchArguments({{kProgram, "SaveOutlookMail", metadata}, QString()});

    open();

    // The termination request marks the end of the run; checking earlier could catch uploads or
    // file removal half done.
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return terminator->requests > 0; }, 30s));
    // Refused uploads count too, so three in both rows shows that a refusal does not stop the
    // e-mails after it.
    EXPECT_EQ(uploadsIntoTheFolder(requests()).size(), 3);
    QVariantMap listed;
    for (const QString& subject : GetParam().listed)
        listed.insert(subject, subject.toLower() + "@example.invalid");
    EXPECT_EQ(listedAsFiled(), listed);
    QStringList warnings;
    for (const AlertDescription& alert : alerts->shown())
        warnings << alert.informativeText;
    EXPECT_EQ(warnings, GetParam().warnings);
    // One refused e-mail is enough to keep both the metadata and its side file.
    EXPECT_EQ(QFileInfo::exists(metadata), !GetParam().metadataRemoved);
    EXPECT_EQ(QFileInfo::exists(sideFile()), !GetParam().metadataRemoved);
    EXPECT_EQ(copiesBeside(metadata), QStringList());
    for (const QString subject : {"Budget", "Minutes", "Agenda"})
        EXPECT_EQ(QFileInfo::exists(exports() + "/" + subject + ".eml"), GetParam().kept.contains(subject))
            << subject.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Runs, MailFilingWindow,
    testing::Values(MailRunCase{"EveryEmailFiled", {}, {"Budget", "Minutes", "Agenda"}, {}, true, {}},
                    MailRunCase{"SecondRefused",
                                {1},
                                {"Budget", "Agenda"},
                                {"Failed to save email message to Corvane Vell 'Minutes'."},
                                false,
                                {"Minutes"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
