#pragma once

#include "UI/NotificationMessageHandler.h"

#include <QPointer>

class ViewController;

// The web client's script messages to the shell, from the main frame of the
// main web view while it shows a page of the server (the bridge delivers no
// others):
// - "message" with {"type": "unauthorized"} (in any letter case): the session
//   is gone; the user signs in again and the web client is set up anew, or the
//   program ends. Repeats are ignored until the new page has loaded; a message
//   of any other type does nothing and leaves the guard as it is.
// - "downloadBlob" with the JSON text {"fileName", "path"}: the file, whose
//   content the path holds as a data: address, is saved in the Downloads folder.
class NotificationScriptMessageHandler : public ScriptMessageHandler {
public:
    static inline const QString messageName = QStringLiteral("message");
    static inline const QString downloadBlobName = QStringLiteral("downloadBlob");

    // The view whose page posts; each set-up names it.
    void setView(ViewController* view) { _view = view; }

    void userContentController(UserContentController& controller, const ScriptMessage& message) override;

    static bool isUnauthorized(const QVariant& body);
    void messageHandler(const QVariant& body);
    static void saveData(const QVariant& body);

private:
    QPointer<ViewController> _view;
};
