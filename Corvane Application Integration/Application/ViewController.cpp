/*
 * Hosts the server's dialog page in a web view and turns its answers into filing actions.
 * viewDidLoad gathers the credentials and upload files, picks the page by launch mode, then either
 * lets automation do the work or signs in and has setUpWebView load the page. Answers come back
 * two ways: script messages reach handler, and result addresses reach observeValue, which calls
 * executeAction. Closing the window and destroying it both call removeUploadCopies, so the copies
 * are dealt with even if no close event came.
 */
#include "Application/ViewController.h"

#include "Application/DialogWebView.h"
#include "Application/ModalSession.h"
#include "Application/NewVersionViewController.h"
#include "Application/NotificationScriptMessageHandler.h"
#include "Application/SelectAndSaveViewController.h"
#include "Filing/DialogReply.h"
#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Foundation/DebugDescription.h"
#include "Login/LoginManager.h"
#include "Messaging/NotificationController.h"
#include "Platform/ApplicationTerminator.h"
#include "Platform/URLSession.h"
#include "Session/Global.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {

const char* const kTag = "cvAI:VIEW";
const char* const kAutomationTag = "cvAI:VIEW:AT";
const char* const kAddressTag = "cvAI:VIEW:HLR";

void terminate()
{
    ApplicationTerminator::requestTermination();
}

}  // namespace

ViewController::ViewController(QWidget* parent)
    : QWidget(parent)
    , corvaneRestApi(URLSession::shared())
    , handler(std::make_shared<NotificationScriptMessageHandler>())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    resize(960, 680);
}

// The order counts: the callbacks that capture this window are cleared first, then the web view is
// deleted, and the copies are removed last. A window that never got a token also asks the
// application to end.
ViewController::~ViewController()
{
    Global::RemoveFromDock();
    if (token.isEmpty())
        terminate();
    stopFollowingPage();
    if (m_bridge)
        m_bridge->setLoadFailureHandler({});
    // The page goes while the window's state, which its handlers use, is still there.
    delete m_webView;
    cleanUp();
    // A window that ended before its dialog replied (no session, a page that
    // could not be loaded, an automation run) leaves no copy beside the user's files.
    removeUploadCopies();
}

void ViewController::viewDidLoad()
{
    CORVANE_LOG(QStringLiteral("Begin viewDidLoad"), LogLevel::Info, kTag);
    CORVANE_LOG(QStringLiteral("Arguments ") + debugDescription(m_arguments) + QLatin1Char(' '), LogLevel::Debug,
                kAutomationTag);
    // Fills Global from the stored credentials, ahead of the server name that is read from Global
    // further down.
    initUserDefaults();
    getUploadDocument();
    CORVANE_LOG(QStringLiteral("uploadfilePath ") + debugDescription(uploadfilePath) + QLatin1Char(' '),
                LogLevel::Debug, kAutomationTag);
    SERVER_NAME = Global::getServerName();
    const Mode mode = _common.getMode();
    if (mode == Mode::SaveNewVersion) {
        BASE_URL = QStringLiteral("https://") + SERVER_NAME + QStringLiteral("/dialogs/document-properties/");
        checkNewVersionProfile();
    } else {
        BASE_URL = QStringLiteral("https://") + SERVER_NAME + QStringLiteral("/dialogs/file-picker/");
    }
    if (!automation.CheckIfAutomationServiceMenuAction()) {
        Global::KeepInDock();
    } else if (invokeHookFunctions(mode)) {
        // The unattended run is over and the application ends: no one is
        // there to answer a sign-in window or a dialog.
        CORVANE_LOG(QStringLiteral("End viewDidLoad"), LogLevel::Info, kTag);
        return;
    }
    const LoginManager::ConnectionResult connection = LoginManager::shared()->isConnectedtoVell();
    token = connection.token;
    if (connection.connected && !token.isEmpty()) {
        // token has to be set by now, because setUpWebView builds the page's signed-in request
        // from it.
        setUpWebView();
        activate();
    } else {
        CORVANE_LOG(QStringLiteral("*****Token Empty.Please check connection settings"), LogLevel::Info, kTag);
        if (connection.response == Global::ModalResponseCancel)
            CorvaneAlert::showWarningMessage(QString(), QString(), AlertStyle::Critical);
    }
    CORVANE_LOG(QStringLiteral("End viewDidLoad"), LogLevel::Info, kTag);
}

