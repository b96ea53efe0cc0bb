#include "UI/WebLoginViewController.h"

#include "Foundation/Constants.h"
#include "Foundation/Log.h"
#include "Messaging/NotificationController.h"
#include "Session/SignInPorts.h"
#include "Platform/ProgramIdentity.h"
#include "Platform/PropertyList.h"
#include "Platform/RunningPrograms.h"
#include "Support/PressKey.h"
#include "Support/RecordingAlertPresenter.h"
#include "Support/SignInTestServer.h"
#include "Support/TestFiles.h"
#include "Support/Wait.h"
#include "Support/WhenModalAppears.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <functional>

using CorvaneTest::readBytes;

using namespace std::chrono_literals;
using CorvaneTest::pressKey;
using CorvaneTest::whenModalAppears;

namespace {

const QString kProgram = QStringLiteral("com.corvane.Corvane-Vell-2");

// A window against the test server, in a program that runs beside an agent
// (this process stands in for it, so the window need not start one).
class BrowserSignInWindow : public CorvaneTest::SignInServerTest {
protected:
    // Logging goes to files under the test home so that loggedText() can read it back. The level
    // is Error, yet the sign-in test still expects <INFO> lines, so those must be written at this
    // level too.
    void SetUp() override
    {
        SignInServerTest::SetUp();
        ProgramIdentity::set(kProgram, "Corvane Vell", "Corvane Vell");
        ASSERT_TRUE(RunningPrograms::registerCurrentProcess("com.corvane.vellagent", "Corvane Agent"));
        Log::logger().setDirectory(logFolder());
        Log::logger().setPrintToConsole(false);
        Global::setLoggingEnabled(true);
        Global::setLogLevel(LogLevel::Error);
    }

    // Clears what the tests leave in the process: the browser path and the recording presenter are
    // removed nowhere else here. UnitTest is set again as well, in case a test ended before it did
    // so itself.
    void TearDown() override
    {
        Global::setLoggingEnabled(false);
        RunningPrograms::unregisterCurrentProcess();
        qunsetenv("CORVANE_BROWSER");
        qputenv("UnitTest", "1");
        AlertPresenter::install(nullptr);
        SignInServerTest::TearDown();
    }

    static QString logFolder() { return CorvaneTest::currentHome().root() + "/logs"; }

    // Joins the contents of the files in the log folder, so a search does not depend on file
    // names; with no log written the text is empty.
    static QString loggedText()
    {
        QByteArray text;
        for (const QFileInfo& file : QDir(logFolder()).entryInfoList(QDir::Files))
            text += readBytes(file.filePath());
        return QString::fromUtf8(text);
    }

    // A browser that writes its arguments, one a line, beside itself; gives that file.
    static QString installRecordingBrowser()
    {
        const QString program = CorvaneTest::currentHome().root() + "/browser";
        QFile script(program);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        // The arguments go to a temporary name that is then renamed, so once the .args file exists
        // it is complete. A test can therefore wait for the file and read it at once. A single
        // argument gives that argument and one newline.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n");
        // Closing flushes the script and must come before it is run: Linux refuses to execute a
        // file that is still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("CORVANE_BROWSER", program.toUtf8());
        return program + ".args";
    }
};

TEST_F(BrowserSignInWindow, SignInHandsOverAndStartsTheBrowserWithTheSignInAddress)
{
    const QString argumentsFile = installRecordingBrowser();
    // Starts at 1 so that the 0 expected after the click can only come from the sign-in.
    NotificationController::setAuthorizationInfo(1, SignInRecords::authorizationKey);

    QElapsedTimer made;
    made.start();
    WebLoginViewController window(loginManager);
    EXPECT_LT(made.elapsed(), 5000) << "waited for an agent that runs";
    window.setModalWindow(true);
    QString title;
    // Has to be arranged before exec(), which does not return until the window ends; the click
    // happens inside that modal loop.
    whenModalAppears([&](QWidget*) {
        title = window.windowTitle();
        CorvaneTest::saveScreenshot(&window, "browser-sign-in");
        window.signInButton()->click();
    });
    EXPECT_EQ(window.exec(), static_cast<int>(Global::ModalResponseOK));
    EXPECT_EQ(title, "Sign In [" + server.serverName() + "]");

    const QString verifier = loginManager->getCodeVerifier();
    ASSERT_FALSE(verifier.isEmpty());
    EXPECT_EQ(NotificationController::getAuthoriizationInfo(), 0);
    EXPECT_EQ(NotificationController::getVerifier(), verifier);
    EXPECT_FALSE(NotificationController::getSignInState().isEmpty());
    EXPECT_EQ(NotificationController::getSignInState(), loginManager->getSignInState());
    EXPECT_EQ(NotificationController::getLoginIntiatedBundleIdentifier(), kProgram);
    // The browser is a process of its own and may write its file after exec() has returned, hence
    // the wait.
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return QFile::exists(argumentsFile); }, 10s));
    // Equality with one line also proves that the address was passed as a single argument, not
    // split or joined by others.
    EXPECT_EQ(readBytes(argumentsFile), loginManager->LoginURL().toUtf8() + "\n");

    const QString log = loggedText();
    EXPECT_TRUE(log.contains("<INFO> <WEBVC>")) << log.toStdString();
    EXPECT_TRUE(log.contains("##########Login:  " + kProgram));
    EXPECT_TRUE(log.contains("Application launched SUCCESSFULLY"));
    EXPECT_TRUE(log.contains(QRegularExpression("<INFO> <LM> .*\\*\\*\\*CloseModalWindow")));
    // The verifier is what makes the code usable, so it must stay out of the log.
    EXPECT_FALSE(log.contains(verifier));
}

