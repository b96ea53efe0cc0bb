#include "Application/NotificationScriptMessageHandler.h"

#include "Application/ViewController.h"
#include "Filing/DialogReply.h"
#include "Launch/LaunchContext.h"
#include "Messaging/NotificationController.h"
#include "Platform/ApplicationTerminator.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

#include <QTimer>

namespace {

const char* const kTag = "cvAI:NTY:HLR";

void log(const QString& message, LogLevel level = LogLevel::Info,
         std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, level, kTag, where);
}

// The mode as the code names it: the link mode's stored text is "Cvldlk".
QString caseName(Mode mode)
{
    return mode == Mode::CVLDLK ? QStringLiteral("CVLDLK") : rawValue(mode);
}

}  // namespace

NotificationScriptMessageHandler::NotificationScriptMessageHandler()
    : _common(std::int32_t(LaunchContext::arguments().size()), LaunchContext::arguments())
{
}

void NotificationScriptMessageHandler::Initialize(ViewController* vw)
{
    _view = vw;
}

void NotificationScriptMessageHandler::userContentController(UserContentController&, const ScriptMessage& message)
{
    log(QStringLiteral("Begin userContentController::didReceive"));
    // A window that stopped following its page keeps the page's channel: taking
    // it away while the window shows an alert crashes the web engine.
    if (!_view || !_view->isObserving()) {
        log(QStringLiteral("End userContentController::didReceive: the window no longer follows its page"));
        return;
    }
    const DialogReply::Kind kind = DialogReply::kindOf(message.name, message.body);
    if (kind == DialogReply::Kind::OtherHandler) {
        log(QStringLiteral("End userContentController::didReceive"));
        return;
    }
    log(QStringLiteral("execute action - message"));
    if (kind == DialogReply::Kind::Unreadable)
        return;
    const QJsonObject body = QJsonObject::fromVariantMap(message.body.toMap());
    if (kind == DialogReply::Kind::Cancel)
        cancel();
    else if (kind == DialogReply::Kind::Select)
        select(body);
    else if (kind == DialogReply::Kind::NewVersion)
        processResponseForNewVersion(body);
    log(QStringLiteral("End userContentController::didReceive"));
}

void NotificationScriptMessageHandler::cancel()
{
    if (_view)
        _view->removeUploadCopies();
    _common.clearExportDir();
    log(QStringLiteral("Return - Cancelled"));
    NotificationController::removeExplicitServiceMenuAction();
    ApplicationTerminator::requestTermination();
}

void NotificationScriptMessageHandler::select(const QJsonObject& body)
{
    log(QStringLiteral("typeValue == Select"));
    const QJsonValue data = body.value(QStringLiteral("data"));
    if (!data.isObject())
        return;
    const std::optional<QString> selected = DialogReply::text(data.toObject(), QStringLiteral("selected"));
    const Mode mode = _common.getMode();
    log(QStringLiteral("mode - ") + caseName(mode), LogLevel::Debug);
    if (!processSelection) {
        log(QStringLiteral("A selection is being processed, so this one is dropped"), LogLevel::Debug);
        return;
    }
    // A reply without its choice, or one that no window takes, leaves the dialog as it is.
    if (!selected || !_view) {
        log(QStringLiteral("The selection names no item or has no window, so nothing is done"), LogLevel::Warning);
        return;
    }
    // The page's next message comes in only once this one has been handled, so
    // the selection is processed from the event loop: one that arrives meanwhile
    // (the hyperlink dialog runs an event loop of its own) finds it busy.
    processSelection = false;
    QTimer::singleShot(0, _view, [this, mode, choice = *selected, reply = data.toObject()] {
        bool status = true;
        if (processResponseForSelectAction(mode, status, choice, reply))
            ApplicationTerminator::requestTermination();
        processSelection = true;
    });
}
