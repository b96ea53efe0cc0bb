/*
 * Runs the server's document-properties dialog and turns its outcome into one save or a clean-up,
 * then asks the application to end. An answer can come by two ways: a script message from the
 * page, or an address the page goes to. Both pass through takeReply(), so that only the first one
 * acts. The opener's fields must be set before viewDidLoad(), which builds the request from them.
 */
#include "Application/NewVersionViewController.h"

#include "Application/DialogWebView.h"
#include "Application/ViewController.h"
#include "Filing/DialogReply.h"
#include "Filing/FilingWindowModel.h"
#include "Filing/TypeFilters.h"
#include "Foundation/Constants.h"
#include "Launch/LaunchContext.h"
#include "Messaging/NotificationController.h"
#include "Platform/ApplicationTerminator.h"
#include "Platform/URLSession.h"
#include "Platform/UrlQuery.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <functional>
#include <utility>

namespace {

const char* const kTag = "cvAI:NEWVR:VIEW";
const char* const kAddressTag = "cvAI:NEWVR:HLR";
const char* const kReplyTag = "cvAI:NTY:HLR";

// The default argument is evaluated where logReply is called, so the log names the calling line
// and not this helper.
void logReply(const QString& message, LogLevel level = LogLevel::Info,
              std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, level, kReplyTag, where);
}

void terminate()
{
    ApplicationTerminator::requestTermination();
}

// Hands the page's messages to the window while the window is there.
class MessageForwarder : public ScriptMessageHandler {
public:
    explicit MessageForwarder(std::function<void(const ScriptMessage&)> receive)
        : m_receive(std::move(receive))
    {
    }

    void userContentController(UserContentController&, const ScriptMessage& message) override { m_receive(message); }

private:
    std::function<void(const ScriptMessage&)> m_receive;
};

}  // namespace

NewVersionViewController::NewVersionViewController(QWidget* parent)
    : QWidget(parent, Qt::Window)
    , corvaneRestApi(URLSession::shared())
    , _common(std::int32_t(LaunchContext::arguments().size()), LaunchContext::arguments())
{
    // DialogWebView::create() adds the view to this layout, so it has to exist before the dialog
    // is set up.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    resize(960, 680);
}

NewVersionViewController::~NewVersionViewController()
{
    // The callbacks capture this window, so they are taken off before the view is stopped and
    // deleted; otherwise stopping a load could call back into a window half destroyed. Both
    // pointers are null when no dialog was created. Deleting the view here, and not leaving it to
    // QWidget's destructor, makes it go while the window's members still exist.
    if (m_bridge) {
        m_bridge->setResultAddressHandler({});
        m_bridge->setLoadFailureHandler({});
        m_bridge->userContentController().removeScriptMessageHandler(DialogReply::handlerName);
    }
    if (m_webView)
        m_webView->stop();
    delete m_webView;
}

ViewController* NewVersionViewController::ParentView() const
{
    return _view;
}

void NewVersionViewController::setParentView(ViewController* view)
{
    _view = view;
}

// The server name is read first because the base address is built from it, and the dialog's
// request from that. With an empty token no page is loaded, and the window stays empty.
void NewVersionViewController::viewDidLoad()
{
    CORVANE_LOG(QStringLiteral("Begin viewDidLoad"), LogLevel::Info, kTag);
    ViewController::initUserDefaults();
    SERVER_NAME = Global::getServerName();
    BASE_URL = QStringLiteral("https://") + SERVER_NAME + QStringLiteral("/dialogs/document-properties/");
    if (!token.isEmpty())
        initializeWebView();
    else
        CORVANE_LOG(QStringLiteral("*****Token is Empty.Please check server settings @ preferences view"),
                    LogLevel::Warning, kTag);
    raise();
    activateWindow();
    CORVANE_LOG(QStringLiteral("End viewDidLoad"), LogLevel::Info, kTag);
}

QString NewVersionViewController::getNewVersionsDialog(const QString& url, const QString& fileNameOnly) const
{
    // The id and file name come from the opener. The action put here comes back in the dialog's
    // own address, which is why observeValue() has to tell that address from an answer.
    return UrlQuery::compose(url, {{"protocol", "wkwebview"},
                                   {"id", DOCUMENTID},
                                   {"action", "newVersion"},
                                   {"filename", fileNameOnly},
                                   {"typefilters", TypeFilters::wordVersions()}});
}

