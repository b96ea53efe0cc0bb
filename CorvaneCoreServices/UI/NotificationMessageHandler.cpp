/*
 * Forwards page messages to a delegate held by a weak pointer and, apart from that, runs a script
 * to show feedback. The pointer is locked anew for each message, so a delegate that is replaced or
 * destroyed between two messages makes a difference from the next one on.
 */
#include "UI/NotificationMessageHandler.h"

#include "Foundation/StandardOutput.h"
#include "Platform/ScriptRunner.h"

namespace {

const QString kCommonScript = QStringLiteral(".Corvane.Common.scpt");

}  // namespace

NotificationMessageHandler::NotificationMessageHandler(const std::shared_ptr<ScriptMessageHandler>& delegate)
    : m_delegate(delegate)
{
}

// Null when no delegate was set or its last owner has let it go; otherwise the result keeps the
// delegate alive for as long as the caller holds it.
std::shared_ptr<ScriptMessageHandler> NotificationMessageHandler::delegate() const
{
    return m_delegate.lock();
}

void NotificationMessageHandler::setDelegate(const std::shared_ptr<ScriptMessageHandler>& delegate)
{
    m_delegate = delegate;
}

void NotificationMessageHandler::userContentController(UserContentController& controller,
                                                       const ScriptMessage& message)
{
    // Held for the length of the call, so the delegate cannot vanish mid-way.
    if (const std::shared_ptr<ScriptMessageHandler> delegate = m_delegate.lock())
        delegate->userContentController(controller, message);
}

void NotificationMessageHandler::sendFeedback(const QString& title, const QString& message, const QString& fileName)
{
    const ProcessResult result =
        ScriptRunner::run(kCommonScript, {QStringLiteral("displayFeedback"), title, message, fileName});
    if (!result.succeeded())
        printLine(ScriptRunner::failureDescription(kCommonScript, result));
}
