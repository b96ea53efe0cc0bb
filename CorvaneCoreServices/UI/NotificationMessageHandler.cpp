#include "UI/NotificationMessageHandler.h"

NotificationMessageHandler::NotificationMessageHandler(const std::shared_ptr<ScriptMessageHandler>& delegate)
    : m_delegate(delegate)
{
}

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
