#pragma once

#include "Foundation/Enumerations.h"

class Common;

// The integration application's own entries for an automation run. An outside
// harness switches the run on in the automation input plist and names one
// action in launch entry 1 (of LaunchContext's arguments); the action's outcome
// goes to the automation result plist, and the application is asked to
// terminate. Outside an automation run both do nothing. Main thread only.
class AutomationEntries {
public:
    AutomationEntries() = delete;

    // From an open event: "reply", "replyAll", "forward", "Print", "CheckOut",
    // "CheckIn" and "MultiDocDownload" through `common`, "Download" through the
    // dispatcher after a silent sign-in. True when an action ran and termination
    // was asked for: the event goes no further. An action given too few entries
    // only logs its pair of lines and answers false.
    static bool automationFlow(Common& common, Mode mode);

    // When launching has finished: "openDocument", "sendLink", "sendBoth" and
    // "sendDocument" (blanks around the word allowed) through the dispatcher,
    // after a silent sign-in. True when termination was asked for.
    static bool invokeHookFunctions(Common& common, Mode mode);
};