// A new version needs the document the local file was checked out from; one
// whose profile the server does not give cannot take it.
void ViewController::checkNewVersionProfile()
{
    // The launch file is looked up only with three or more arguments. Without them, or without a
    // document id, there is no profile to ask for and the launch goes on.
    if (m_arguments.size() < 3)
        return;
    const QString documentID = documentIdOfLaunchFile();
    if (documentID.isEmpty())
        return;
    const ApiReturnState state = cicom.GetDocumentProfile(documentID).state;
    if (state == ApiReturnState::Error || state == ApiReturnState::Failure) {
        CORVANE_LOG(QStringLiteral("Not able to fetch doc profile, hence terminating"), LogLevel::Debug,
                    kAutomationTag);
        terminate();
    }
}

void ViewController::initUserDefaults()
{
    const SharedCredentials credentials = NotificationController::GetUserCredentials2();
    Global::setServerURL(credentials.server);
    Global::setUserID(credentials.userID);
    Global::setPassword(credentials.password);
    Global::setTypeOfLogin(Global::getTypeOfLogin(credentials.loginType));
    Global::setSAMLToken(credentials.token);
    Constants::CreateDefaultFilterTypeAndIndexDictionary();
}

bool ViewController::invokeHookFunctions(Mode mode)
{
    token = _common.LoginWithoutUI(corvaneRestApi);
    // No token means the sign-in without a window failed. Returning false lets viewDidLoad go on
    // to the attended sign-in instead of ending the run.
    if (token.isEmpty())
        return false;
    CORVANE_LOG(QStringLiteral("invokeHookFunctions uploadfilePath: ") + debugDescription(uploadfilePath),
                LogLevel::Debug, "AT");
    for (const QString& upload : uploadfilePath)
        automation.redirectHooks(m_arguments, token, mode, upload, serverName);
    terminate();
    return true;
}

std::optional<QUrl> ViewController::getURL(const QString& xauthToken)
{
    return DialogWebView::signedInRequest(getInputQueryParameters(BASE_URL + QStringLiteral("index.html")),
                                          SERVER_NAME, xauthToken, kTag);
}

void ViewController::setUpWebView()
{
    serverName = corvaneRestApi.ServerName();
    const std::optional<QUrl> request = getURL(token);
    // Without a signed-in request neither the web view nor the bridge is made.
    if (!request)
        return;
    // Comes before the web view is created, so that the label goes into the layout ahead of
    // whatever DialogWebView::create adds.
    showSavedFile();
    const DialogWebView::Parts parts = DialogWebView::create(*this, SERVER_NAME);
    m_webView = parts.view;
    m_bridge = parts.bridge;
    // The handler gets its window, and the callbacks are all in place, before load starts, so an
    // early message or failure finds its receiver.
    handler->Initialize(this);
    m_bridge->userContentController().add(handler, DialogReply::handlerName);
    m_bridge->setLoadFailureHandler(
        [this](const WebDialogBridge::LoadFailure& failure) { didFailProvisionalNavigation(failure); });
    m_bridge->setResultAddressHandler([this](const QUrl& url) { observeValue(url); });
    m_bridge->load(*request);
    m_isObserving = true;
}

void ViewController::showSavedFile()
{
    const std::optional<QString> saved = savedFileText();
    if (!saved)
        return;
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("savedFile"));
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setContentsMargins(12, 8, 12, 8);
    // A long folder wraps within the window, after a slash where it can: a
    // zero-width space after each lets the line break there.
    label->setWordWrap(true);
    label->setText(QString(*saved).replace(QLatin1Char('/'), QStringLiteral("/\u200B")));
    layout()->addWidget(label);
}