void NewVersionViewController::initializeWebView()
{
    serverName = corvaneRestApi.ServerName();
    // value(0) gives an empty name when the opener's list is empty, where indexing would fail.
    const std::optional<QUrl> request = DialogWebView::signedInRequest(
        getNewVersionsDialog(BASE_URL + QStringLiteral("index.html"), uploadfileNameOnly.value(0)), SERVER_NAME,
        token, kTag);
    // Without a request there is no view or bridge, and both members stay null.
    if (!request)
        return;
    const DialogWebView::Parts parts = DialogWebView::create(*this, SERVER_NAME);
    m_webView = parts.view;
    m_bridge = parts.bridge;
    // The handler is shared with the bridge's controller and may outlive the window, so it holds a
    // guarded pointer and drops messages once the window is gone.
    m_handler = std::make_shared<MessageForwarder>([window = QPointer(this)](const ScriptMessage& message) {
        if (window)
            window->userContentController(message);
    });
    m_bridge->userContentController().add(m_handler, DialogReply::handlerName);
    m_bridge->setLoadFailureHandler(
        [this](const WebDialogBridge::LoadFailure& failure) { didFailProvisionalNavigation(failure); });
    m_bridge->setResultAddressHandler([this](const QUrl& url) { observeValue(url); });
    // Kept before the load starts, since the first address reported may be the dialog's own and is
    // compared with these parameters.
    m_requestParameters = FilingWindowModel::getOutputQueryParameters(*request);
    m_bridge->load(*request);
}

void NewVersionViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show sets the title and fixes the size, at whatever size the window has by
    // then: 960 by 680 unless it was changed since construction.
    if (std::exchange(m_appeared, true))
        return;
    setWindowTitle(QStringLiteral("New Version [") + serverName + QLatin1Char(']'));
    setFixedSize(size());
}

void NewVersionViewController::closeEvent(QCloseEvent* event)
{
    windowShouldClose();
    event->accept();
}

void NewVersionViewController::windowShouldClose()
{
    deleteTemporaryFile();
    terminate();
}

void NewVersionViewController::userContentController(const ScriptMessage& message)
{
    logReply(QStringLiteral("Begin userContentController::didReceive"));
    // A message for another handler or an unreadable one changes nothing, and a kind other than
    // cancel or new version is only logged. The window then still waits for its answer.
    const DialogReply::Kind kind = DialogReply::kindOf(message.name, message.body);
    if (kind == DialogReply::Kind::OtherHandler) {
        logReply(QStringLiteral("End userContentController::didReceive"));
        return;
    }
    logReply(QStringLiteral("execute action - message"));
    if (kind == DialogReply::Kind::Unreadable)
        return;
    if (kind == DialogReply::Kind::Cancel)
        cancel();
    else if (kind == DialogReply::Kind::NewVersion)
        processResponseForNewVersion(QJsonObject::fromVariantMap(message.body.toMap()));
    logReply(QStringLiteral("End userContentController::didReceive"));
}

// exchange() gives the old flag: the first call finds false, sets it and returns true; each later
// call finds true and returns false. Callers ask only when they are ready to act, because the
// answer cannot be given back.
bool NewVersionViewController::takeReply()
{
    if (!std::exchange(m_answered, true))
        return true;
    logReply(QStringLiteral("The window has its answer, so this reply is dropped"), LogLevel::Debug);
    return false;
}

void NewVersionViewController::cancel()
{
    if (!takeReply())
        return;
    for (const QString& copy : uploadfileName)
        Global::cleanup(copy, false);
    _common.clearExportDir();
    logReply(QStringLiteral("Return - Cancelled"));
    NotificationController::removeExplicitServiceMenuAction();
    terminate();
}

