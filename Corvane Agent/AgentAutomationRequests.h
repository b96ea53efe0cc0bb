#pragma once

#include "UrlAnswers.h"

#include <QMap>
#include <QString>

// What an automation harness asks of the running agent by URL: the pending
// check-ins, a retry, a conflict resolution, the preference settings, a
// password sign-in, or else new preference settings. Each request runs to its
// end inside the URL event, without a window, and its outcome goes to the
// automation result file. Main thread only.
class AgentAutomationRequests : public AutomationRequests {
public:
    void RedirectToAutomation(const QMap<QString, QString>& params) override;

private:
    static void signIn(const QMap<QString, QString>& params);
    static void setPrefrenceSetting(const QMap<QString, QString>& params);
    // Makes `server` the session's server. Another server than the session's
    // ends the old session first: its tokens and its password are cleared here
    // and for the other programs, so none of them reaches the new server.
    static void takeServer(const QString& server);
};
