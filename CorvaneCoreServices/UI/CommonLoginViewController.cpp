#include "UI/CommonLoginViewController.h"

#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Login/LoginManager.h"
#include "Messaging/NotificationController.h"
#include "Platform/CookieJar.h"
#include "Session/Global.h"
#include "UI/SignInWebPage.h"
#include "UI/WebDialogBridge.h"
#include "UI/WebEngineEnvironment.h"

#include <QAuthenticator>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

namespace {

// Chromium hands navigations to the callback scheme to the page's policy only
// when the profile has a handler for it. The policy takes every such
// navigation; what else asks for the scheme (an image, a frame) is refused.
class RefusingSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

const char* const kTag = "LM";

}  // namespace

CommonLoginViewController::CommonLoginViewController(std::shared_ptr<LoginManager> loginManager, QWidget* parent)
    : SignInDialog(parent)
    , m_loginManager(std::move(loginManager))
    , m_webView(new QWebEngineView(this))
{
    CORVANE_LOG(QStringLiteral("Begin viewDidLoad"), LogLevel::Info, kTag);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_webView);
    resize(820, 720);

    Global::launchAgentIfNotRunning();
    initialize();
    CORVANE_LOG(QStringLiteral("**Version - [") + m_loginManager->API_Version() + QStringLiteral("] OAuth - [") +
                    (m_loginManager->OAUTH() ? QStringLiteral("true") : QStringLiteral("false")) +
                    QStringLiteral("] BaseUrl - [") + m_loginManager->BASE_URL() + QStringLiteral("]  ServerName - [") +
                    m_loginManager->ServerName() + QStringLiteral("]"),
                LogLevel::Debug, kTag);
    setWindowTitle(viewTitle + QStringLiteral(" [") + m_serverName + QStringLiteral("]"));
    CORVANE_LOG(QStringLiteral("End viewDidLoad"), LogLevel::Info, kTag);
}

CommonLoginViewController::~CommonLoginViewController()
{
    CORVANE_LOG(QStringLiteral("Begin deinit"), LogLevel::Info, kTag);
    m_webView->stop();
    // The view goes before its page, and the page before its profile.
    delete m_webView;
    delete m_page;
    delete m_profile;
    CORVANE_LOG(QStringLiteral("End deinit"), LogLevel::Info, kTag);
}

void CommonLoginViewController::clean()
{
    CookieJar::shared().removeAll();
}

void CommonLoginViewController::initialize()
{
    CORVANE_LOG(QStringLiteral("Begin initialize"), LogLevel::Info, kTag);
    NotificationController::setloginWindowState(QStringLiteral("1"));
    m_serverName = m_loginManager->ServerName();
    m_loginURL = m_loginManager->LoginURL();
    const QUrl address(m_loginURL, QUrl::StrictMode);
    CORVANE_LOG(QStringLiteral("Server - ") + m_serverName + QStringLiteral(" LOGIN_URL - ") +
                    SignInWebPage::loggable(address),
                LogLevel::Debug, kTag);
    if (m_loginURL.isEmpty() || !address.isValid() || address.scheme().isEmpty()) {
        showDiscoveryFailure();
        CORVANE_LOG(QStringLiteral("End initialize"), LogLevel::Info, kTag);
        return;
    }
    CORVANE_LOG(QStringLiteral("***Cleaning cache of webview..."), LogLevel::Info, kTag);
    clean();
    m_profile = makeProfile();
    m_page = new SignInWebPage(m_loginManager, m_profile);
    // The sign-in pages post no messages and get no session: of the bridge the
    // window takes the loading failures, the refused pop-ups and the absence of
    // developer tools.
    auto* bridge = new WebDialogBridge(m_page, address);
    bridge->setLoadFailureHandler([this](const WebDialogBridge::LoadFailure& failure) {
        failedLoad(failure.description, failure.kind == WebDialogBridge::LoadFailure::Kind::UrlLoadingError);
    });
    connect(m_page, &SignInWebPage::redirectCaptured, this, [this](bool signedIn) {
        m_outcome = signedIn ? Global::ModalResponseOK : Global::ModalResponseStop;
    });
    connect(m_page, &SignInWebPage::callbackHandedOver, this, [this] { m_outcome = Global::ModalResponseOK; });
    connect(m_page, &QWebEnginePage::loadingChanged, this, &CommonLoginViewController::loadingChanged);
    // The engine shows a navigation's address once it has committed to it.
    connect(m_page, &QWebEnginePage::urlChanged, this, [](const QUrl& url) {
        CORVANE_LOG(QStringLiteral("***Commit Navigation : ") + SignInWebPage::loggable(url), LogLevel::Debug, kTag);
    });
    connect(m_page, &QWebEnginePage::authenticationRequired, this, &CommonLoginViewController::answerAuthentication);
    // Left unanswered, a certificate error is refused: trust comes from the
    // system's certificate database only.
    connect(m_page, &QWebEnginePage::certificateError, this, [](const QWebEngineCertificateError& error) {
        CORVANE_LOG(QStringLiteral("Certificate error : ") + error.description(), LogLevel::Debug, kTag);
    });
    m_webView->setPage(m_page);
    if (m_loginManager->usesTokenFlow()) {
        CORVANE_LOG(QStringLiteral("V1 API version. Adding observer"), LogLevel::Debug, kTag);
        connect(m_webView, &QWebEngineView::urlChanged, this, &CommonLoginViewController::observeAddress);
    }
    m_webView->load(address);
    CORVANE_LOG(QStringLiteral("End initialize"), LogLevel::Info, kTag);
}

