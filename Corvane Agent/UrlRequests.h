#pragma once

#include <QStringList>

// The answers to the URLs of the agent's schemes: sign-in requests and their
// browser callbacks, badge refreshes, document hand-overs, reader menu actions
// and automation requests. The agent hands every URL it receives to the one
// it was given.
class UrlRequests {
public:
    virtual ~UrlRequests() = default;

    // One URL event, on the main thread.
    virtual void openUrls(const QStringList& urls) = 0;
};
