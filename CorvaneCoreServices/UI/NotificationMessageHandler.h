#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>

class UserContentController;

// A message that a page posted with window.webkit.messageHandlers.<name>.postMessage(body).
struct ScriptMessage {
    QString name;
    // The body as the page gave it: objects become maps, arrays lists.
    QVariant body;
    // The address of the page that posted it.
    QUrl pageUrl;
};

// Receives the messages of the handlers registered with a user-content controller.
class ScriptMessageHandler {
public:
    virtual ~ScriptMessageHandler() = default;

    virtual void userContentController(UserContentController& controller, const ScriptMessage& message) = 0;
};

// Passes each message on to a delegate that it does not keep alive, so that a
// window controller can take its page's messages while the controller that
// holds this handler lives on. Once the delegate is gone messages are dropped.
class NotificationMessageHandler : public ScriptMessageHandler {
public:
    NotificationMessageHandler() = default;
    explicit NotificationMessageHandler(const std::shared_ptr<ScriptMessageHandler>& delegate);

    std::shared_ptr<ScriptMessageHandler> delegate() const;
    void setDelegate(const std::shared_ptr<ScriptMessageHandler>& delegate);

    void userContentController(UserContentController& controller, const ScriptMessage& message) override;

    // Shows a feedback message through the product's common script, whose
    // "displayFeedback" gets the three texts as they are. Waits for the script;
    // a failure is written to standard output, and the caller is not told.
    static void sendFeedback(const QString& title, const QString& message, const QString& fileName);

private:
    std::weak_ptr<ScriptMessageHandler> m_delegate;
};
