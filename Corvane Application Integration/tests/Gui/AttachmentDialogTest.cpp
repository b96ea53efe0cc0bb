#include "FilingWindowFixture.h"

#include "../Commands/MailHandOver.h"

#include "Application/ModalSession.h"
#include "Application/NewVersionViewController.h"
#include "Application/SelectAndSaveViewController.h"
#include "Filing/TypeFilters.h"
#include "Launch/LaunchContext.h"
#include "Platform/UrlQuery.h"
#include "Session/SignInPorts.h"
#include "Support/Wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

namespace {

using namespace FilingWindowFixture;
using namespace std::chrono_literals;

// The user signing in once more: the engine signs out after each attachment it
// files, and the server takes the refresh token with the session, so each
// further filing window needs a new sign-in.
class SignInAgain : public AccessTokenRenewer {
public:
    explicit SignInAgain(CorvaneTest::TestServerFixture& server)
        : m_server(server)
    {
    }

    AccessTokenRenewal renewAccessToken() const override
    {
        return {AccessTokenRenewal::Outcome::Renewed, m_server.issueToken("JDOE")};
    }

private:
    CorvaneTest::TestServerFixture& m_server;
};

// The attachment dialog of a mail client's three attachments, in this process,
// signed in to the test server as a user is.
class AttachmentDialog : public FilingWindowTest {
protected:
    void SetUp() override
    {
        FilingWindowTest::SetUp();
        const QJsonObject tokens = server.control("POST", "/_test/tokens", {{"user", "JDOE"}}).value("data").toObject();
        token = tokens.value("access_token").toString();
        Global::setSAMLToken(token);
        Global::setRefreshToken(tokens.value("refresh_token").toString());
        Global::handOverSession();
        AccessTokenRenewer::install(std::make_shared<SignInAgain>(server));
        QStringList records;
        for (const QString name : {"m1_corv_Offer.pdf", "m1_corv_Plan.docx", "Scan_corv_"}) {
            attachments << MailHandOver::exported(name, "attached " + name.toUtf8());
            records << "{subject=Quarter;attachment=" + attachments.last();
        }
        metadata = MailHandOver::metadataFile(records);
        LaunchContext::setLaunchArguments({{kProgram, "SelectandSaveAttachments", metadata}, QString()});
    }

    void TearDown() override
    {
        dialog.reset();
        FilingWindowTest::TearDown();
    }

    void open()
    {
        dialog = std::make_unique<SelectAndSaveViewController>();
        dialog->viewDidLoad();
        dialog->show();
    }

    void chooseRows(int count) const
    {
        dialog->tableView()->clearSelection();
        for (int row = 0; row < count; ++row)
            dialog->tableView()->selectionModel()->select(dialog->tableView()->model()->index(row, 0),
                                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    QString metadata;
    QStringList attachments;
    std::unique_ptr<SelectAndSaveViewController> dialog;
};

struct ButtonCase {
    int rows;
    bool sameLocation;
    bool newVersion;
    bool newDocument;
};

void PrintTo(const ButtonCase& row, std::ostream* out)
{
    *out << row.rows << " rows";
}

class AttachmentDialogButtons : public AttachmentDialog, public testing::WithParamInterface<ButtonCase> {};

TEST_P(AttachmentDialogButtons, AllowWhatTheChosenRowsCanBecome)
{
    open();
    ASSERT_EQ(dialog->tableView()->rowCount(), 3);
    EXPECT_EQ(dialog->listAttachments, (QStringList{"Offer.pdf", "Plan.docx", "Scan_corv_"}));
    // Every attachment starts chosen.
    EXPECT_EQ(dialog->selectedFiles, attachments);

    chooseRows(GetParam().rows);

    EXPECT_EQ(dialog->selectedFiles, attachments.mid(0, GetParam().rows));
    EXPECT_EQ(dialog->selectCheckBox()->isEnabled(), GetParam().sameLocation);
    EXPECT_EQ(dialog->newVersionButton()->isEnabled(), GetParam().newVersion);
    EXPECT_EQ(dialog->newDocumentButton()->isEnabled(), GetParam().newDocument);
    EXPECT_EQ(dialog->windowTitle(), "Save Attachments to Corvane");
}

INSTANTIATE_TEST_SUITE_P(Rows, AttachmentDialogButtons,
                         testing::Values(ButtonCase{0, false, false, false}, ButtonCase{1, false, true, true},
                                         ButtonCase{2, true, false, true}, ButtonCase{3, true, false, true}),
                         [](const auto& info) { return std::to_string(info.param.rows) + "Rows"; });

TEST_F(AttachmentDialog, NewDocumentsEachTakeAFilingWindowOfTheirOwnOneAfterTheOther)
{
    reply({{"via", "navigate"}, {"query", "action=0&selected=LIB!77"}});
    open();
    ASSERT_FALSE(dialog->selectCheckBox()->isChecked());
    // The filing windows the dialog runs, as the user meets them.
    struct Shown {
        ViewController* window;
        std::optional<int> fileIndex;
        bool ofTheDialog;
        std::optional<QStringList> files;
    };
    QList<Shown> shown;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* window = qobject_cast<ViewController*>(QApplication::activeModalWidget());
        if (window && (shown.isEmpty() || shown.last().window != window || shown.last().fileIndex != window->fileIndex))
            shown << Shown{window, window->fileIndex, window->ParentView() == dialog.get(), window->listofFiles};
    });
    user.start(10);
    // A dialog that never ends its windows fails the test instead of holding it.
    QTimer::singleShot(45s, [] { ModalSession::stop(ModalSession::abortResponse); });