// An empty page would leave the user nothing to go on but to close it.
void CommonLoginViewController::showDiscoveryFailure()
{
    const QString reason = m_loginManager->discoveryFailure();
    const QString text = m_serverName.isEmpty()
                             ? reason
                             : Constants::FailedToNegotiateAPIVersion() + QStringLiteral("\n\n") + m_serverName +
                                   QStringLiteral(": ") + reason +
                                   QStringLiteral("\n\nCheck the server's name and that this computer trusts its "
                                                  "certificate, then try again.");
    CORVANE_LOG(QStringLiteral("The sign-in page cannot be shown: ") + QString(text).replace(u'\n', u' '),
                LogLevel::Warning, kTag);
    m_failure = new QLabel(text, this);
    m_failure->setObjectName(QStringLiteral("signInFailure"));
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setWordWrap(true);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setMargin(24);
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout()->addWidget(m_failure);
    m_webView->hide();
}

QString CommonLoginViewController::failureText() const
{
    return m_failure ? m_failure->text() : QString();
}

QWebEngineProfile* CommonLoginViewController::makeProfile()
{
    // A profile without a storage name is off the record: cookies, cache and
    // site data live in memory and go with it.
    auto* profile = new QWebEngineProfile();
    profile->setHttpUserAgent(userAgent);
    profile->setHttpCacheType(QWebEngineProfile::NoCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->installUrlSchemeHandler(WebEngineEnvironment::callbackScheme, new RefusingSchemeHandler(profile));
    return profile;
}

void CommonLoginViewController::observeAddress(const QUrl& url)
{
    CORVANE_LOG(QStringLiteral("KeyPath - URL"), LogLevel::Debug, kTag);
    if (url.isEmpty())
        return;
    CORVANE_LOG(QStringLiteral("URL change - ") + SignInWebPage::loggable(url), LogLevel::Debug, kTag);
    CORVANE_LOG(QStringLiteral("Get Access Tokens and Permissions..."), LogLevel::Debug, kTag);
    if (m_loginManager->takeTokenFlowRedirect(url)) {
        CORVANE_LOG(QStringLiteral("**Authorization is successful"), LogLevel::Debug, kTag);
        m_outcome = Global::ModalResponseOK;
        closeModalWindow();
    }
    CORVANE_LOG(QStringLiteral("Operation completed successfully"), LogLevel::Debug, kTag);
}

void CommonLoginViewController::loadingChanged(const QWebEngineLoadingInfo& info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
        CORVANE_LOG(QStringLiteral("***Main frame navigation starts now : ") + SignInWebPage::loggable(info.url()),
                    LogLevel::Debug, kTag);
    else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
        CORVANE_LOG(QStringLiteral("***Finish Navigation : ") + SignInWebPage::loggable(info.url()), LogLevel::Debug,
                    kTag);
}

void CommonLoginViewController::failedLoad(const QString& error, bool alert)
{
    CORVANE_LOG(QStringLiteral("Begin didFailProvisionalNavigation-navigationAction"), LogLevel::Info, kTag);
    CORVANE_LOG(QStringLiteral("Error : ") + error, LogLevel::Debug, kTag);
    CORVANE_LOG(QStringLiteral("***URL: ") + SignInWebPage::loggable(m_webView->url()), LogLevel::Debug, kTag);
    if (alert)
        CorvaneAlert::showErrorMessage(error);
    closeModalWindow();
    CORVANE_LOG(QStringLiteral("End didFailProvisionalNavigation-navigationAction"), LogLevel::Info, kTag);
}

void CommonLoginViewController::answerAuthentication(const QUrl& requestUrl, QAuthenticator* authenticator)
{
    const QString host = requestUrl.host();
    const int port = requestUrl.port(requestUrl.scheme() == QLatin1String("http") ? 80 : 443);
    const int previousFailures = m_challenges[host + QLatin1Char(':') + QString::number(port)]++;
    const bool ntlm = authenticator->realm().isEmpty();
    CORVANE_LOG(QStringLiteral("Begin didReceive-challenge"), LogLevel::Info, kTag);
    CORVANE_LOG(QStringLiteral("Host : ") + host, LogLevel::Debug, kTag);
    CORVANE_LOG(QStringLiteral("Port : ") + QString::number(port), LogLevel::Debug, kTag);
    CORVANE_LOG(QStringLiteral("Previous Failure Count : ") + QString::number(previousFailures), LogLevel::Debug, kTag);
    CORVANE_LOG(QStringLiteral("Authentication Method : ") + (ntlm ? QStringLiteral("NTLM") : QStringLiteral("HTTP")),
                LogLevel::Debug, kTag);
    // A second challenge means the credentials given were refused; they are not asked again.
    if (previousFailures != 0) {
        refuseChallenge(authenticator);
        CORVANE_LOG(QStringLiteral("End didReceive-challenge (challenge.previousFailureCount == 0 else)"),
                    LogLevel::Debug, kTag);
        return;
    }
    if (!ntlm) {
        CORVANE_LOG(QStringLiteral("End didReceive-challenge"), LogLevel::Info, kTag);
        return;
    }
    CORVANE_LOG(QStringLiteral("End didReceive-challenge (NSURLAuthenticationMethodNTLM)"), LogLevel::Debug, kTag);
    CORVANE_LOG(QStringLiteral("show NTLMLogin"), LogLevel::Info, kTag);
    const Global::NTLMLoginAnswer answer = Global::showNTLMLogin(host, QString::number(port));
    if (answer.response != Global::ModalResponseOK) {
        refuseChallenge(authenticator);
        CORVANE_LOG(QStringLiteral("End didReceive-challenge (CANCEL authentication challenge)"), LogLevel::Debug,
                    kTag);
        return;
    }
    CORVANE_LOG(QStringLiteral("get User Credential"), LogLevel::Debug, kTag);
    authenticator->setUser(answer.userName);
    authenticator->setPassword(answer.password);
    CORVANE_LOG(QStringLiteral("End didReceive-challenge (OK authentication challenge)"), LogLevel::Debug, kTag);
}

void CommonLoginViewController::refuseChallenge(QAuthenticator* authenticator)
{
    *authenticator = QAuthenticator();
    // The web engine would go on to show the server's refusal page; the sign-in
    // instead ends as after a failed load, once the engine has its answer.
    QTimer::singleShot(0, this, [this] { failedLoad(tr("The network login was cancelled."), true); });
}

// A refused or failed sign-in ends the window at once, without a session: its
// caller must not wait for a token that will not come.
void CommonLoginViewController::closeModalWindow()
{
    if (ModalWindow())
        CORVANE_LOG(QStringLiteral("***CloseModalWindow"), LogLevel::Info, kTag);
    endOnce(m_outcome);
}

// A failed load may follow the end of the sign-in; the first end counts.
void CommonLoginViewController::endOnce(Global::ModalResponse response)
{
    if (m_ended)
        return;
    m_ended = true;
    endWindow(response);
}

void CommonLoginViewController::reject() { endOnce(Global::ModalResponseStop); }

void CommonLoginViewController::windowShouldClose() { endOnce(Global::ModalResponseStop); }