void ViewController::observeValue(const QUrl& url)
{
    CORVANE_LOG(QStringLiteral("**Begin observeValue"), LogLevel::Info, kAddressTag);
    CORVANE_LOG(QStringLiteral("URL"), LogLevel::Debug, kAddressTag);
    if (url.isEmpty()) {
        CORVANE_LOG(QStringLiteral("Return : URL is null"), LogLevel::Warning, kAddressTag);
        return;
    }
    CORVANE_LOG(QStringLiteral("URL change : ") + url.toString(), LogLevel::Warning, kAddressTag);
    Global::KeepInDock();
    activate();
    // An address that resultAddressOf does not take for a result brings the window forward but
    // runs no action.
    if (const std::optional<ResultAddress> result = resultAddressOf(url))
        executeAction(result->action, result->params);
    CORVANE_LOG(QStringLiteral("**End observeValue"), LogLevel::Info, kAddressTag);
}

void ViewController::didFailProvisionalNavigation(const WebDialogBridge::LoadFailure& failure)
{
    CORVANE_LOG(QStringLiteral("Error : ") + failure.description, LogLevel::Error, kTag);
    CORVANE_LOG(QStringLiteral("***Navigation : ") + WebDialogBridge::loggable(failure.url), LogLevel::Warning, kTag);
    // A loading error is shown to the user before the application is asked to end. Any other
    // failure closes the window, which leads through closeEvent to windowShouldClose.
    if (failure.kind == WebDialogBridge::LoadFailure::Kind::UrlLoadingError) {
        DialogWebView::showLoadingError(failure);
        terminate();
        return;
    }
    close();
}

void ViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window can be shown again after being hidden; the old flag lets viewDidAppear run for the
    // first time only.
    if (!std::exchange(m_appeared, true))
        viewDidAppear();
}

void ViewController::viewDidAppear()
{
    const Appearance shown = appearance();
    setWindowTitle(shown.title);
    CORVANE_LOG(QStringLiteral("Window title - ") + shown.title, LogLevel::Info, kTag);
    if (!shown.keepsWindow)
        terminate();
}

void ViewController::closeEvent(QCloseEvent* event)
{
    windowShouldClose();
    event->accept();
}

void ViewController::windowShouldClose()
{
    NotificationController::removeExplicitServiceMenuAction();
    removeUploadCopies();
    terminate();
}

void ViewController::stopFollowingPage()
{
    // m_isObserving keeps this to one run: after the first call the handler is gone and a repeat
    // does nothing. The handler is taken off before stop, so stopping the page cannot report an
    // address to this window.
    if (m_isObserving && m_webView) {
        m_bridge->setResultAddressHandler({});
        m_webView->stop();
        m_isObserving = false;
    }
}

void ViewController::activate()
{
    raise();
    activateWindow();
}

SelectAndSaveViewController* ViewController::ParentView() const
{
    return _view;
}

// The dialog owns this window through its newDocumentViewController, so the pointer leads back to
// the owner and must not be used to delete it.
void ViewController::setParentView(SelectAndSaveViewController* dialog)
{
    _view = dialog;
}

// Stops the modal session, such as the one newDocumentAction in SelectAndSaveViewController waits
// in while it files one attachment after another.
void ViewController::closeModalWindow()
{
    CORVANE_LOG(QStringLiteral("***CloseModalWindow"), LogLevel::Info, kTag);
    ModalSession::stop();
}

// Opens the new-version window with this window's filing data. Without a buttonAction it returns
// false and opens nothing, since the value is dereferenced below. An earlier
// NewVersionViewController is destroyed by the assignment.
bool ViewController::showNewVersionDialog()
{
    if (!buttonAction)
        return false;
    newVersionViewController = std::make_unique<NewVersionViewController>();
    NewVersionViewController& window = *newVersionViewController;
    // The window is given its data before viewDidLoad is called on it, so a field added later
    // belongs in this block and not after that call.
    window.DOCUMENTID = DOCUMENTID;
    window.token = token;
    window.DATABASE = DATABASE;
    window.FOLDERID = FOLDERID;
    window.originalfileName = originalfileName;
    window.uploadfilePath = uploadfilePath;
    window.uploadfileName = uploadfileName;
    window.uploadfileNameOnly = uploadfileNameOnly;
    window.istemporaryFilePath = istemporaryFilePath;
    window.buttonAction = *buttonAction;
    window.setParentView(this);
    window.viewDidLoad();
    window.setWindowModality(Qt::ApplicationModal);
    // show returns at once, so the true below means that the window was opened, not that the user
    // has answered it.
    window.show();
    return true;
}