void NewVersionViewController::processResponseForNewVersion(const QJsonObject& body)
{
    logReply(QStringLiteral("Saving as new version..."));
    const std::optional<DialogReply::NewVersion> reply = DialogReply::newVersionOf(body);
    if (!reply)
        return;
    // This check and the one above come before takeReply(), so a reply that lacks its content or
    // its document does not use up the answer, and the user can still send a complete one.
    if (!reply->documentID) {
        logReply(QStringLiteral("The new version names no document, so nothing is saved"), LogLevel::Warning);
        return;
    }
    if (!takeReply())
        return;
    logReply(QStringLiteral("PDF or not..."), LogLevel::Warning);
    // The calling application's document is closed before the save, except for a PDF action or in
    // the attachment mode.
    const bool pdfAction = _common.isPDFAction();
    // An attachment comes from a mail, not from a document open in an application.
    if (!pdfAction && _common.getMode() != Mode::SelectandSaveAttachments) {
        logReply(QStringLiteral("Not PDF. Get process Name and close currently opened document..."),
                 LogLevel::Warning);
        closeCallingDocument();
    }
    logReply(QStringLiteral("Execute save as new version..."));
    const QString uploadFile = uploadfileName.value(0);
    // The description is the profile's "name", and is empty when the opener gave no file name or
    // the reply has no such text.
    const QString description = uploadfileNameOnly.isEmpty()
                                    ? QString()
                                    : DialogReply::text(reply->docProfile, QStringLiteral("name")).value_or(QString());
    // The button decides the route: an attachment is filed directly with the reply's whole
    // profile, wrapped under "docProfile"; otherwise the engine saves the version with the reply's
    // profile parameters and the checked-out path found from the launch arguments.
    if (buttonAction == Constants::newVersionButton()) {
        const DocumentProfile profile{{QStringLiteral("docProfile"), reply->docProfile}};
        const bool filed = cicom.fileAttachmentasNewVersion(*reply->documentID, uploadFile, description, profile).status;
        // The window's copy goes either way: a refused attachment stays where the mail client put it.
        Global::cleanup(uploadFile, filed);
    } else {
        // The engine removes what it uploaded once the server holds it; the
        // handed-over file stays the user's.
        cicom.saveNewVersionOrPDFVersion(*reply->documentID, pdfAction, reply->profileParams, description,
                                         cicom.getCheckOutDocumentPath(LaunchContext::arguments()), uploadFile);
    }
    logReply(QStringLiteral("Done - Execute save as new version..."));
    terminate();
}

void NewVersionViewController::observeValue(const QUrl& url)
{
    CORVANE_LOG(url.toString(), LogLevel::Debug, kAddressTag);
    // For example, the dialog opens with action=newVersion, and that address matches the stored
    // parameters, so it is passed over. If the page then goes to an address with the same action
    // but one more parameter, the maps differ and the version is saved.
    const std::optional<FilingWindowModel::ResultAddress> result = FilingWindowModel::resultAddressOf(url);
    // The dialog's own address names the action it is opened for: only an
    // address the dialog goes on to answers.
    if (!result || !result->action || result->params == m_requestParameters)
        return;
    // takeReply() is asked inside each branch, so an action that is neither of the two leaves the
    // window open to a later answer.
    if (*result->action == QLatin1String("newVersion")) {
        if (takeReply())
            saveFromAddress();
    } else if (*result->action == FilingWindowModel::cancelAction) {
        if (!takeReply())
            return;
        deleteTemporaryFile();
        terminate();
    }
}

// An address brings no profile, so the version goes to the document the opener named, with empty
// profile parameters and the original's file name as description: /tmp/a/Report.docx gives
// Report.docx.
void NewVersionViewController::saveFromAddress()
{
    const QString originalPath = originalfileName.value(0);
    const bool pdfAction = _common.isPDFAction();
    if (!pdfAction)
        closeCallingDocument();
    cicom.saveNewVersionOrPDFVersion(DOCUMENTID, pdfAction, {}, QFileInfo(originalPath).fileName(), originalPath,
                                     uploadfileName.value(0));
    NotificationController::removeExplicitServiceMenuAction();
    terminate();
}

void NewVersionViewController::closeCallingDocument()
{
    // Closing a document in another application may bring that one to the front, so this window is
    // raised again afterwards.
    Global::closeDocument(_common.getProcessName(), _common.getActionName());
    raise();
    activateWindow();
}

void NewVersionViewController::deleteTemporaryFile()
{
    // Without the flag the paths are not the program's own copies, and they stay on disk.
    if (istemporaryFilePath)
        FilingWindowModel::removeFilesInOrder(uploadfilePath, kTag);
}

void NewVersionViewController::didFailProvisionalNavigation(const WebDialogBridge::LoadFailure& failure)
{
    CORVANE_LOG(QStringLiteral("Error : ") + failure.description, LogLevel::Debug, kTag);
    CORVANE_LOG(QStringLiteral("***Navigation : ") + WebDialogBridge::loggable(failure.url), LogLevel::Debug, kTag);
    // Other kinds of failure are only logged. The alert comes before hide(), so the user reads it
    // while the window is still there.
    if (failure.kind == WebDialogBridge::LoadFailure::Kind::UrlLoadingError)
        DialogWebView::showLoadingError(failure);
    // Nothing is left to do once the dialog cannot be shown: the opener has
    // gone from the screen, so the application ends instead of waiting unseen.
    hide();
    terminate();
}
