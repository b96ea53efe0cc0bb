#pragma once

#include "Platform/UrlSource.h"

#include <QMap>
#include <QString>
#include <QUrl>

// What the agent does for each kind of URL it answers; the dispatcher of
// AgentUrlRequests picks one by the URL's query and scheme.
class UrlRoads {
public:
    virtual ~UrlRoads() = default;

    // Whether an automation run is under way (the automation switch).
    virtual bool automationRunning() const = 0;
    virtual void RedirectToAutomation(const QMap<QString, QString>& params) = 0;
    // A reader menu action: a `cvlmenu:` link without a query, as its text,
    // and where it came from.
    virtual void readerMenuAction(const QString& link, UrlSource source) = 0;
    // The browser's callback at the end of a browser sign-in: the tokens in its
    // fragment (no query) or an authorization code in its query.
    virtual void completeBrowserSignIn(const QUrl& url, const QMap<QString, QString>& params) = 0;
    // A program asks the agent to sign in; with `openWebClient` the web client
    // opens once the browser sign-in has completed.
    virtual void requestSignIn(bool openWebClient) = 0;
    virtual void refreshBadge() = 0;
    // A document another program handed over; false when nothing was handed over for this URL.
    virtual bool openHandedOverDocument(const QMap<QString, QString>& params) = 0;
};
