/*
 * Shows a small window that starts a sign-in in an external browser and ends once that start has
 * been requested, without waiting for the outcome. The Sign In button clears the earlier
 * authorization record, then openBrowser() checks for the browser, has the login manager begin the
 * sign-in and starts the browser with the login address. A false result leaves the window open for
 * another try, while true ends it with the OK response. The cancel button, the cancel key,
 * reject() and windowShouldClose() all end it with the stop response. The shared login manager
 * supplies the server name, the login address and the redirect address.
 */
#include "UI/WebLoginViewController.h"

#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Login/LoginManager.h"
#include "Messaging/NotificationController.h"
#include "Session/SignInPorts.h"
#include "Platform/BrowserLauncher.h"
#include "Platform/ProcessRunner.h"
#include "Platform/ProgramIdentity.h"
#include "Platform/UrlQuery.h"
#include "Session/Global.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr const char* kTag = "WEBVC";

}  // namespace

// The login manager must not be null, because the body asks it for the server name at once. The
// window keeps a share of it, so it stays alive for as long as the window can still start a
// sign-in.
WebLoginViewController::WebLoginViewController(std::shared_ptr<LoginManager> loginManager, QWidget* parent)
    : SignInDialog(parent), m_loginManager(std::move(loginManager))
{
    CORVANE_LOG(QStringLiteral("Begin viewDidLoad"), LogLevel::Info, kTag);
    Global::launchAgentIfNotRunning();
    // The name is copied once here, so the window title keeps showing this value even if the login
    // manager's server changes later.
    m_serverName = m_loginManager->ServerName();

    // The labels take the window as their parent, so Qt deletes them with it and the destructor
    // has nothing to free.
    m_welcomeLabel = new QLabel(Constants::CorvaneTitle(), this);
    m_welcomeLabel->setObjectName(QStringLiteral("welcomeScreenImageView"));
    m_welcomeLabel->setAlignment(Qt::AlignCenter);
    QFont heading = m_welcomeLabel->font();
    // The heading scales with the user's own font instead of using a fixed size: a 10 point font
    // gives a 16 point heading.
    heading.setPointSizeF(heading.pointSizeF() * 1.6);
    heading.setBold(true);
    m_welcomeLabel->setFont(heading);
    m_versionLabel = new QLabel(versionText(), this);
    m_versionLabel->setObjectName(QStringLiteral("versionLabel"));
    m_versionLabel->setAlignment(Qt::AlignCenter);
    const ButtonRow buttons = makeButtonRow(QStringLiteral("Sign In"), QStringLiteral("signInButton"));
    m_signInButton = buttons.confirm;
    m_cancelButton = buttons.cancel;

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_welcomeLabel);
    layout->addWidget(m_versionLabel);
    layout->addSpacing(12);
    layout->addLayout(buttons.layout);
    setMinimumWidth(420);

    connect(m_signInButton, &QPushButton::clicked, this, &WebLoginViewController::signInButtonHandler);
    connect(m_cancelButton, &QPushButton::clicked, this, &WebLoginViewController::cancelButtonHandler);
    CORVANE_LOG(QStringLiteral("End viewDidLoad"), LogLevel::Info, kTag);
}

WebLoginViewController::~WebLoginViewController()
{
    CORVANE_LOG(QStringLiteral("Begin deinit"), LogLevel::Info, kTag);
    CORVANE_LOG(QStringLiteral("End deinit"), LogLevel::Info, kTag);
}

QString WebLoginViewController::versionText()
{
    return QStringLiteral("Version: ") + QCoreApplication::applicationVersion() + QStringLiteral(" (") +
           ProgramIdentity::buildNumber() + QStringLiteral(") ");
}

void WebLoginViewController::showEvent(QShowEvent* event)
{
    SignInDialog::showEvent(event);
    // The title is rebuilt at each show, after the base class has handled the event; for the
    // server name "host" it reads "Sign In [host]".
    setWindowTitle(viewTitle + QStringLiteral(" [") + m_serverName + QStringLiteral("]"));
    raise();
    activateWindow();
}

void WebLoginViewController::signInButtonHandler()
{
    CORVANE_LOG(QStringLiteral("Begin signInButtonHandler"), LogLevel::Info, kTag);
    // An earlier sign-in's result must not count for this one, even when the
    // browser turns out to be missing.
    NotificationController::setAuthorizationInfo(0, SignInRecords::authorizationKey);
    // On false openBrowser() has already alerted the user, so the handler just leaves the window
    // open; the record cleared above stays cleared.
    if (!openBrowser())
        return;
    // A modal run is ended through done(), which gives exec() its result; otherwise endWindow()
    // delivers the same OK response.
    if (ModalWindow())
        closeModalWindow();
    else
        endWindow(Global::ModalResponseOK);
    CORVANE_LOG(QStringLiteral("End signInButtonHandler"), LogLevel::Info, kTag);
}

void WebLoginViewController::cancelButtonHandler()
{
    endWindow(Global::ModalResponseStop);
}

// The base dialog's own rejection is replaced, so a caller sees the stop response here too and not
// QDialog's usual rejected code of 0.
void WebLoginViewController::reject()
{
    cancelButtonHandler();
}

