#include "Application/NotificationScriptMessageHandler.h"

#include "Application/ViewController.h"
#include "Launch/LaunchContext.h"
#include "Messaging/NotificationController.h"
#include "Platform/ApplicationTerminator.h"
#include "Session/Global.h"

namespace {

const char* const kTag = "cvAI:NTY:HLR";

void log(const QString& message)
{
    CORVANE_LOG(message, LogLevel::Info, kTag);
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
    if (message.name != handlerName) {
        log(QStringLiteral("End userContentController::didReceive"));
        return;
    }
    log(QStringLiteral("execute action - message"));
    const QVariant type = message.body.toMap().value(QStringLiteral("type"));
    if (message.body.typeId() != QMetaType::QVariantMap || type.typeId() != QMetaType::QString)
        return;
    if (type.toString() == FilingWindowModel::cancelAction)
        cancel();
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
