/*
 * Receives the page's posted messages and sorts them by name. A sign-in message passes a guard
 * kept on the view, then opens the login dialog and ends in either a fresh set-up of the view or a
 * request to end the program. A file message is decoded, written to the Downloads folder and, if
 * it had to take another name, announced to the user. The view is held weakly, so each use after a
 * wait checks it again.
 */
#include "NotificationScriptMessageHandler.h"

#include "PostedFile.h"
#include "ViewController.h"

#include "Foundation/DebugDescription.h"
#include "Platform/ApplicationTerminator.h"
#include "Session/ApiHelper.h"
#include "Session/Global.h"
#include "UI/WebDialogBridge.h"

#include <QFileInfo>
#include <QUrl>
#include <QWebEngineView>

namespace {

const char* const kTag = "CVV";
// A posted file's content can be long; the log keeps the start of a body.
constexpr qsizetype kLoggedBodyLength = 200;

QString loggedBody(const QVariant& body)
{
    // Secrets are masked before the cut, so the masking sees the whole text. The length is read
    // before the assignment: a text of 5000 characters is logged as its first 200 and "... (5000
    // characters)".
    QString text = Global::maskSecrets(debugDescription(body));
    if (text.size() > kLoggedBodyLength)
        text = text.left(kLoggedBodyLength) + QStringLiteral("... (") + QString::number(text.size()) +
               QStringLiteral(" characters)");
    return text;
}

}  // namespace

void NotificationScriptMessageHandler::userContentController(UserContentController&, const ScriptMessage& message)
{
    CORVANE_LOG(QStringLiteral("**Begin userContentController"), LogLevel::Info, kTag);
    // The pointer is null before a view is set and becomes null when the view is destroyed;
    // messages are then dropped.
    if (_view) {
        CORVANE_LOG(QStringLiteral("Executing post message..."), LogLevel::Info, kTag);
        CORVANE_LOG(message.name + QStringLiteral(" - ") + loggedBody(message.body), LogLevel::Info, "");
        // Only the message that starts a sign-in holds the guard, so a saved
        // file or another notice never keeps a lost session from being noticed.
        if (message.name == messageName) {
            if (_view->runOnce()) {
                CORVANE_LOG(QStringLiteral("Ignoring multiple notification messages"), LogLevel::Info, kTag);
            } else {
                // The guard is set before the handler runs because the login dialog is modal: a
                // repeat that arrives while it is open must find the guard already up, or a second
                // dialog would follow.
                _view->setRunOnce(isUnauthorized(message.body));
                CORVANE_LOG(QStringLiteral("Received notification message. Invoking message handler..."),
                            LogLevel::Info, kTag);
                messageHandler(message.body);
            }
        } else if (message.name == downloadBlobName) {
            saveData(message.body);
        }
    }
    CORVANE_LOG(QStringLiteral("**End userContentController"), LogLevel::Info, kTag);
}

bool NotificationScriptMessageHandler::isUnauthorized(const QVariant& body)
{
    // A body that is not a map converts to an empty one, so the lookup gives an invalid value
    // instead of failing. The type checks below then reject it, and a "type" that is a number is
    // rejected likewise.
    const QVariant type = body.toMap().value(QStringLiteral("type"));
    return body.typeId() == QMetaType::QVariantMap && type.typeId() == QMetaType::QString &&
           type.toString().toLower() == QStringLiteral("unauthorized");
}

void NotificationScriptMessageHandler::messageHandler(const QVariant& body)
{
    CORVANE_LOG(QStringLiteral("**Begin messageHandler"), LogLevel::Info, kTag);
    if (body.typeId() != QMetaType::QVariantMap) {
        CORVANE_LOG(QStringLiteral("Message Body missing. ******Returning message handler."), LogLevel::Warning,
                    kTag);
        return;
    }
    if (body.toMap().value(QStringLiteral("type")).typeId() != QMetaType::QString) {
        CORVANE_LOG(QStringLiteral("Type missing. ******Returning message handler."), LogLevel::Warning, kTag);
        return;
    }
    if (isUnauthorized(body)) {
        const Global::ModalResponse response = Global::showLoginDialog();
        // An empty token counts as a failed sign-in whatever the dialog answered, since the web
        // client could not be set up without one.
        if (Global::SAMLToken().isEmpty() || response == Global::ModalResponseCancel ||
            response == Global::ModalResponseStop) {
            CORVANE_LOG(QStringLiteral("**Terminating Corvane Vell app."), LogLevel::Info, kTag);
            ApplicationTerminator::requestTermination();
        } else {
            CORVANE_LOG(QStringLiteral("**Checking token empty or not..."), LogLevel::Info, kTag);
            if (!Global::SAMLToken().isEmpty()) {
                // The view may have gone while the dialog was open, so it is tested again here and
                // before the set-up below.
                const QUrl current = _view && _view->webView() ? _view->webView()->url() : QUrl();
                CORVANE_LOG(QStringLiteral("**Reloading webview...CURRENT URL - ") + WebDialogBridge::loggable(current),
                            LogLevel::Info, kTag);
                if (_view) {
                    _view->initialize(true);
                    // One instance runs per user: its own window is the one to bring forward.
                    CORVANE_LOG(QStringLiteral("**Actvate currently running app"), LogLevel::Info, kTag);
                    _view->activate();
                }
                CORVANE_LOG(QStringLiteral("**Webview Reloaded."), LogLevel::Info, kTag);
            }
        }
    }
    CORVANE_LOG(QStringLiteral("**End messageHandler"), LogLevel::Info, kTag);
}

void NotificationScriptMessageHandler::saveData(const QVariant& body)
{
    // A body that is not a posted file is ignored without a log entry.
    const std::optional<PostedFile> file = PostedFile::decode(body);
    if (!file)
        return;
    CORVANE_LOG(QStringLiteral("Saving the posted file ") + file->fileName, LogLevel::Info, kTag);
    const std::optional<QByteArray> bytes = PostedFile::contents(file->path);
    if (!bytes) {
        // Content comes in the message only: an address would have the shell
        // read a local file or fetch from anywhere on the page's behalf.
        const QUrl address(file->path);
        // For a data: address just the fact is logged, not the address, because that would put the
        // file's content in the log. Another kind of address is logged in its loggable form.
        CORVANE_LOG(QStringLiteral("couldn't get data: ") +
                        (address.scheme() == QLatin1String("data")
                             ? QStringLiteral("the data: address does not decode")
                             : QStringLiteral("only a data: address is taken, not ") + WebDialogBridge::loggable(address)),
                    LogLevel::Warning, kTag);
        return;
    }
    // The cleaned name is kept apart from the path really written, since the notice below quotes
    // both.
    const QString name = file->savedName();
    const DownloadsSave saved = DownloadsSave::save(name, *bytes);
    if (!saved.error.isEmpty()) {
        CORVANE_LOG(QStringLiteral("The posted file was not saved: ") + saved.error, LogLevel::Error, kTag);
        return;
    }
    CORVANE_LOG(QStringLiteral("Saved the posted file as ") + saved.path, LogLevel::Info, kTag);
    // A file saved under its own name gives no notice. If "report.pdf" is taken and the file
    // becomes "report (1).pdf", the user is told, as they would otherwise open the older file.
    if (saved.renamed) {
        const QString savedName = QFileInfo(saved.path).fileName();
        ApiHelper().showNotificationMessage(
            QStringLiteral("Saved in Downloads"),
            QString::fromUtf8("\u201C") + savedName + QString::fromUtf8("\u201D: a file named \u201C") + name +
                QString::fromUtf8("\u201D is there already."));
    }
}