bool WebLoginViewController::openBrowser()
{
    CORVANE_LOG(QStringLiteral("**Begin openBrowser"), LogLevel::Info, kTag);
    const QUrl signInAddress(m_loginManager->LoginURL());
    // The browser check comes before beginBrowserSignIn(), so a missing browser ends the attempt
    // before the login manager has begun anything that would need an answer.
    if (!isChromeInstalled()) {
        CORVANE_LOG(QStringLiteral("##Google Chrome not found."), LogLevel::Warning, kTag);
        CORVANE_LOG(QStringLiteral("**End openBrowser"), LogLevel::Info, kTag);
        return false;
    }
    // A browser sent to a loopback address that nobody here serves would show
    // the user a page that cannot be reached, and the sign-in would wait out its time.
    if (const QString failure = m_loginManager->beginBrowserSignIn(); !failure.isEmpty()) {
        // beginBrowserSignIn() reports failure as a text and success as an empty one; the text
        // fills %2 of the message and the redirect address %1. Returning false afterwards keeps
        // the window open, so the user can free the address and press Sign In again.
        CorvaneAlert::showWarningMessage(
            QStringLiteral("The sign-in cannot receive the browser's answer at %1: %2. Another program may be "
                           "listening there: close it and sign in again.")
                .arg(m_loginManager->redirect_uri(), failure),
            viewTitle, AlertStyle::Critical);
        CORVANE_LOG(QStringLiteral("**End openBrowser"), LogLevel::Info, kTag);
        return false;
    }
    // The verifier and the state stay out of the log.
    CORVANE_LOG(QStringLiteral("##########Login:  ") + ProgramIdentity::bundleIdentifier(), LogLevel::Info, kTag);
    CORVANE_LOG(QStringLiteral("OSX == 10.15"), LogLevel::Info, kTag);
    // Only a web address goes to the browser; without one it opens no page.
    QStringList arguments;
    // The fully encoded form keeps reserved and non-ASCII characters percent-encoded, so the query
    // reaches the browser as one intact argument. With any other address the list stays empty and
    // the browser still starts, just without an argument.
    if (BrowserLauncher::isWebAddress(signInAddress))
        arguments.append(signInAddress.toString(QUrl::FullyEncoded));
    // value(0) gives an empty string for an empty list, where at(0) would be out of range, so this
    // line also works when no address was accepted.
    CORVANE_LOG(QStringLiteral("###URL - ") + UrlQuery::loggable(QUrl(arguments.value(0)), {QStringLiteral("state")}),
                LogLevel::Info, kTag);
    const QString browser = BrowserLauncher::browserProgram();
    // The window ends once the start is requested; a browser that fails
    // later only shows in the caller's wait running out.
    appCompletionHandler(browser, ProcessRunner::startDetached(browser, arguments));
    CORVANE_LOG(QStringLiteral("**End openBrowser"), LogLevel::Info, kTag);
    // True means that the start was requested, not that it succeeded: the process id goes only to
    // appCompletionHandler() and does not affect this result.
    return true;
}

bool WebLoginViewController::isChromeInstalled()
{
    // findExecutable() looks a bare program name up in PATH and returns an empty string when it
    // finds no executable file. A failed check also shows the alert, so call this only where the
    // user should see one.
    if (!QStandardPaths::findExecutable(BrowserLauncher::browserProgram()).isEmpty())
        return true;
    CorvaneAlert::showWarningMessage(Constants::GoogleChromeBrowserNotFound(), Constants::CorvaneTitle(),
                                     AlertStyle::Informational);
    return false;
}

// An empty process id means the program could not be started. That is only logged here, so the
// sign-in window ends in either case.
void WebLoginViewController::appCompletionHandler(const QString& program, std::optional<qint64> processId)
{
    CORVANE_LOG(QStringLiteral("**Begin appCompletionHandler"), LogLevel::Info, kTag);
    if (processId)
        CORVANE_LOG(QStringLiteral("Application launched SUCCESSFULLY"), LogLevel::Info, kTag);
    else
        CORVANE_LOG(QStringLiteral("FAILED to launch application - ") + program + QStringLiteral(" could not be started"),
                    LogLevel::Warning, kTag);
    CORVANE_LOG(QStringLiteral("**End appCompletionHandler"), LogLevel::Info, kTag);
}

void WebLoginViewController::closeModalWindow()
{
    CORVANE_LOG(QStringLiteral("***CloseModalWindow"), LogLevel::Info, "LM");
    done(static_cast<int>(Global::ModalResponseOK));
}

void WebLoginViewController::keyPressEvent(QKeyEvent* event)
{
    CORVANE_LOG(QStringLiteral("Begin keyDown"), LogLevel::Info, kTag);
    // The platform's cancel key, usually Escape, is handled here and not passed on, so the base
    // class does not act on the same key press a second time.
    if (event->matches(QKeySequence::Cancel))
        cancelButtonHandler();
    else
        SignInDialog::keyPressEvent(event);  // Return presses the default button
    CORVANE_LOG(QStringLiteral("End keyDown"), LogLevel::Info, kTag);
}

// Closing the window counts as cancelling: it gives the same stop response as the cancel button,
// so callers need not tell the two apart.
void WebLoginViewController::windowShouldClose()
{
    CORVANE_LOG(QStringLiteral("Begin windowShouldClose"), LogLevel::Info, kTag);
    endWindow(Global::ModalResponseStop);
    CORVANE_LOG(QStringLiteral("End windowShouldClose"), LogLevel::Info, kTag);
}
