#include "UI/NTLMLoginView.h"

#include "Support/PressKey.h"
#include "Support/SignInTestServer.h"
#include "Support/WhenModalAppears.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <vector>

using CorvaneTest::pressKey;
using CorvaneTest::whenModalAppears;

namespace {

enum class Step { PressOK, PressCancel, PressEscape, PressCloseButton };

void perform(NTLMLoginView& sheet, Step step)
{
    switch (step) {
    case Step::PressOK: sheet.OKbutton()->click(); break;
    case Step::PressCancel: sheet.cancelButton()->click(); break;
    case Step::PressEscape: pressKey(&sheet, Qt::Key_Escape); break;
    case Step::PressCloseButton: sheet.close(); break;
    }
}

struct Ending {
    const char* name;
    QString userName;  // typed into the entries before the steps
    QString password;
    std::vector<Step> steps;  // the sheet stays open until the last one
    Global::ModalResponse response;
    NTLMAction action;
    QString userNameAfter;
    QString passwordAfter;
};

class NetworkLoginSheet : public testing::Test {};

TEST_F(NetworkLoginSheet, EndsWithTheResponseAndTheEntriesOfHowTheUserLeftIt)
{
    using enum Step;
    using enum NTLMAction;
    const Ending endings[] = {
        {"OK with both entries, kept as typed", " CORP\\alice ", " secret word ", {PressOK}, Global::ModalResponseOK, LogIn,
         " CORP\\alice ", " secret word "},
        {"OK with no password, then Cancel", "alice", "", {PressOK, PressCancel}, Global::ModalResponseAbort, LogIn, "alice", ""},
        {"OK with no user name, then the close button", "", "pw", {PressOK, PressCloseButton}, Global::ModalResponseStop, LogIn, "",
         "pw"},
        {"Cancel", "alice", "pw", {PressCancel}, Global::ModalResponseAbort, Cancel, "", ""},
        {"Escape", "alice", "pw", {PressEscape}, Global::ModalResponseAbort, Cancel, "", ""},
        {"the close button", "alice", "pw", {PressCloseButton}, Global::ModalResponseStop, Cancel, "", ""},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        NTLMLoginView sheet;
        sheet.setModalWindow(true);
        sheet.setHost("127.0.0.1");
        sheet.setPort("8443");
        std::vector<bool> openAfterStep;
        whenModalAppears([&](QWidget*) {
            sheet.textFieldUserName()->setText(e.userName);
            sheet.passwordTextField()->setText(e.password);
            for (const Step step : e.steps) {
                perform(sheet, step);
                openAfterStep.push_back(sheet.isVisible());
            }
        });
        EXPECT_EQ(sheet.exec(), static_cast<int>(e.response));
        ASSERT_EQ(openAfterStep.size(), e.steps.size());
        for (std::size_t i = 0; i + 1 < openAfterStep.size(); ++i)
            EXPECT_TRUE(openAfterStep[i]) << "closed after step " << i;
        EXPECT_EQ(sheet.Action(), e.action);
        EXPECT_EQ(sheet.UserName(), e.userNameAfter);
        EXPECT_EQ(sheet.Password(), e.passwordAfter);
    }
}

TEST_F(NetworkLoginSheet, ShowsTheHostAndPortThatAskedAndHidesThePassword)
{
    NTLMLoginView sheet;
    // Made before the caller names the host: only the colon is known then.
    EXPECT_EQ(sheet.viewTitle(), "Log in to [:]");
    sheet.setModalWindow(true);
    sheet.setHost("intranet.corp.example");
    sheet.setPort("443");
    QString title;
    whenModalAppears([&](QWidget*) {
        title = sheet.windowTitle();
        sheet.textFieldUserName()->setText("CORP\\alice");
        sheet.passwordTextField()->setText("hunter2");
        CorvaneTest::saveScreenshot(&sheet, "network-login-sheet");
        sheet.cancelButton()->click();
    });
    sheet.exec();
    EXPECT_EQ(title, "Log in to [intranet.corp.example:443]");
    EXPECT_EQ(sheet.viewTitle(), title);
    EXPECT_EQ(sheet.passwordTextField()->echoMode(), QLineEdit::Password);
}

TEST_F(NetworkLoginSheet, APlainWindowClosesOnOKAndOnEscape)
{
    for (const Step ending : {Step::PressOK, Step::PressEscape}) {
        NTLMLoginView sheet;
        sheet.show();
        sheet.textFieldUserName()->setText("alice");
        sheet.passwordTextField()->setText("pw");
        perform(sheet, ending);
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_EQ(sheet.Action(), ending == Step::PressOK ? NTLMAction::LogIn : NTLMAction::Cancel);
    }
}

}  // namespace