    dialog->newDocumentButton()->click();

    ASSERT_EQ(shown.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i].fileIndex, i);
        EXPECT_TRUE(shown[i].ofTheDialog);
        EXPECT_EQ(shown[i].files, QStringList{attachments[i]});
    }
    const QList<QJsonObject> uploads = MailHandOver::uploadsIntoTheFolder(requests());
    ASSERT_EQ(uploads.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(uploads[i].value("body").toString().contains("attached " + QFileInfo(attachments[i]).fileName()))
            << i;
    // Only the last window ends the application.
    EXPECT_EQ(terminator->requests, 1);
    EXPECT_FALSE(QFileInfo::exists(metadata));
}

TEST_F(AttachmentDialog, AnAttachmentBecomesTheNewVersionTheUserConfirms)
{
    confirmNewVersionOf4711("Offer signed");
    open();
    chooseRows(1);

    dialog->newVersionButton()->click();

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return terminator->requests > 0; }, 30s));
    EXPECT_EQ(serverState("LIB!4711").value("versions").toArray().size(), 2);
    EXPECT_EQ(serverContent("LIB!4711", 2), "attached m1_corv_Offer.pdf");
    const QList<QJsonObject> dialogs = dialogRequests();
    ASSERT_EQ(dialogs.size(), 2);
    EXPECT_EQ(dialogs[1].value("target").toString(),
              "/dialogs/document-properties/index.html?" +
                  UrlQuery::encode({{"protocol", "wkwebview"},
                                    {"id", "LIB!4711.1"},
                                    {"action", "newVersion"},
                                    {"filename", "m1_corv_Offer"},
                                    {"typefilters", TypeFilters::wordVersions()}}));
    EXPECT_EQ(header(dialogs[1], "Cookie"), "X-Auth-Token=" + token);
    NewVersionViewController* newVersion = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<NewVersionViewController*>(window))
            newVersion = found;
    ASSERT_NE(newVersion, nullptr);
    EXPECT_EQ(newVersion->windowTitle(), "New Version [" + server.serverName() + "]");
    EXPECT_NE(newVersion->ParentView(), nullptr);
}

TEST_F(AttachmentDialog, ARefusedNewVersionKeepsTheAttachmentAndNoCopyOfIt)
{
    confirmNewVersionOf4711("Offer signed");
    ASSERT_TRUE(server.addFault({{"path", "/versions$"}, {"method", "POST"}, {"status", 403}}));
    open();
    chooseRows(1);

    dialog->newVersionButton()->click();

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return terminator->requests > 0; }, 30s));
    EXPECT_EQ(serverState("LIB!4711").value("versions").toArray().size(), 1);
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(alerts->shown().first().informativeText, "Failed to save document as new version - 'Offer signed'");
    EXPECT_EQ(CorvaneTest::readBytes(attachments.first()), "attached m1_corv_Offer.pdf");
    EXPECT_EQ(copiesBeside(attachments.first()), QStringList());
}

}  // namespace