TEST_F(BrowserSignInWindow, AMissingBrowserAlertsOnceAndKeepsTheWindowOpen)
{
    // Nothing creates this path, so starting the browser has to fail.
    qputenv("CORVANE_BROWSER", QByteArray(CorvaneTest::currentHome().root().toUtf8() + "/no-browser"));
    NotificationController::setAuthorizationInfo(1, SignInRecords::authorizationKey);
    // The alert builders show nothing in a unit-test run.
    qunsetenv("UnitTest");
    const auto alerts = CorvaneTest::RecordingAlertPresenter::install();

    WebLoginViewController window(loginManager);
    window.setModalWindow(true);
    bool stayedOpen = false;
    // Neither the 1 set above nor the 0 expected below, so a callback that never ran cannot pass
    // for a result.
    int authorizationAfterSignIn = -2;
    whenModalAppears([&](QWidget*) {
        window.signInButton()->click();
        // Sampled between the two clicks: the window must survive the failed start, and the Stop
        // response then comes from Cancel.
        stayedOpen = window.isVisible();
        authorizationAfterSignIn = NotificationController::getAuthoriizationInfo();
        window.cancelButton()->click();
    });
    EXPECT_EQ(window.exec(), static_cast<int>(Global::ModalResponseStop));
    qputenv("UnitTest", "1");

    EXPECT_TRUE(stayedOpen);
    // The authorization value is reset from 1 to 0 even though no browser started, while the
    // verifier checked below stays empty.
    EXPECT_EQ(authorizationAfterSignIn, 0);
    ASSERT_EQ(alerts->shown().size(), 1);
    const AlertDescription alert = alerts->shown().front();
    EXPECT_EQ(alert.informativeText, Constants::GoogleChromeBrowserNotFound());
    EXPECT_TRUE(alert.messageText.endsWith(" - " + Constants::CorvaneTitle())) << alert.messageText.toStdString();
    EXPECT_EQ(alert.style, AlertStyle::Informational);
    EXPECT_TRUE(NotificationController::getVerifier().isEmpty());
    EXPECT_TRUE(loggedText().contains("##Google Chrome not found."));
}

