#pragma once

#include "Platform/UrlSource.h"

#include <QMap>
#include <QString>
#include <QUrl>

// Answers to the agent's URLs that other parts of the agent give; the program
// installs them, and a URL that needs one not installed is logged and dropped.

// Automation requests (`Automation` = "YES"), already admitted: an automation
// run is under way and a client of the URL channel sent the request directly.
class AutomationRequests {
public:
    virtual ~AutomationRequests() = default;

    virtual void RedirectToAutomation(const QMap<QString, QString>& params) = 0;
};

// The reader applications' menu actions, `cvlmenu:` links without a query,
// as their texts: "cvlmenu://menuAction=Open" is one, though it is no URL. A
// reader's menu sends them through the desktop, where any page or document
// can send the same link.
class ReaderMenuActions {
public:
    virtual ~ReaderMenuActions() = default;

    virtual void execute(const QString& link, UrlSource source) = 0;
};
