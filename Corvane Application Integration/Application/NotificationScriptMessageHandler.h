#pragma once

#include "Common/Common.h"
#include "UI/NotificationMessageHandler.h"

#include <QPointer>

class ViewController;

// Takes the file-picker dialog's replies, posted to the handler "message":
// a JSON object whose "type" names the reply. "cancel" removes the window's
// upload copies and ends the application. A selection and a new version are
// the filing actions' and leave the dialog as it is until those are built.
class NotificationScriptMessageHandler : public ScriptMessageHandler {
public:
    static inline const QString handlerName = QStringLiteral("message");

    NotificationScriptMessageHandler();

    // The window whose dialog posts the messages; it owns the handler.
    void Initialize(ViewController* vw);

    void userContentController(UserContentController& controller, const ScriptMessage& message) override;

private:
    void cancel();

    QPointer<ViewController> _view;
    Common _common;
};