// The configured callback is a loopback address that another program listens
// on: the browser would bring it the code, which that program cannot use
// without the verifier, while this one waited out its time-out. Sign In says
// so and starts no browser.
TEST_F(BrowserSignInWindow, ALoopbackCallbackHeldByAnotherProgramAlertsAndStartsNoBrowser)
{
    // Port 0 lets the system pick a free port. The listener lives until the test ends, so the
    // callback address stays occupied throughout.
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    const QString callback = QStringLiteral("http://127.0.0.1:%1/callback").arg(other.serverPort());
    const QString configuration = Global::getConfigurationFilePath();
    QDir().mkpath(QFileInfo(configuration).absolutePath());
    // An empty string is the success result of the write; other text would be shown as the
    // failure.
    ASSERT_EQ(PropertyList::writeXmlFile(configuration, QVariantMap{{"Enable Chrome Browser Authentication", true},
                                                                     {"Chrome Browser Authentication Callback", callback}}),
              QString());
    // The configuration is written first and the manager then replaced, so that the new one takes
    // up the callback. The fixture's pointer is renewed too, because the window is built from it.
    LoginManager::dispose();
    loginManager = LoginManager::shared();
    ASSERT_EQ(loginManager->redirect_uri(), callback);
    const QString browserArguments = installRecordingBrowser();
    qunsetenv("UnitTest");
    const auto alerts = CorvaneTest::RecordingAlertPresenter::install();

    WebLoginViewController window(loginManager);
    window.setModalWindow(true);
    bool stayedOpen = false;
    whenModalAppears([&](QWidget*) {
        window.signInButton()->click();
        stayedOpen = window.isVisible();
        window.cancelButton()->click();
    });
    EXPECT_EQ(window.exec(), static_cast<int>(Global::ModalResponseStop));
    qputenv("UnitTest", "1");

    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(alerts->shown().size(), 1);
    // The text must name the occupied address and go on after the colon; that remainder is left
    // unchecked because the port and the reason vary.
    EXPECT_TRUE(alerts->shown().front().informativeText.startsWith("The sign-in cannot receive the browser's answer at " +
                                                                    callback + ": "))
        << alerts->shown().front().informativeText.toStdString();
    EXPECT_FALSE(QFile::exists(browserArguments));
    EXPECT_TRUE(NotificationController::getVerifier().isEmpty());
}

// Three ways to end, each modal and plain, make six windows. One recording browser serves them
// all, so a single check at the end covers every case.
TEST_F(BrowserSignInWindow, EscapeCloseAndCancelEndItWithoutASignIn)
{
    struct Case {
        const char* name;
        std::function<void(WebLoginViewController&)> end;
    };
    const Case cases[] = {
        {"Escape", [](WebLoginViewController& w) { pressKey(&w, Qt::Key_Escape); }},
        {"close button", [](WebLoginViewController& w) { w.close(); }},
        {"cancel button", [](WebLoginViewController& w) { w.cancelButton()->click(); }},
    };
    const QString browserArguments = installRecordingBrowser();
    for (const Case& c : cases) {
        for (const bool modal : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (modal ? ", modal" : ", plain"));
            WebLoginViewController window(loginManager);
            window.setModalWindow(modal);
            bool openAfterOtherKey = false;
            const auto answer = [&] {
                // An ordinary key comes first and must leave the window open; otherwise a window
                // that closed on whatever key was pressed would pass the Escape case.
                pressKey(&window, Qt::Key_X, "x");
                openAfterOtherKey = window.isVisible();
                c.end(window);
            };
            if (modal) {
                whenModalAppears([&](QWidget*) { answer(); });
                EXPECT_EQ(window.exec(), static_cast<int>(Global::ModalResponseStop));
            } else {
                // Without exec() there is no response to compare, so a plain window is judged by
                // its visibility alone.
                window.show();
                answer();
                EXPECT_FALSE(window.isVisible());
            }
            EXPECT_TRUE(openAfterOtherKey);
        }
    }
    EXPECT_FALSE(QFile::exists(browserArguments));
    EXPECT_TRUE(NotificationController::getVerifier().isEmpty());
}

TEST_F(BrowserSignInWindow, PlainWindowClosesAfterSignIn)
{
    const QString argumentsFile = installRecordingBrowser();
    WebLoginViewController window(loginManager);
    window.show();
    window.signInButton()->click();
    // Checked straight after the click, with no event loop in between, so the window must close
    // within the click itself.
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(CorvaneTest::waitUntil([&] { return QFile::exists(argumentsFile); }, 10s));
}

TEST_F(BrowserSignInWindow, VersionLabelEndsWithABlankAfterTheParenthesis)
{
    QCoreApplication::setApplicationVersion("2.4.1");
    ProgramIdentity::setVersion("2.4.1", "45");
    WebLoginViewController window(loginManager);
    // Both versions are cleared before the label is read, which keeps them from later tests and
    // requires the window to have built its text on construction.
    QCoreApplication::setApplicationVersion({});
    ProgramIdentity::setVersion({}, {});
    EXPECT_EQ(window.versionLabel()->text(), "Version: 2.4.1 (45) ");
}

}  // namespace
